// The timing model of camera and device motion. Both are flat, ordered lists of poses with durations
// (camera `Keyframe`s, a device's `DeviceTransformAnimationUnit`s); nothing in them stores a time.
// These functions derive where each entry sits, which stretches animate and which hold, and the
// span an animation occupies once its property timings count; and they edit such lists: the
// property-timing migration, retiming an animation or a property unit, and inserting animations.
//
// Entries are shared objects: the edits change them in place and return the same objects (plus any
// new ones), so the caller stores the returned list and registers undo. Times match when they
// differ by at most 1e-4 seconds.
#pragma once

#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineSpans.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pivora {

inline constexpr double kTimelineTimeTolerance = 1e-4;

// An entry with its derived time; equal when it is the same entry at the same time.
template <class Entry>
struct PositionedTimelineKeyframe {
    double position = 0;
    std::shared_ptr<Entry> keyframe;
    friend bool operator==(const PositionedTimelineKeyframe&, const PositionedTimelineKeyframe&) = default;
};

using KeyframeList = std::vector<KeyframeRef>;
using TransformUnitList = std::vector<DeviceTransformAnimationUnitRef>;

std::vector<PositionedTimelineKeyframe<Keyframe>> positionedKeyframes(const KeyframeList& keyframes);
std::vector<PositionedTimelineKeyframe<DeviceTransformAnimationUnit>> positionedTransformUnits(const TransformUnitList& units);

// Whether the stretch from one entry to the next animates: a start mark on the first says yes, one
// on the second says no, otherwise it animates exactly when the poses differ.
bool isAnimatedSegment(const Keyframe& from, const Keyframe& to);
bool isAnimatedSegment(const DeviceTransformAnimationUnit& from, const DeviceTransformAnimationUnit& to);
// One flag per adjacent pair. A marked entry opens a movement of exactly two entries, and the pair
// after such a movement is always a hold: split pieces meet at a zero-length boundary entry.
std::vector<bool> segmentFlags(const KeyframeList& keyframes);
std::vector<bool> segmentFlags(const TransformUnitList& units);
// One span per animated stretch, in list order.
std::vector<TimelineAnimation> timelineAnimations(const KeyframeList& keyframes);
std::vector<TimelineAnimation> timelineAnimations(const TransformUnitList& units);

const std::vector<TimelineAnimatableProperty>& cameraAnimatableProperties();
const std::vector<TimelineAnimatableProperty>& transformAnimatableProperties();
// A channel's value on an entry; none for a property the entry type does not animate.
std::optional<double> cameraPropertyValue(TimelineAnimatableProperty property, const Keyframe& keyframe);
std::optional<double> transformPropertyValue(TimelineAnimatableProperty property, const DeviceTransformAnimationUnit& unit);

// (earliest start, latest end) of the normalised timings; none when empty or inverted.
std::optional<std::pair<double, double>> propertyTimingExtent(const TimelinePropertyTimings& timings);

// The camera spans as the timeline shows and edits them: the timing extent of each move's start
// keyframe, or the stored span where the keyframe asks for it.
std::vector<TimelineAnimation> cameraAnimationEntries(const KeyframeList& keyframes);
// The effective span of each animation of a device's units, in order.
std::vector<TimelineAnimation> transformAnimationSpans(const TransformUnitList& units,
                                                       const std::vector<TimelineAnimation>& animations,
                                                       const std::vector<TimelineAnimatableProperty>& properties);
// A time moved past every span that holds it (start inclusive, end exclusive).
double timeOutsideAnimations(const std::vector<TimelineAnimation>& spans, double time);
// For each wanted keyframe, the position of the keyframe with its id in the list; unmatched ones
// are left out.
std::vector<PositionedTimelineKeyframe<Keyframe>> positionedEntries(const KeyframeList& keyframes,
                                                                    const KeyframeList& wanted);

// Whether a list's timings differ from the expected set: duplicate properties on one entry, or a
// channel that changes across a span without a timing.
bool keyframesNeedPropertyTimingMigration(const std::vector<TimelineAnimation>& spans,
                                          const std::vector<TimelineAnimatableProperty>& properties,
                                          const KeyframeList& keyframes);
bool transformUnitsNeedPropertyTimingMigration(const std::vector<TimelineAnimation>& spans,
                                               const std::vector<TimelineAnimatableProperty>& properties,
                                               const TransformUnitList& units);
// Normalises every entry's timings and gives each animation's start entry a timing for every
// channel that changes and has none.
KeyframeList rebuildCameraPropertyTimings(const std::vector<TimelineAnimation>& animations,
                                          const std::vector<TimelineAnimatableProperty>& properties,
                                          const KeyframeList& keyframes);
TransformUnitList rebuildTransformPropertyTimings(const std::vector<TimelineAnimation>& animations,
                                                  const std::vector<TimelineAnimatableProperty>& properties,
                                                  const TransformUnitList& units);
// Keyframes of documents written before versions were recorded: back-to-back moves get a zero-length
// boundary between them; a single keyframe gets a closing boundary.
KeyframeList convertLegacyKeyframes(const KeyframeList& keyframes);

// Lengthens the last entry so that the list reaches the total duration.
void padToTotalDuration(const KeyframeList& keyframes, std::optional<double> totalDuration);
void padToTotalDuration(const TransformUnitList& units, std::optional<double> totalDuration);
// Makes the holds on both sides of the span (start, end) take the animation's end poses.
void syncHoldPoses(const KeyframeList& keyframes, double start, double end);
void syncHoldPoses(const TransformUnitList& units, double start, double end);

// Moves the ends of the animation span (start, end) by the translations, taking the time from the
// holds beside it; clamped so that no duration becomes negative. None when nothing changed.
std::optional<KeyframeList> retimeCameraAnimation(std::optional<double> startTranslation,
                                                  std::optional<double> endTranslation, KeyframeList keyframes,
                                                  std::optional<double> totalDuration, double start, double end);
std::optional<TransformUnitList> retimeTransformAnimation(std::optional<double> startTranslation,
                                                          std::optional<double> endTranslation, TransformUnitList units,
                                                          std::optional<double> totalDuration, double start, double end);

// What a property bar on the timeline stands for: the timing `id`, its property and the start of
// the animation that owns it.
struct TimelinePropertyUnitTarget {
    std::string id;
    std::string propertyID;
    TimelineAnimation parentAnimation;
};
// Moves one property timing's ends (sliding when both translations agree) and retimes its
// animation when the timings' extent no longer matches it. None when nothing changed.
std::optional<KeyframeList> retimeCameraPropertyUnit(const TimelinePropertyUnitTarget& unit,
                                                     std::optional<double> startTranslation,
                                                     std::optional<double> endTranslation, KeyframeList keyframes,
                                                     std::optional<double> totalDuration);
std::optional<TransformUnitList> retimeTransformPropertyUnit(const TimelinePropertyUnitTarget& unit,
                                                             std::optional<double> startTranslation,
                                                             std::optional<double> endTranslation,
                                                             TransformUnitList units,
                                                             std::optional<double> totalDuration);

// The result of inserting: the new list and the index range of the inserted entries (last is
// first - 1 when nothing was inserted).
template <class Entry>
struct TimelineInsertion {
    std::vector<std::shared_ptr<Entry>> entries;
    size_t firstIndex = 0;
    ptrdiff_t lastIndex = -1;
};
// Given (before entry or null, end entry, following entry or null), the entries to insert.
template <class Entry>
using TimelineInsertionContent = std::function<std::vector<std::shared_ptr<Entry>>(
    const std::shared_ptr<Entry>& before, const std::shared_ptr<Entry>& end, const std::shared_ptr<Entry>& following)>;

// The shared insertion: tidies the list, moves the time out of any animation, splits the hold it
// lands in (taking `length` seconds from it), inserts the content and shifts the property timings
// of every entry that moved. `emptyFallback` is called only for an empty list.
TimelineInsertion<Keyframe> insertCameraEntries(const KeyframeList& keyframes, double time, double length,
                                                const TimelineInsertionContent<Keyframe>& content,
                                                const std::function<KeyframeRef()>& emptyFallback);
TimelineInsertion<DeviceTransformAnimationUnit> insertTransformEntries(
    const TransformUnitList& units, double time, double length,
    const TimelineInsertionContent<DeviceTransformAnimationUnit>& content,
    const std::function<DeviceTransformAnimationUnitRef()>& emptyFallback);

// A new 0.3 s animation without movement at the time.
TimelineInsertion<Keyframe> insertCameraAnimation(const KeyframeList& keyframes, double time,
                                                  const std::function<KeyframeRef()>& emptyFallback);
TimelineInsertion<DeviceTransformAnimationUnit> insertTransformAnimation(
    const TransformUnitList& units, double time, const std::function<DeviceTransformAnimationUnitRef()>& emptyFallback);
// A keyframes preset at the time; its last pose becomes the pose of the hold after it. The preset
// keyframes themselves are inserted, so pass copies.
TimelineInsertion<Keyframe> insertCameraPreset(const KeyframeList& keyframes, const KeyframeList& preset, double time,
                                               const std::function<KeyframeRef()>& emptyFallback);
// A device move to `target` over `duration` with `easing`, followed by a hold of `holdDuration`.
TimelineInsertion<DeviceTransformAnimationUnit> insertTransformMove(const TransformUnitList& units,
                                                                    const DeviceTransformAnimationUnit& current,
                                                                    const DeviceTransformAnimationUnit& target,
                                                                    double duration, const EasingRef& easing,
                                                                    double holdDuration, double time);
// A copied device movement (its start and end units) pasted at the time.
TimelineInsertion<DeviceTransformAnimationUnit> pasteTransformAnimation(const TransformUnitList& units,
                                                                        const DeviceTransformAnimationUnit& copiedStart,
                                                                        const DeviceTransformAnimationUnit& copiedEnd,
                                                                        double time, double length);

}  // namespace pivora
