// Splitting a camera move in two at a time inside it, and giving the pieces of a split move one
// easing again. The pieces replay the same path: the pose at the cut is the move's pose there, each
// property keeps its own timing and curve, a speed section is divided between the pieces, and each
// piece remembers its split easing and which part of the source move it covers (CameraRetiming.h).
//
// Pure functions of the camera keyframe list: they return new keyframe objects or nothing, and the
// caller stores the result ("Split Camera Animation", "Apply Easing Across Clips").
#pragma once

#include "timeline/Easing.h"
#include "timeline/TimelineTiming.h"
#include "timeline/evaluation/CameraMotionCurves.h"

#include <array>
#include <optional>
#include <vector>

namespace pivora {

namespace CameraSplitMutation {

struct CurveSplit {
    double progress = 0;           // the curve's value at the cut
    std::array<double, 4> left{};  // x1, y1, x2, y2 of each piece, normalised to (0, 0)-(1, 1)
    std::array<double, 4> right{};
};
// Divides the timing curve (0, 0), (x1, y1), (x2, y2), (1, 1) where its time is x; none outside
// (0, 1) or when a piece would be flat in time or value.
std::optional<CurveSplit> splitCurve(double x, double x1, double y1, double x2, double y2);

// The keyframes with the move of exactly this span cut at `time`: copies of every keyframe plus the
// left piece's end and the right piece's start. None when the cut is not possible.
std::optional<KeyframeList> splitCameraMove(const KeyframeList& keyframes, double start, double end, double time);

}  // namespace CameraSplitMutation

// The first origin of a move about to be split: archived copies of its two keyframes, timings made
// relative to the move's start. None when the copies cannot be archived.
std::optional<CameraSplitOrigin> makeRootSplitOrigin(const Keyframe& start, const Keyframe& end, double moveStart);
// Whether a piece's property timings still sit where the split put them (to 1e-7 of the piece).
bool matchesPropertyEnvelopes(const CameraSplitOrigin& origin, const Keyframe& pieceStart, double moveStart);
// Whether the keyframe's pose lies on the curves' path at the time (to 1e-4).
bool matchesCameraPath(const Keyframe& keyframe, const CameraMotionCurves& curves, double time);

// A picked easing applied to a camera keyframe: the split easing is remembered first; the pseudo
// easing "Restore Original Split Easing" brings it back, any other easing replaces the curve of every
// property.
inline const std::string restoreOriginalSplitEasingName = "Restore Original Split Easing";
void restoreOriginalSplitEasing(Keyframe& keyframe, const EasingRef& picked);
// Whether the keyframe's easing and every property curve are exactly these.
bool allPropertiesUseEasing(const Keyframe& keyframe, const std::vector<double>& controlPoints,
                            const std::map<std::string, std::vector<double>>& propertyCurves);

// The pieces of one split move selected in order, whole and unchanged since the split.
struct SplitFamilyPlan {
    std::vector<TimelineAnimation> spans;  // sorted
    std::vector<size_t> indices;           // start keyframe of each span
    KeyframeList source;                   // the source move's two keyframes
};
std::optional<SplitFamilyPlan> makeSplitFamilyPlan(const std::vector<TimelineAnimation>& spans, const KeyframeList& keyframes);
// The selected pieces rebuilt from their source move with one easing, cut again at the same seams;
// each piece keeps its speed section. None when the selection is no whole split family.
std::optional<KeyframeList> applyEasingAcrossSplitFamily(const EasingRef& easing, const std::vector<TimelineAnimation>& spans,
                                                         const KeyframeList& keyframes);

}  // namespace pivora
