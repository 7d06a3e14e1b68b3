#include "canvas/gizmo/TransformGizmoRingGesture.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pivora {

namespace {

constexpr double pi = std::numbers::pi;

double circularDistance(double a, double b) {
    const double m = std::abs(std::fmod(a - b, 360.0));
    return std::min(m, 360.0 - m);
}

}  // namespace

TransformGizmoRingGesture TransformGizmoRingGesture::begin(const TransformGizmoOverlaySnapshot& snapshot,
                                                           const TransformGizmoOverlayHandleID& handle,
                                                           std::optional<std::pair<double, double>> limits,
                                                           std::vector<TransformGizmoRotationCapture> peers,
                                                           glm::dvec2 p, double startDegrees, double direction,
                                                           bool usesDarkStroke) {
    TransformGizmoRingGesture gesture;
    gesture.startDegrees = startDegrees;
    gesture.limits = limits;
    gesture.peers = peers;

    const TransformGizmoOverlayRing* ring = nullptr;
    if (handle.axis && handle.kind == TransformGizmoTransformType::rotate && !handle.propCorner && !handle.propEdge)
        for (const auto& candidate : snapshot.rings)
            if (candidate.axis == *handle.axis && candidate.isLid == handle.isLid) {
                ring = &candidate;
                break;
            }
    if (!ring || ring->samples.size() < 5) return gesture;
    const auto& s = ring->samples;
    const size_t n = s.size();
    const glm::dvec2 c = (s[0].point + s[(n - 1) / 2].point) / 2.0;
    const glm::dvec2 basisX = s[0].point - c;
    const glm::dvec2 basisY = s[(n - 1) / 4].point - c;
    const auto phase0 = transformGizmoRingPhase(s, p, c, basisX, basisY);
    if (!phase0) return gesture;
    const double d = direction < 0 ? -1 : 1;

    TransformGizmoRotationIndicator indicator;
    indicator.ring = *ring;
    indicator.center = c;
    indicator.basisX = basisX;
    indicator.basisY = basisY;
    indicator.zeroPhase = *phase0 - startDegrees * d * pi / 180;
    indicator.labelAnchor = p;
    indicator.startDegrees = startDegrees;
    indicator.direction = d;
    indicator.limits = limits;
    indicator.usesDarkStroke = usesDarkStroke;
    indicator.degrees = startDegrees;
    indicator.peers = std::move(peers);

    gesture.edgeOnDirection = indicator.edgeOnDirection(p);
    gesture.lastPointerPhase = indicator.ringPhase(p);
    gesture.lastPointer = p;
    const double r = std::max(glm::length(basisX), glm::length(basisY));
    gesture.boundsAngularGain = r > 0 ? std::abs(basisX.x * basisY.y - basisX.y * basisY.x) / r < 16 : true;
    gesture.indicator = std::move(indicator);
    return gesture;
}

std::optional<double> TransformGizmoRingGesture::track(glm::dvec2 p) {
    if (!indicator) return std::nullopt;
    const double d = indicator->direction;
    if (edgeOnDirection) {
        // One degree per point of travel along the tangent at the grabbed spot, from the press.
        const double v = glm::dot(*edgeOnDirection, p - indicator->labelAnchor);
        if (!std::isfinite(v)) return accumulatedDegrees;
        accumulatedDegrees = d * v;
        return accumulatedDegrees;
    }
    const auto phase = indicator->ringPhase(p);
    if (!phase || !lastPointerPhase) return accumulatedDegrees;
    double delta = *phase - *lastPointerPhase;
    if (delta > pi) delta -= 2 * pi;
    if (delta < -pi) delta += 2 * pi;
    double step = d * delta * 180 / pi;
    if (boundsAngularGain && lastPointer) {
        const double travel = glm::length(p - *lastPointer);
        step = std::clamp(step, -travel, travel);
    }
    accumulatedDegrees += step;
    lastPointerPhase = phase;
    lastPointer = p;
    return accumulatedDegrees;
}

double TransformGizmoRingGesture::resolve(double delta) {
    double x = startDegrees + delta;
    if (!std::isfinite(x)) {
        capture.reset();
        if (indicator) {
            indicator->degrees = x;
            indicator->capture.reset();
        }
        return x;
    }
    bool held = false;
    if (capture && std::abs(x - capture->degrees) <= 5) {
        x = capture->degrees;
        held = true;
    } else {
        capture.reset();
    }
    if (!held) {
        std::vector<TransformGizmoRotationCapture> candidates;
        for (const auto& peer : peers) {
            TransformGizmoRotationCapture candidate = peer;
            candidate.degrees = peer.degrees + std::round((x - peer.degrees) / 360) * 360;
            candidates.push_back(candidate);
        }
        const double increment = 45 * std::round(x / 45);
        const bool crowded = std::any_of(peers.begin(), peers.end(), [&](const auto& peer) {
            return circularDistance(peer.degrees, increment) <= 3.00001;
        });
        if (!crowded) candidates.push_back({increment, TransformGizmoRotationCapture::Increment{}});
        const TransformGizmoRotationCapture* chosen = nullptr;
        for (const auto& candidate : candidates) {
            if (std::abs(x - candidate.degrees) > 3) continue;
            if (limits && (candidate.degrees < limits->first || candidate.degrees > limits->second)) continue;
            if (!chosen || std::abs(x - candidate.degrees) < std::abs(x - chosen->degrees)) chosen = &candidate;
        }
        if (chosen) {
            capture = *chosen;
            x = chosen->degrees;
        }
    }
    if (limits) x = std::max(limits->first, std::min(limits->second, x));
    syncIndicator(x);
    return x;
}

void TransformGizmoRingGesture::syncIndicator(double degrees) {
    if (!indicator) return;
    indicator->degrees = degrees;
    if (capture && std::abs(capture->degrees - degrees) < 0.001) indicator->capture = capture;
    else indicator->capture.reset();
}

}  // namespace pivora
