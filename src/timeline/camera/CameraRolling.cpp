#include "timeline/camera/CameraRolling.h"

#include "timeline/camera/CameraSplitMutation.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

std::optional<size_t> indexOf(const KeyframeList& keyframes, const KeyframeRef& k) {
    for (size_t i = 0; i < keyframes.size(); ++i)
        if (keyframes[i] == k) return i;
    return std::nullopt;
}

void rescaleMove(Keyframe& k, const TimelineAnimation& old, const TimelineAnimation& now) {
    const double oldLength = old.end - old.start, newLength = now.end - now.start;
    k.duration = newLength;
    k.usesStoredCameraSpan = true;
    TimelinePropertyTimings timings;
    for (const auto& t : k.propertyTimings) {
        if (!t) continue;
        timings.push_back(TimelinePropertyTiming::make(t->id, t->propertyID,
                                                       (t->start - old.start) * newLength / oldLength + now.start,
                                                       t->duration * newLength / oldLength, t->easingControlPoints));
    }
    k.propertyTimings = std::move(timings);
}

}  // namespace

TimeRange CameraRollBoundary::limits() const {
    const double leftMargin = std::min(0.0002, left.end - left.start);
    const double rightMargin = std::min(0.0002, right.end - right.start);
    return {left.start + leftMargin, right.end - rightMargin};
}

std::optional<CameraRollDraft> CameraRollBoundary::draft(double time) const {
    if (!std::isfinite(time)) return std::nullopt;
    const auto range = limits();
    return CameraRollDraft{*this, std::clamp(time, range.lower, std::max(range.lower, range.upper))};
}

std::optional<size_t> cameraRollMoveIndex(const KeyframeList& keyframes, double start, double end) {
    if (!(end - start > 1e-6)) return std::nullopt;
    for (const auto& [span, keyframe] : cameraMoveEntries(keyframes)) {
        if (span.start != start || span.end != end) continue;
        const auto j = indexOf(keyframes, keyframe);
        if (!j || *j + 1 >= keyframes.size()) return std::nullopt;
        const double p = positionedKeyframes(keyframes)[*j].position;
        const double d = keyframe->duration.get();
        if (!(std::abs(p - start) < 1e-9) || !(std::abs(p + d - end) < 1e-9)) return std::nullopt;
        for (const auto& t : keyframe->propertyTimings)
            if (t && (!(t->start >= start - 1e-9) || !(t->start + t->duration <= end + 1e-9))) return std::nullopt;
        return j;
    }
    return std::nullopt;
}

std::vector<CameraRollBoundary> makeCameraRollBoundaries(const KeyframeList& keyframes) {
    std::vector<CameraRollBoundary> boundaries;
    const auto spans = cameraAnimationEntries(keyframes);
    for (size_t n = 0; n + 1 < spans.size(); ++n) {
        const auto& left = spans[n];
        const auto& right = spans[n + 1];
        if (!(std::abs(left.end - right.start) < 1e-9)) continue;
        const auto i = cameraRollMoveIndex(keyframes, left.start, left.end);
        const auto k = cameraRollMoveIndex(keyframes, right.start, right.end);
        if (!i || !k || !(*i < *k)) continue;
        bool plain = true;
        for (size_t m = *i + 1; m < *k; ++m)
            if (keyframes[m]->duration.get() != 0 || keyframes[m]->isJumpcut.get()) plain = false;
        if (!plain) continue;
        boundaries.push_back({left, right, keyframes[*i]->retimeSection, keyframes[*k]->retimeSection});
    }
    return boundaries;
}

std::optional<KeyframeList> applyCameraRollDraft(const CameraRollDraft& draft, const KeyframeList& keyframes) {
    const auto& boundary = draft.boundary;
    if (!std::isfinite(draft.time) || !boundary.limits().contains(draft.time)) return std::nullopt;
    const auto current = makeCameraRollBoundaries(keyframes);
    if (std::none_of(current.begin(), current.end(), [&](const CameraRollBoundary& b) {
            return b.left == boundary.left && b.right == boundary.right;
        }))
        return std::nullopt;
    const auto i = cameraRollMoveIndex(keyframes, boundary.left.start, boundary.left.end);
    const auto k = cameraRollMoveIndex(keyframes, boundary.right.start, boundary.right.end);
    if (!i || !k) return std::nullopt;
    KeyframeList list = duplicateKeyframes(keyframes);
    rescaleMove(*list[*i], boundary.left, {boundary.left.start, draft.time});
    rescaleMove(*list[*k], boundary.right, {draft.time, boundary.right.end});
    return list;
}

// ---- fast and slow sections --------------------------------------------------------------------

double durationFactor(TimelineSpeedSection kind) { return kind == TimelineSpeedSection::fast ? 0.5 : 2.0; }

std::optional<TimeRange> proposedBounds(TimelineSpeedSection kind, double a, double b, double x) {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(x) || !std::isfinite(b - a)) return std::nullopt;
    const double L = (b - a) / 3;
    if (kind == TimelineSpeedSection::fast && L / 2 < 0.0002) return std::nullopt;
    if (kind == TimelineSpeedSection::slow && L < 0.0002) return std::nullopt;
    const double low = a + 0.0002, high = b - L - 0.0002;
    const double start = std::min(std::max(x - L / 2, low), high);
    if (!(start > a + 1e-6) || !(start + L < b - 1e-6) || !(start + L * durationFactor(kind) > start)) return std::nullopt;
    return TimeRange{start, start + L};
}

std::optional<CameraSpeedSectionResult> addCameraSpeedSection(TimelineSpeedSection kind, const KeyframeList& keyframes,
                                                              const TimelineAnimation& span, double time) {
    const auto bounds = proposedBounds(kind, span.start, span.end, time);
    const auto index = cameraMoveIndexMatchingInterval(keyframes, span.start, span.end);
    if (!bounds || !index) return std::nullopt;
    auto first = CameraSplitMutation::splitCameraMove(keyframes, span.start, span.end, bounds->lower);
    if (!first) return std::nullopt;
    // The right piece starts at keyframe index + 2; its span is the one the move list now shows.
    const KeyframeRef rightPiece = (*first)[*index + 2];
    std::optional<TimelineAnimation> rightSpan;
    for (const auto& [entry, k] : cameraMoveEntries(*first))
        if (k == rightPiece) rightSpan = entry;
    if (!rightSpan) return std::nullopt;
    auto second = CameraSplitMutation::splitCameraMove(*first, rightSpan->start, rightSpan->end, bounds->upper);
    if (!second) return std::nullopt;
    KeyframeList list = std::move(*second);
    const double factor = durationFactor(kind);
    const double length = bounds->upper - bounds->lower;
    const size_t middle = *index + 2;
    Keyframe& piece = *list[middle];
    piece.duration = piece.duration.get() * factor;
    for (auto& t : piece.propertyTimings) {
        t->start = bounds->lower + (t->start - bounds->lower) * factor;
        t->duration *= factor;
    }
    const double shift = (factor - 1) * length;
    for (size_t i = middle + 1; i < list.size(); ++i)
        for (auto& t : list[i]->propertyTimings) t->start += shift;
    return CameraSpeedSectionResult{std::move(list), {bounds->lower, bounds->lower + piece.duration.get()}};
}

}  // namespace pivora
