// Retiming camera moves on the timeline: the drafts that dragging a speed section or a move's
// edges produces, the per-move retime information the camera track draws, and the commit that
// rewrites the camera keyframes so the edited move gets its new span and section while every other
// move keeps its place.
//
// Everything here is a pure function of a keyframe list or of numbers: commits work on deep copies
// and return a new list, or nothing when the edit is not possible; the caller stores the list and
// registers the undo step ("Retime Section").
#pragma once

#include "model/camera/CameraRetiming.h"
#include "timeline/TimelineSpans.h"
#include "timeline/TimelineTiming.h"
#include "timeline/evaluation/CameraMotionCurves.h"

#include <map>
#include <optional>
#include <vector>

namespace pivora {

// A closed range of seconds; the upper end may be infinite.
struct TimeRange {
    double lower = 0;
    double upper = 0;
    bool contains(double t) const { return lower <= t && t <= upper; }
    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

// What a running drag proposes: the move's span before the edit, its span after it and its section.
struct CameraRetimeDraft {
    TimelineAnimation original;
    TimelineAnimation span;
    CameraRetimeSection section;
    friend bool operator==(const CameraRetimeDraft&, const CameraRetimeDraft&) = default;
};

// The hit regions of a speed section on the camera track.
enum class RetimeControl { leftWall, rightWall, leftSpeedHandle, rightSpeedHandle, sectionBody };

// One drag of a section: the map as the drag began and the time the move may occupy. A draft
// depends only on the gesture and the total translation, so drag steps never accumulate.
struct CameraRetimeGesture {
    CameraRetimeMap map;
    TimeRange bounds;
    // `translation` in seconds, positive to the right; a translation that is not a number moves nothing.
    CameraRetimeDraft draft(RetimeControl control, double translation) const;
};

// The section "Retime at Playhead" adds: from the playhead halfway to the move's end, at speed 1;
// none outside the move or when it would be narrower than 0.001 of the move.
std::optional<CameraRetimeSection> proposedCameraRetimeSection(double time, const TimelineAnimation& span);

// What the camera track knows of one move for retiming.
struct CameraRetimeUnit {
    std::optional<CameraRetimeMap> map;  // the move has a section
    std::optional<TimeRange> bounds;     // the move can be retimed, within these times
    // Dragging the edges of a retimed move: the whole move, section included, stretches; none
    // without a map or bounds, or when the end would not follow the start.
    std::optional<CameraRetimeDraft> draft(std::optional<double> startDelta, std::optional<double> endDelta) const;
    friend bool operator==(const CameraRetimeUnit&, const CameraRetimeUnit&) = default;
};

// The index of the start keyframe of the move with exactly this span; none for a jump cut, a move
// widened beyond its keyframe's duration by property timings, or a move of 1e-6 s or less.
std::optional<size_t> cameraMoveIndexMatchingInterval(const KeyframeList& keyframes, double start, double end);
// From the end of the previous move to the start of the next; none when the move has no index or
// the time after it holds anything but a plain hold of its end pose.
std::optional<TimeRange> cameraRetimeBounds(const KeyframeList& keyframes, double start, double end);
// One unit per move span (the first of equal spans wins).
std::map<TimelineAnimation, CameraRetimeUnit> makeCameraRetimeUnits(const KeyframeList& keyframes);
// Rewrites copies of the keyframes so the draft's move takes its new span and section (or loses
// its section); the holds around it give or take the time. None when the draft no longer fits.
std::optional<KeyframeList> applyCameraRetimeDraft(const CameraRetimeDraft& draft, const KeyframeList& keyframes,
                                                   bool removingSection, double totalDuration);

}  // namespace pivora
