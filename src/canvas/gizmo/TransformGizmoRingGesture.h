// TransformGizmoRingGesture: the pointer-to-degrees state of a drag on a gizmo ring (the rotation
// rings and the lid ring). It follows the pointer around the ring's projected ellipse (or along its
// tangent when the ring is seen nearly edge-on), captures the angle to other devices' angles and to
// 45-degree steps, holds it within optional limits, and keeps the dial indicator in step. A value
// owned by the drag that uses it; it never touches the scene. Overlay points throughout.
#pragma once

#include "canvas/gizmo/TransformGizmoValues.h"

#include <optional>
#include <utility>
#include <vector>

namespace pivora {

struct TransformGizmoRingGesture {
    double startDegrees = 0;
    std::optional<std::pair<double, double>> limits;
    std::vector<TransformGizmoRotationCapture> peers;
    std::optional<glm::dvec2> edgeOnDirection;
    std::optional<double> lastPointerPhase;
    std::optional<glm::dvec2> lastPointer;
    bool boundsAngularGain = false;
    double accumulatedDegrees = 0;
    std::optional<TransformGizmoRotationCapture> capture;
    std::optional<TransformGizmoRotationIndicator> indicator;  // none: the gesture turns nothing

    // A gesture on the snapshot's ring for the handle, pressed at the overlay point. Without a
    // matching ring of at least 5 samples, or without a phase at the press, it has no indicator.
    static TransformGizmoRingGesture begin(const TransformGizmoOverlaySnapshot& snapshot,
                                           const TransformGizmoOverlayHandleID& handle,
                                           std::optional<std::pair<double, double>> limits,
                                           std::vector<TransformGizmoRotationCapture> peers, glm::dvec2 pointer,
                                           double startDegrees, double direction, bool usesDarkStroke);
    // The accumulated change since the press, in degrees; none without an indicator.
    std::optional<double> track(glm::dvec2 pointer);
    // The angle to show for a change: captured, then held within the limits.
    double resolve(double delta);
    void syncIndicator(double degrees);
};

}  // namespace pivora
