// Rolling the seam between two touching camera moves: one move grows by what the other loses while
// the first's start and the second's end stay put. Speed sections are fractions of their move, so
// they stretch with it. Also the placement of one-click fast and slow sections.
//
// Pure functions of the camera keyframe list, like the retime commits (CameraRetimeEditing.h):
// the commit returns new copies or nothing ("Roll Camera Boundary").
#pragma once

#include "timeline/camera/CameraRetimeEditing.h"

#include <array>

namespace pivora {

struct CameraRollDraft;

// A seam that can be rolled. Identified by its right span.
struct CameraRollBoundary {
    TimelineAnimation left;
    TimelineAnimation right;
    std::optional<CameraRetimeSection> leftSection;
    std::optional<CameraRetimeSection> rightSection;

    const TimelineAnimation& id() const { return right; }
    // Where the seam may lie: each move keeps 0.0002 s (or its own length when already shorter).
    TimeRange limits() const;
    // The time clamped into the limits; none for a time that is not finite.
    std::optional<CameraRollDraft> draft(double time) const;
    friend bool operator==(const CameraRollBoundary&, const CameraRollBoundary&) = default;
};

struct CameraRollDraft {
    CameraRollBoundary boundary;
    double time = 0;
    friend bool operator==(const CameraRollDraft&, const CameraRollDraft&) = default;
};

// The start keyframe of the move with exactly this span when its keyframe lies on the span to
// 1e-9 s and its property timings stay inside it; none otherwise.
std::optional<size_t> cameraRollMoveIndex(const KeyframeList& keyframes, double start, double end);
// Every seam where a move ends exactly as the next begins, with only zero-length, non-jump-cut
// keyframes between their start keyframes, in track order.
std::vector<CameraRollBoundary> makeCameraRollBoundaries(const KeyframeList& keyframes);
// Copies of the keyframes with the seam at the draft's time; none when the time is outside the
// limits or the seam is gone from these keyframes.
std::optional<KeyframeList> applyCameraRollDraft(const CameraRollDraft& draft, const KeyframeList& keyframes);

// The two one-click sections: a middle third around the playhead plays at double or half speed.
enum class TimelineSpeedSection { fast, slow };
inline constexpr std::array<TimelineSpeedSection, 2> allTimelineSpeedSections{TimelineSpeedSection::fast,
                                                                             TimelineSpeedSection::slow};
// 0.5 for fast, 2 for slow: the factor on the piece's duration.
double durationFactor(TimelineSpeedSection kind);
// The piece a third as long as the item, centred on the playhead and kept 0.0002 s clear of both
// ends; none when the item or the piece would be too short.
std::optional<TimeRange> proposedBounds(TimelineSpeedSection kind, double start, double end, double time);

// The camera variant: the move is split at the piece's ends and the middle piece plays faster or
// slower; later keyframes and property timings move by what the move gained or lost. Returns the
// new list and the middle piece's span; none when the move cannot be split there.
struct CameraSpeedSectionResult {
    KeyframeList keyframes;
    TimelineAnimation middle;
};
std::optional<CameraSpeedSectionResult> addCameraSpeedSection(TimelineSpeedSection kind, const KeyframeList& keyframes,
                                                              const TimelineAnimation& span, double time);

}  // namespace pivora
