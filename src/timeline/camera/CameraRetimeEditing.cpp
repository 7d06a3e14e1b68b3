#include "timeline/camera/CameraRetimeEditing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pivora {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

double ulp(double x) {
    const double a = std::abs(x);
    return std::nextafter(a, infinity) - a;
}

std::optional<size_t> indexOf(const KeyframeList& keyframes, const KeyframeRef& k) {
    for (size_t i = 0; i < keyframes.size(); ++i)
        if (keyframes[i] == k) return i;
    return std::nullopt;
}

// The time lost to a move's section: its output length over its source length.
double outputLengthFactor(double lower, double upper, double scale) { return (upper - lower) * scale + 1 - upper + lower; }

void stretchTimings(Keyframe& k, double oldStart, double oldEnd, double newStart, double newLength) {
    TimelinePropertyTimings stretched;
    const double oldLength = oldEnd - oldStart;
    for (const auto& t : k.propertyTimings) {
        if (!t) continue;
        stretched.push_back(TimelinePropertyTiming::make(t->id, t->propertyID,
                                                         (t->start - oldStart) / oldLength * newLength + newStart,
                                                         t->duration / oldLength * newLength, t->easingControlPoints));
    }
    k.propertyTimings = std::move(stretched);
}

KeyframeRef holdWithPoseOf(const Keyframe& pose, double duration) {
    auto k = Keyframe::make();
    k->copyCameraPose(pose);
    k->duration = duration;
    return k;
}

}  // namespace

// ---- drafts ------------------------------------------------------------------------------------

CameraRetimeDraft CameraRetimeGesture::draft(RetimeControl control, double a) const {
    if (!std::isfinite(a)) a = 0;
    const double lower = map.section.lower, upper = map.section.upper, s = map.section.durationScale;
    const double s0 = map.span.start, s1 = map.span.end;
    const double w = upper - lower;
    const double T = lower + (1 - upper) + w * s;
    const double t = (s1 - s0) / T;
    const double b0 = bounds.lower, b1 = bounds.upper;

    const double minimumLength = std::max(16 * std::max(ulp(s0), ulp(s1)), 0.0002);
    const double minimumScale = minimumLength / (w * t);
    const double room = (b1 - s0) / t - 1;

    double newLower = lower, newUpper = upper, newScale = s;
    auto widenedClamp = [](double value, double current, double low, double high) {
        low = std::min(low, current);
        high = std::max(high, current);
        return std::clamp(value, low, high);
    };
    switch (control) {
        case RetimeControl::leftWall: {
            const double low = s > 1 ? std::max(0.0, upper - room / (s - 1)) : 0;
            double high = upper - 0.001;
            if (s < 1) high = std::min(high, upper - room / (s - 1));
            newLower = widenedClamp(lower + a / t, lower, low, high);
            break;
        }
        case RetimeControl::rightWall: {
            const double high = s > 1 ? std::min(lower + room / (s - 1), 1.0) : 1;
            double low = lower + 0.001;
            if (s < 1) low = std::max(low, lower + room / (s - 1));
            newUpper = widenedClamp(upper + a / (s * t), upper, low, high);
            break;
        }
        case RetimeControl::leftSpeedHandle: {
            const double high = std::max(minimumScale, ((b1 - b0) / t - 1 + w) / w);
            newScale = std::clamp(s - a / (w * t), minimumScale, high);
            break;
        }
        case RetimeControl::rightSpeedHandle: {
            const double high = std::max(minimumScale, ((b1 - s0) / t - 1 + w) / w);
            newScale = std::clamp(s + a / (w * t), minimumScale, high);
            break;
        }
        case RetimeControl::sectionBody: {
            const double shift = std::clamp(a / t, -lower, 1 - upper);
            newLower = lower + shift;
            newUpper = upper + shift;
            break;
        }
    }
    const double newStart = control == RetimeControl::leftSpeedHandle
                                ? std::max(b0, s1 - t * (1 - w + w * newScale))
                                : s0;
    const double newEnd = newStart + t * outputLengthFactor(newLower, newUpper, newScale);
    return {map.span, {newStart, newEnd}, CameraRetimeSection::make(newLower, newUpper, newScale)};
}

std::optional<CameraRetimeSection> proposedCameraRetimeSection(double time, const TimelineAnimation& span) {
    const double length = span.end - span.start;
    if (!std::isfinite(time) || !std::isfinite(length) || !(length > 0)) return std::nullopt;
    const double p = (time - span.start) / length;
    if (p < 0) return std::nullopt;
    const double upper = p + (1 - p) * 0.5;
    if (upper > 1 || upper - p < 0.001) return std::nullopt;
    return CameraRetimeSection{p, upper, 1.0};
}

std::optional<CameraRetimeDraft> CameraRetimeUnit::draft(std::optional<double> startDelta,
                                                         std::optional<double> endDelta) const {
    if (!map || !bounds) return std::nullopt;
    double start = map->span.start + startDelta.value_or(0);
    if (start < bounds->lower) start = bounds->lower;
    double end = map->span.end + endDelta.value_or(0);
    if (!(end < bounds->upper)) end = bounds->upper;
    if (!(end > start)) return std::nullopt;
    return CameraRetimeDraft{map->span, {start, end}, map->section};
}

// ---- moves of a keyframe list ------------------------------------------------------------------

std::optional<size_t> cameraMoveIndexMatchingInterval(const KeyframeList& keyframes, double start, double end) {
    for (const auto& [span, keyframe] : cameraMoveEntries(keyframes)) {
        if (span.start != start || span.end != end) continue;
        if (keyframe->isJumpcut.get()) return std::nullopt;
        const auto j = indexOf(keyframes, keyframe);
        if (!j || *j + 1 >= keyframes.size()) return std::nullopt;
        const double p = positionedKeyframes(keyframes)[*j].position;
        const double d = keyframe->duration.get();
        if (std::abs(p - start) < 1e-6 && std::abs(p + d - end) < 1e-6 && end - start > 1e-6) return j;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<TimeRange> cameraRetimeBounds(const KeyframeList& keyframes, double start, double end) {
    const auto j = cameraMoveIndexMatchingInterval(keyframes, start, end);
    if (!j) return std::nullopt;
    const TimelineAnimation self{start, end};
    double lower = 0;
    bool hasLower = false;
    double upper = infinity;
    for (const auto& span : cameraAnimationEntries(keyframes)) {
        if (span == self) continue;
        if (span.end <= start + 1e-6 && (!hasLower || span.end > lower)) {
            lower = span.end;
            hasLower = true;
        }
        if (span.start >= end - 1e-6) upper = std::min(upper, span.start);
    }
    const auto positions = positionedKeyframes(keyframes);
    const Keyframe& endPose = *keyframes[*j + 1];
    for (size_t i = *j + 1; i < keyframes.size(); ++i) {
        if (!(positions[i].position < upper - 1e-6)) continue;
        const Keyframe& k = *keyframes[i];
        if (k.isJumpcut.get() || k.startsTimelineAnimationUnit || k.retimeSection || !k.propertyTimings.empty() ||
            !Keyframe::isSameCameraPose(k, endPose))
            return std::nullopt;
    }
    if (lower > upper) return std::nullopt;
    return TimeRange{lower, upper};
}

std::map<TimelineAnimation, CameraRetimeUnit> makeCameraRetimeUnits(const KeyframeList& keyframes) {
    const auto maps = cameraRetimeMaps(keyframes);
    std::map<TimelineAnimation, CameraRetimeUnit> units;
    for (const auto& span : cameraAnimationEntries(keyframes)) {
        if (units.count(span)) continue;
        CameraRetimeUnit unit;
        for (const auto& map : maps) {
            if (map.span == span) {
                unit.map = map;
                break;
            }
        }
        unit.bounds = cameraRetimeBounds(keyframes, span.start, span.end);
        units.emplace(span, unit);
    }
    return units;
}

// ---- commit ------------------------------------------------------------------------------------

std::optional<KeyframeList> applyCameraRetimeDraft(const CameraRetimeDraft& draft, const KeyframeList& keyframes,
                                                   bool removingSection, double totalDuration) {
    const double o0 = draft.original.start, o1 = draft.original.end;
    const double s0 = draft.span.start, s1 = draft.span.end;
    const auto found = cameraMoveIndexMatchingInterval(keyframes, o0, o1);
    const auto bounds = cameraRetimeBounds(keyframes, o0, o1);
    if (!found || !bounds) return std::nullopt;
    const size_t j = *found;
    const double length = s1 - s0;
    if (!(length > 0.0001) || !(s0 >= bounds->lower - 1e-6) || !(s1 <= bounds->upper + 1e-6)) return std::nullopt;

    const auto beginsMove = segmentFlags(keyframes);
    auto begins = [&](size_t i) { return i < beginsMove.size() && beginsMove[i]; };
    KeyframeList list = duplicateKeyframes(keyframes);

    if (!list.empty()) {
        double sum = 0;
        for (const auto& k : list) sum += k->duration.get();
        auto& last = list.back();
        last->duration = last->duration.get() + std::max(0.0, std::max(totalDuration, s1) - sum);
    }

    size_t k = j;
    const double shift = s0 - o0;
    if (shift > 1e-9 && (j == 0 || begins(j - 1))) {
        list.insert(list.begin() + static_cast<ptrdiff_t>(j), holdWithPoseOf(*list[j], shift));
        k = j + 1;
    } else if (shift >= 0 && j > 0) {
        list[j - 1]->duration = list[j - 1]->duration.get() + shift;
    } else if (shift < 0) {
        double remaining = -shift;
        for (size_t i = j; i-- > 0;) {
            if (begins(i)) break;
            const double take = std::min(list[i]->duration.get(), remaining);
            list[i]->duration = list[i]->duration.get() - take;
            remaining -= take;
            if (remaining < 1e-9) break;
        }
        if (remaining >= 1e-6) return std::nullopt;
    }

    Keyframe& move = *list[k];
    move.duration = length;
    move.startsTimelineAnimationUnit = true;
    move.retimeSection = removingSection ? std::nullopt : std::optional(draft.section);
    stretchTimings(move, o0, o1, s0, length);

    const double e = s1 - o1;
    // The move is marked now, so the pair after it reads as a hold: when the next move began right
    // where this one ends, a hold keyframe (of no length when the end stays) keeps that move a move.
    if (e <= 0 && begins(j + 1)) {
        list.insert(list.begin() + static_cast<ptrdiff_t>(k + 1), holdWithPoseOf(*list[k + 1], std::max(0.0, -e)));
    } else if (e <= 0) {
        list[k + 1]->duration = list[k + 1]->duration.get() - e;
    } else {
        double remaining = e;
        for (size_t i = k + 1; i < list.size(); ++i) {
            const double take = std::min(list[i]->duration.get(), remaining);
            list[i]->duration = list[i]->duration.get() - take;
            remaining -= take;
            if (remaining <= 1e-9) break;
        }
        if (remaining >= 1e-6) return std::nullopt;
    }
    return list;
}

}  // namespace pivora
