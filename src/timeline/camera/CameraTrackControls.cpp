#include "timeline/camera/CameraTrackControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pivora {

// ---- roll handle -------------------------------------------------------------------------------

double CameraRollHandleDrag::hitWidth(const CameraRollBoundary& b, double pointsPerSecond) {
    const double shorter = std::min(b.left.end - b.left.start, b.right.end - b.right.start);
    return std::min(8.0, std::max(0.0, shorter * pointsPerSecond / 3));
}

std::optional<CameraRollDraft> CameraRollHandleDrag::draft(double dx, const std::vector<TimelineSnapEdge>& edges, bool optionHeld) {
    if (!m_frozen) return std::nullopt;
    const auto& [boundary, scale] = *m_frozen;
    const auto limits = boundary.limits();
    const double t0 = std::clamp(boundary.left.end + dx / scale, limits.lower, std::max(limits.lower, limits.upper));
    std::vector<double> candidates;
    if (playPosition) candidates.push_back(playPosition());
    for (const auto& e : edges) {
        if (e.ownerAnimation && (*e.ownerAnimation == boundary.left || *e.ownerAnimation == boundary.right)) continue;
        if (std::abs(e.time - boundary.left.end) < 1e-9) continue;
        candidates.push_back(e.time);
    }
    std::optional<double> nearest;
    for (double c : candidates) {
        if (!(limits.lower <= c && c <= limits.upper)) continue;
        if (!nearest || std::abs(c - t0) < std::abs(*nearest - t0)) nearest = c;
    }
    double t = t0;
    if (nearest && !optionHeld && scale * std::abs(*nearest - t0) <= 3) {
        if (setSnapGuideTime) setSnapGuideTime(*nearest);
        t = *nearest;
    } else if (setSnapGuideTime) {
        setSnapGuideTime(std::nullopt);
    }
    return boundary.draft(t);
}

void CameraRollHandleDrag::step(const CameraRollBoundary& boundary, double pointsPerSecond, double dx,
                                const std::vector<TimelineSnapEdge>& edges, bool optionHeld) {
    if (m_cancelled || !(pointsPerSecond > 0)) return;
    if (!m_frozen) m_frozen = std::pair{boundary, pointsPerSecond};
    if (changed) changed(draft(dx, edges, optionHeld));
}

std::optional<CameraRollDraft> CameraRollHandleDrag::end(double dx, const std::vector<TimelineSnapEdge>& edges, bool optionHeld) {
    std::optional<CameraRollDraft> result;
    if (!m_cancelled) result = draft(dx, edges, optionHeld);
    finish();
    return result;
}

void CameraRollHandleDrag::cancel() {
    if (!m_frozen || m_cancelled) return;
    m_cancelled = true;
    if (changed) changed(std::nullopt);
    if (setSnapGuideTime) setSnapGuideTime(std::nullopt);
}

void CameraRollHandleDrag::finish() {
    m_frozen.reset();
    m_cancelled = false;
    if (setSnapGuideTime) setSnapGuideTime(std::nullopt);
}

// ---- speed sections ----------------------------------------------------------------------------

RetimeSectionLayout RetimeSectionLayout::make(const CameraRetimeMap& display, double pointsPerSecond) {
    const double a = display.span.start, b = display.span.end;
    const double l = display.section.lower, u = display.section.upper, s = display.section.durationScale;
    const double f = u - l;
    const double T = (b - a) / (1 - f + f * s);
    return {pointsPerSecond * l * T, pointsPerSecond * (l * T + f * s * T), 1 / s};
}

double RetimeSectionLayout::handleX(double x, double barWidth) {
    return barWidth >= 24 ? std::clamp(x, 12.0, barWidth - 12) : barWidth / 2;
}

std::string retimeSpeedText(double speed) {
    const double v = speed * 100;
    char text[64];
    std::snprintf(text, sizeof text, v >= 1 ? "%.0f%%" : "%.3g%%", v);
    return text;
}

const std::vector<double>& retimeSpeedPresets() {
    static const std::vector<double> presets{0.1, 1, 5, 15, 30, 50, 75, 100, 200, 300, 400, 600, 900, 1000};
    return presets;
}

std::optional<CameraRetimeDraft> cameraRetimePreset(const CameraRetimeGesture& gesture, double percent) {
    if (!std::isfinite(percent) || !(percent > 0)) return std::nullopt;
    const double wanted = 100 / percent;
    const auto& map = gesture.map;
    const double f = map.section.upper - map.section.lower, s = map.section.durationScale;
    const double T = (map.span.end - map.span.start) / (1 - f + f * s);
    const auto draft = gesture.draft(RetimeControl::rightSpeedHandle, T * (wanted - s) * f);
    if (!(std::abs(draft.section.durationScale - wanted) <= wanted * 1e-10)) return std::nullopt;
    return draft;
}

void RetimeSectionDrag::step(RetimeControl control, double dx, double pointsPerSecond) {
    if (m_cancelled || !(pointsPerSecond > 0)) return;
    if (!m_gesture) {
        if (!beginDrag) return;
        m_gesture = beginDrag();
        m_frozenScale = pointsPerSecond;
    }
    const auto draft = m_gesture->draft(control, dx / *m_frozenScale);
    if (changed) changed(draft, control);
    if (previewBoundaries) {
        const bool sourceMoves = control == RetimeControl::leftWall || control == RetimeControl::rightWall ||
                                 control == RetimeControl::sectionBody;
        previewBoundaries(sourceMoves ? std::optional(draft) : std::nullopt);
    }
}

void RetimeSectionDrag::end(RetimeControl control, double dx) {
    if (!m_cancelled && m_gesture && m_frozenScale) {
        const auto draft = m_gesture->draft(control, dx / *m_frozenScale);
        if (previewBoundaries) previewBoundaries(std::nullopt);
        if (ended) ended(draft);
    }
    reset();
}

void RetimeSectionDrag::cancel() {
    if (!m_gesture) return;
    m_cancelled = true;
    m_gesture.reset();
    m_frozenScale.reset();
    if (previewBoundaries) previewBoundaries(std::nullopt);
    if (cancelled) cancelled();
}

void RetimeSectionDrag::reset() {
    m_gesture.reset();
    m_frozenScale.reset();
    m_cancelled = false;
}

// ---- cursors -----------------------------------------------------------------------------------

void RetimeCursorArbiter::claim(const void* region, Claim claim) { m_claims[region] = {std::move(claim), m_next++}; }

void RetimeCursorArbiter::release(const void* region) { m_claims.erase(region); }

std::optional<std::string> RetimeCursorArbiter::cursor() const {
    const Entry* best = nullptr;
    for (const auto& [region, entry] : m_claims) {
        if (!best) {
            best = &entry;
            continue;
        }
        const auto& a = entry.claim;
        const auto& b = best->claim;
        if (a.dragging != b.dragging ? a.dragging
                                     : (a.priority != b.priority ? a.priority > b.priority : entry.order > best->order))
            best = &entry;
    }
    if (!best) return std::nullopt;
    return best->claim.cursor;
}

}  // namespace pivora
