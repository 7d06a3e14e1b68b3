// The scalar side of timeline evaluation: the point lists that every single-component player of the
// timeline is built from, and the keyframe animations assembled from them.
//
// A point list is what a scalar property does over the document timeline: ordered by time, starting
// at 0, never with two points closer than 1e-6 s (a point that would land that close updates the
// last one instead). Each point carries the curve of the interval that ends at it. The canvas's
// animation controller turns camera keyframes, transform units, span units and focus blur units into
// such lists; the Core Animation style keyframe players of the overlays use the same assembly.
//
// Everything here is pure: no scene, no document state. Times are absolute timeline seconds.
#pragma once

#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/TimingFunction.h"
#include "timeline/TimelinePropertyTiming.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Keyframe;
class DeviceTransformAnimationUnit;
struct FocusBlurUnit;

struct TimelineScalarAnimationPoint {
    double time = 0;
    double value = 0;
    std::optional<TimingFunction> timingFromPrevious;  // absent: linear
    friend bool operator==(const TimelineScalarAnimationPoint&, const TimelineScalarAnimationPoint&) = default;
};
using TimelineScalarAnimationPoints = std::vector<TimelineScalarAnimationPoint>;

// The curve of every jump-cut interval: the start value holds and the end value arrives at the end.
inline TimingFunction jumpCutTimingFunction() { return TimingFunction::jumpCut(); }

// Keeps the last value constant up to just before a segment starting at s: appends a hold point at
// most 1e-4 s before s (clamped into [0, horizon]). Nothing when s is not after the last point.
void appendHoldPoint(TimelineScalarAnimationPoints& points, double s, double tolerance, double horizon);
// The same without the horizon clamp.
void appendHoldPoint(TimelineScalarAnimationPoints& points, double s, double tolerance);

// One ordered timeline item as the scalar points see it (a camera keyframe or a transform unit).
struct ScalarTimelineItem {
    double duration = 0;
    double value = 0;
    TimingFunction fallbackCurve;  // the item's easing, or the jump-cut curve
    const TimelinePropertyTimings* timings = nullptr;
};

// The points of one property over ordered items (placed by the sum of the durations before them),
// ending with a hold at max(horizon, end of the last item, 1e-4). nullopt without items.
std::optional<TimelineScalarAnimationPoints> scalarAnimationPoints(const std::vector<ScalarTimelineItem>& items,
                                                                   TimelineAnimatableProperty property,
                                                                   double horizon);
// Camera keyframes: the fallback curve is the keyframe's easing function.
std::optional<TimelineScalarAnimationPoints> scalarAnimationPoints(
    const std::vector<std::shared_ptr<Keyframe>>& keyframes, TimelineAnimatableProperty property,
    const std::function<double(const Keyframe&)>& value, double horizon);
// Transform units: a jump-cut unit falls back to the jump-cut curve.
std::optional<TimelineScalarAnimationPoints> scalarAnimationPoints(
    const std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>& units, TimelineAnimatableProperty property,
    const std::function<double(const DeviceTransformAnimationUnit&)>& value, double horizon);

// A span unit (lid rotation, levitation, screen scroll) reduced to what its points need.
struct ScalarSpan {
    double start = 0;
    double duration = 0;
    double startValue = 0;
    double endValue = 0;
    TimingFunction curve;  // the easing named by the unit, or the jump-cut curve
};
// The span curve of a unit: the jump-cut curve, else the named easing ("Default" when unknown).
TimingFunction spanCurve(const std::string& easingName, bool isJumpcut);
// D: the largest of 1e-4, the timeline length and the latest span end.
double spanAnimationDuration(const std::vector<ScalarSpan>& spans, double totalDuration);
// Points of spans already in canonical order (not empty) over the duration D. Between spans the
// value moves linearly across the gap; before the first span it is the first start value.
TimelineScalarAnimationPoints spanUnitPoints(const std::vector<ScalarSpan>& spans, double duration);

// Focus blur: units in any order; the builders sort them (start, then id text).
std::vector<FocusBlurUnit> sortedFocusBlurUnitsForPlayers(std::vector<FocusBlurUnit> units);
// The horizon of the focus players: the largest unit end when at least the timeline length, else
// the timeline length; at least 1e-4.
double focusBlurHorizon(const std::vector<FocusBlurUnit>& sortedUnits, double totalDuration);
TimelineScalarAnimationPoints focusDistancePoints(const std::vector<FocusBlurUnit>& sortedUnits, double horizon,
                                                  double baseDistance);
TimelineScalarAnimationPoints fStopPoints(const std::vector<FocusBlurUnit>& units, int steps, double horizon,
                                          double baseFStop);

// The keyframe animation of a point list on one key path, with the conventions of every timeline
// player (one cycle, scene time base, kept applied after the end). The duration is the largest point
// time when at least the horizon, else the horizon; at least 1e-4. `map` turns a point value into
// the animated value (a number by default). nullptr with fewer than two points.
std::shared_ptr<KeyframeAnimation> makeScalarKeyframeAnimation(
    const std::string& keyPath, const TimelineScalarAnimationPoints& points, double horizon,
    const std::function<AnimationValue(double)>& map = {});

// A whole-vector player's keys gathered item by item: each key is a vector at a time with the curve
// of the interval that follows it. The animation's duration is max(1e-4, latest time).
class VectorKeyTrack {
public:
    explicit VectorKeyTrack(std::string keyPath) : m_keyPath(std::move(keyPath)) {}
    void append(const glm::vec3& value, double time, const TimingFunction& curveToNext);
    bool empty() const { return m_values.empty(); }
    size_t size() const { return m_values.size(); }
    std::shared_ptr<KeyframeAnimation> makeAnimation() const;

private:
    std::string m_keyPath;
    std::vector<AnimationValue> m_values;
    std::vector<double> m_times;
    std::vector<TimingFunction> m_curves;
};

// Applies the timeline players' conventions to an animation.
void applyTimelinePlayerConventions(Animation& animation);

}  // namespace pivora
