#include "timeline/evaluation/ScalarAnimationPoints.h"

#include "model/camera/CameraConfig.h"
#include "model/units/SpanRules.h"
#include "model/units/SpanUnits.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

constexpr double kPointTolerance = 1e-6;

// Sets the last point's value when it lies within the tolerance of t, else appends (t, value, curve)
// when it lies before t; a point already beyond t leaves the list unchanged.
void placePoint(TimelineScalarAnimationPoints& points, double t, double value,
                std::optional<TimingFunction> curve) {
    auto& last = points.back();
    if (std::abs(last.time - t) <= kPointTolerance) {
        last.value = value;
    } else if (last.time < t) {
        points.push_back({t, value, curve});
    }
}

// The item's timing for the property: among its timings (canonicalised, one per identifier, the last
// occurrence winning) the one of the property's canonical or legacy identifier.
const TimelinePropertyTiming* timingFor(const TimelinePropertyTimings* timings, TimelineAnimatableProperty property) {
    if (!timings) return nullptr;
    const std::string canonical = propertyID(property);
    const TimelinePropertyTiming* found = nullptr;
    for (const auto& t : *timings)
        if (t && canonicalTimelinePropertyID(t->propertyID) == canonical) found = t.get();
    return found;
}

}  // namespace

void appendHoldPoint(TimelineScalarAnimationPoints& points, double s, double tolerance, double horizon) {
    if (points.empty()) return;
    const auto last = points.back();
    if (s <= last.time + tolerance) return;
    const double lead = std::min(1e-4, std::max(tolerance, (s - last.time) / 2));
    const double t = std::max(0.0, std::min(horizon, s - lead));
    if (std::abs(last.time - t) <= tolerance)
        points.back().value = last.value;
    else if (last.time < t)
        points.push_back({t, last.value, std::nullopt});
}

void appendHoldPoint(TimelineScalarAnimationPoints& points, double s, double tolerance) {
    if (points.empty()) return;
    const auto last = points.back();
    if (s <= last.time + tolerance) return;
    const double lead = std::min(1e-4, std::max(tolerance, (s - last.time) / 2));
    points.push_back({s - lead, last.value, std::nullopt});
}

std::optional<TimelineScalarAnimationPoints> scalarAnimationPoints(const std::vector<ScalarTimelineItem>& items,
                                                                   TimelineAnimatableProperty property,
                                                                   double horizon) {
    if (items.empty()) return std::nullopt;
    double position = 0;
    std::vector<double> positions;
    positions.reserve(items.size());
    for (const auto& item : items) {
        positions.push_back(position);
        position += item.duration;
    }
    double end = std::max(horizon, positions.back() + items.back().duration);
    end = std::max(end, 1e-4);

    TimelineScalarAnimationPoints points;
    points.push_back({0, items.front().value, std::nullopt});
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        const auto& a = items[i];
        const double from = a.value;
        const double to = items[i + 1].value;
        const bool changes = std::abs(to - from) > 1e-4;
        const TimelinePropertyTiming* timing = timingFor(a.timings, property);
        double timingStart = positions[i];
        double timingDuration = a.duration;
        TimingFunction curve = a.fallbackCurve;
        if (!timing) {
            if (!changes) continue;
        } else {
            if (!changes && !timing->easingControlPoints) continue;
            timingStart = timing->start;
            timingDuration = timing->duration;
            curve = timing->timingFunction(a.fallbackCurve);
        }
        const double s = std::max(0.0, std::min(end, timingStart));
        const double e = std::max(s, std::min(end, timingStart + timingDuration));
        if (e <= s + kPointTolerance) continue;
        appendHoldPoint(points, s, kPointTolerance, end);
        placePoint(points, s, from, std::nullopt);
        placePoint(points, std::max(0.0, std::min(end, e)), to, curve);
    }
    if (end > points.back().time + kPointTolerance) points.push_back({end, points.back().value, std::nullopt});
    return points;
}

std::optional<TimelineScalarAnimationPoints> scalarAnimationPoints(
    const std::vector<std::shared_ptr<Keyframe>>& keyframes, TimelineAnimatableProperty property,
    const std::function<double(const Keyframe&)>& value, double horizon) {
    std::vector<ScalarTimelineItem> items;
    items.reserve(keyframes.size());
    for (const auto& k : keyframes) {
        if (!k) continue;
        items.push_back({k->duration.get(), value(*k),
                         k->easing ? k->easing->function : Easing::defaultEasing()->function, &k->propertyTimings});
    }
    return scalarAnimationPoints(items, property, horizon);
}

std::optional<TimelineScalarAnimationPoints> scalarAnimationPoints(
    const std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>& units, TimelineAnimatableProperty property,
    const std::function<double(const DeviceTransformAnimationUnit&)>& value, double horizon) {
    std::vector<ScalarTimelineItem> items;
    items.reserve(units.size());
    for (const auto& u : units) {
        if (!u) continue;
        const TimingFunction fallback = u->isJumpcut.get() ? jumpCutTimingFunction()
                                        : u->easing        ? u->easing->function
                                                           : Easing::defaultEasing()->function;
        items.push_back({u->duration.get(), value(*u), fallback, &u->propertyTimings});
    }
    return scalarAnimationPoints(items, property, horizon);
}

TimingFunction spanCurve(const std::string& easingName, bool isJumpcut) {
    return isJumpcut ? jumpCutTimingFunction() : Easing::named(easingName)->function;
}

double spanAnimationDuration(const std::vector<ScalarSpan>& spans, double totalDuration) {
    double d = std::max(1e-4, totalDuration);
    for (const auto& s : spans) d = std::max(d, s.start + s.duration);
    return d;
}

TimelineScalarAnimationPoints spanUnitPoints(const std::vector<ScalarSpan>& spans, double duration) {
    TimelineScalarAnimationPoints points;
    if (spans.empty()) return points;
    points.push_back({0, spans.front().startValue, std::nullopt});
    for (const auto& span : spans) {
        const double s = std::clamp(span.start, 0.0, duration);
        const double f = std::clamp(span.start + span.duration, 0.0, duration);
        if (f <= s) continue;
        // The gap before a span is crossed linearly from the previous end value.
        if (s > points.back().time + kPointTolerance) points.push_back({s, points.back().value, std::nullopt});
        if (std::abs(points.back().time - s) <= kPointTolerance) points.back().value = span.startValue;
        placePoint(points, f, span.endValue, span.curve);
    }
    if (duration > points.back().time + kPointTolerance)
        points.push_back({duration, points.back().value, std::nullopt});
    return points;
}

std::vector<FocusBlurUnit> sortedFocusBlurUnitsForPlayers(std::vector<FocusBlurUnit> units) {
    std::stable_sort(units.begin(), units.end(), [](const FocusBlurUnit& a, const FocusBlurUnit& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.id.uuidString() < b.id.uuidString();
    });
    return units;
}

double focusBlurHorizon(const std::vector<FocusBlurUnit>& units, double totalDuration) {
    double maxEnd = 0;
    for (const auto& u : units) maxEnd = std::max(maxEnd, u.start + u.duration);
    const double horizon = maxEnd >= totalDuration ? maxEnd : totalDuration;
    return std::max(horizon, 1e-4);
}

namespace {

// The span of one property of a focus blur unit: its own timing when it has one, else the unit's.
// The timing gives only the span; the curve stays the unit's easing.
std::optional<std::pair<double, double>> focusSpan(const FocusBlurUnit& unit, TimelineAnimatableProperty property,
                                                   double horizon) {
    double start = unit.start, duration = unit.duration;
    const auto timings = unit.normalizedPropertyTimings();
    if (const auto* t = timingFor(&timings, property)) {
        start = t->start;
        duration = t->duration;
    }
    const double s = std::max(0.0, std::min(horizon, start));
    const double e = std::max(s, std::min(horizon, start + duration));
    if (e <= s + kPointTolerance) return std::nullopt;
    return std::make_pair(s, e);
}

}  // namespace

TimelineScalarAnimationPoints focusDistancePoints(const std::vector<FocusBlurUnit>& units, double horizon,
                                                  double baseDistance) {
    TimelineScalarAnimationPoints points;
    points.push_back({0, units.empty() ? baseDistance : units.front().startFocusDistance, std::nullopt});
    for (const auto& unit : units) {
        const auto span = focusSpan(unit, TimelineAnimatableProperty::focusDistance, horizon);
        if (!span) continue;
        const auto [s, e] = *span;
        appendHoldPoint(points, s, kPointTolerance, horizon);
        placePoint(points, s, unit.startFocusDistance, std::nullopt);
        placePoint(points, std::max(0.0, e), unit.endFocusDistance, spanCurve(unit.easingName, unit.isJumpcut));
    }
    if (horizon > points.back().time + kPointTolerance) points.push_back({horizon, points.back().value, std::nullopt});
    return points;
}

TimelineScalarAnimationPoints fStopPoints(const std::vector<FocusBlurUnit>& unsorted, int steps, double horizonIn,
                                          double baseFStop) {
    const auto units = sortedFocusBlurUnitsForPlayers(unsorted);
    const int n = std::max(1, steps);
    double maxEnd = 0;
    for (const auto& u : units) maxEnd = std::max(maxEnd, u.start + u.duration);
    const double horizon = std::max(maxEnd >= horizonIn ? maxEnd : horizonIn, 1e-4);

    TimelineScalarAnimationPoints points;
    points.push_back({0,
                      fStopFromFocusBlurPercent(units.empty() ? focusBlurPercentFromFStop(baseFStop)
                                                              : units.front().startBlurAmount),
                      std::nullopt});
    for (const auto& unit : units) {
        const auto span = focusSpan(unit, TimelineAnimatableProperty::blurAmount, horizon);
        if (!span) continue;
        const auto [s, e] = *span;
        appendHoldPoint(points, s, kPointTolerance);
        placePoint(points, s, fStopFromFocusBlurPercent(unit.startBlurAmount), std::nullopt);
        if (unit.isJumpcut) {
            placePoint(points, std::max(0.0, e), fStopFromFocusBlurPercent(unit.endBlurAmount), jumpCutTimingFunction());
            continue;
        }
        // Blur percent is eased, then converted: the f-stop scale is not linear in percent, so the
        // span is sampled instead of handing the curve to one interval.
        const TimingFunction curve = spanCurve(unit.easingName, false);
        for (int k = 1; k <= n; ++k) {
            const double f = double(k) / n;
            const double eased = timingFunctionValue(f, curve);
            const double percent = unit.startBlurAmount + eased * (unit.endBlurAmount - unit.startBlurAmount);
            const double time = std::max(0.0, std::min(horizon, s + f * (e - s)));
            placePoint(points, time, fStopFromFocusBlurPercent(percent), std::nullopt);
        }
    }
    if (horizon > points.back().time + kPointTolerance) points.push_back({horizon, points.back().value, std::nullopt});
    return points;
}

void applyTimelinePlayerConventions(Animation& animation) {
    animation.repeatCount = 1;
    animation.removedOnCompletion = false;
    animation.usesSceneTimeBase = true;
    animation.appliedOnCompletion = true;
}

std::shared_ptr<KeyframeAnimation> makeScalarKeyframeAnimation(const std::string& keyPath,
                                                               const TimelineScalarAnimationPoints& points,
                                                               double horizon,
                                                               const std::function<AnimationValue(double)>& map) {
    if (points.size() < 2) return nullptr;
    double d = horizon;
    for (const auto& p : points) d = std::max(d, p.time);
    d = std::max(d, 1e-4);
    auto animation = std::make_shared<KeyframeAnimation>(keyPath);
    animation->values.reserve(points.size());
    animation->keyTimes.reserve(points.size());
    animation->timingFunctions.reserve(points.size() - 1);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        animation->values.push_back(map ? map(p.value) : AnimationValue(p.value));
        animation->keyTimes.push_back(std::clamp(p.time / d, 0.0, 1.0));
        if (i > 0) animation->timingFunctions.push_back(p.timingFromPrevious.value_or(TimingFunction::linear()));
    }
    animation->duration = d;
    applyTimelinePlayerConventions(*animation);
    return animation;
}

void VectorKeyTrack::append(const glm::vec3& value, double time, const TimingFunction& curveToNext) {
    m_values.emplace_back(value);
    m_times.push_back(time);
    m_curves.push_back(curveToNext);
}

std::shared_ptr<KeyframeAnimation> VectorKeyTrack::makeAnimation() const {
    if (m_values.empty()) return nullptr;
    auto animation = std::make_shared<KeyframeAnimation>(m_keyPath);
    const double duration = std::max(1e-4, m_times.back());
    animation->values = m_values;
    animation->keyTimes.reserve(m_times.size());
    for (double t : m_times) animation->keyTimes.push_back(std::clamp(t / duration, 0.0, 1.0));
    animation->timingFunctions = m_curves;
    animation->duration = duration;
    applyTimelinePlayerConventions(*animation);
    return animation;
}

}  // namespace pivora
