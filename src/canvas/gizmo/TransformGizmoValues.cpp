// The dial geometry of a ring drag and the shared constant values.
#include "canvas/gizmo/TransformGizmoValues.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pivora {

namespace {

constexpr double pi = std::numbers::pi;

double circularDistance(double a, double b) {
    const double e = std::abs(std::fmod(a - b, 360.0));
    return std::min(e, 360.0 - e);
}

bool finite(glm::dvec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The samples a nearly edge-on ring measures against: the front-facing ones among all but the last
// (all but the last when none faces the front), with their indices.
std::vector<size_t> phaseCandidates(const std::vector<TransformGizmoOverlaySample>& samples) {
    std::vector<size_t> front, all;
    for (size_t k = 0; k + 1 < samples.size(); ++k) {
        all.push_back(k);
        if (samples[k].isFrontFacing) front.push_back(k);
    }
    return front.empty() ? all : front;
}

double samplePhase(size_t k, size_t count) { return 2 * pi * double(k) / double(count - 1); }

}  // namespace

const TransformGizmoOverlaySnapshot& TransformGizmoOverlaySnapshot::hidden() {
    static const TransformGizmoOverlaySnapshot value{};
    return value;
}

const TransformGizmoDragFeedback& TransformGizmoDragFeedback::empty() {
    static const TransformGizmoDragFeedback value{};
    return value;
}

double colorLuminanceOverWhite(double r, double g, double b, double a) {
    return a * (0.2126 * r + 0.7152 * g + 0.0722 * b) + 1 - a;
}

std::optional<double> transformGizmoRingPhase(const std::vector<TransformGizmoOverlaySample>& samples, glm::dvec2 point,
                                              glm::dvec2 center, glm::dvec2 basisX, glm::dvec2 basisY) {
    const glm::dvec2 delta = point - center;
    if (!finite(delta)) return std::nullopt;
    const double s = std::max(glm::length(basisX), glm::length(basisY));
    const double det = basisX.x * basisY.y - basisX.y * basisY.x;
    if (s > 1 && std::abs(det) / s >= 12) {
        if (glm::length(delta) <= 0.001) return std::nullopt;
        const double alpha = (delta.x * basisY.y - delta.y * basisY.x) / det;
        const double beta = (basisX.x * delta.y - basisX.y * delta.x) / det;
        return std::atan2(beta, alpha);
    }
    // Seen nearly edge-on: the nearest sample gives the phase.
    if (samples.size() < 2) return std::nullopt;
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t k : phaseCandidates(samples)) {
        const double d = glm::length(samples[k].point - point);
        if (!best || d < bestDistance) best = k, bestDistance = d;
    }
    if (!best) return std::nullopt;
    return samplePhase(*best, samples.size());
}

glm::dvec2 TransformGizmoRotationIndicator::dialPoint(double angle) const {
    const double phase = angle * direction * pi / 180 + zeroPhase;
    return center + basisX * std::cos(phase) + basisY * std::sin(phase);
}

std::vector<glm::dvec2> TransformGizmoRotationIndicator::arcPoints() const {
    const double sweep = std::fmod(degrees - startDegrees, 360.0);
    int n = int(std::ceil(std::abs(sweep) / 360 * 96));
    if (n < 2) n = 1;
    std::vector<glm::dvec2> points;
    points.reserve(size_t(n) + 1);
    for (int k = 0; k <= n; ++k) points.push_back(dialPoint(startDegrees + double(k) * sweep / double(n)));
    return points;
}

std::vector<double> TransformGizmoRotationIndicator::tickDegrees() const {
    std::vector<double> ticks;
    if (!limits) {
        for (int k = 0; k < 8; ++k) ticks.push_back(45.0 * k);
    } else {
        const double first = std::ceil(limits->first / 45) * 45;
        if (!std::isfinite(first)) return {};
        const double count = std::clamp(std::floor((limits->second - first) / 45) + 1, 0.0, 8.0);
        for (int k = 0; k < int(count); ++k) ticks.push_back(first + 45.0 * k);
    }
    std::erase_if(ticks, [&](double tick) {
        return std::any_of(peers.begin(), peers.end(),
                           [&](const auto& peer) { return circularDistance(peer.degrees, tick) <= 3.00001; });
    });
    return ticks;
}

std::vector<double> TransformGizmoRotationIndicator::peerDegrees() const {
    std::vector<double> kept;
    for (const auto& peer : peers) {
        const double d = std::fmod(std::fmod(peer.degrees, 360.0) + 360.0, 360.0);
        if (std::none_of(kept.begin(), kept.end(), [&](double k) { return circularDistance(k, d) < 0.01; }))
            kept.push_back(d);
    }
    return kept;
}

bool TransformGizmoRotationIndicator::isIncrementCaptured(double tick) const {
    return capture && !capture->isPeer() && circularDistance(degrees, tick) < 0.01;
}

std::optional<double> TransformGizmoRotationIndicator::ringPhase(glm::dvec2 point) const {
    return transformGizmoRingPhase(ring.samples, point, center, basisX, basisY);
}

std::optional<glm::dvec2> TransformGizmoRotationIndicator::edgeOnDirection(glm::dvec2 point) const {
    const double s = std::max(glm::length(basisX), glm::length(basisY));
    const double det = basisX.x * basisY.y - basisX.y * basisY.x;
    if (!(std::isfinite(s) && s > 1) || std::abs(det) / s >= 12) return std::nullopt;
    const auto& samples = ring.samples;
    if (samples.size() < 2) return std::nullopt;
    std::optional<glm::dvec2> best;
    double bestDistance = 0;
    for (size_t k : phaseCandidates(samples)) {
        const double theta = samplePhase(k, samples.size());
        const glm::dvec2 tangent = basisY * std::cos(theta) - basisX * std::sin(theta);
        const double length = glm::length(tangent);
        if (length < 0.25 * s) continue;
        const double d = glm::length(samples[k].point - point);
        if (!best || d < bestDistance) best = tangent / length, bestDistance = d;
    }
    return best;
}

}  // namespace pivora
