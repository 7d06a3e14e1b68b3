// The two drags of the sidebar's placement diagrams, in diagram points (origin top left, y down):
//
// - DesktopWindowPlacementDrag moves a placement (offsets are fractions of the diagram, offsetY
//   growing upwards) by the pointer's translation, snapping each axis to the nearest target within 8
//   points and holding a snap until the pointer is 12 points away; with Shift the move locks to the
//   axis of the larger travel once it reaches 2 points, and pressing or releasing Shift re-anchors so
//   the item does not jump.
// - SidebarDiagramAngleDrag turns an angle by the pointer's travel around a centre, ignoring a
//   pointer within 4 points of it; with Shift the result snaps to multiples of 15°.
#pragma once

#include "model/screens/ScreenVideoPresentation.h"

#include <optional>
#include <vector>

namespace pivora {

struct DesktopWindowPlacementDrag {
    struct SnapTarget {
        double offset = 0;           // the placement offset snapped to
        double displayFraction = 0;  // where the guide is drawn, as a fraction of the diagram extent
        friend bool operator==(const SnapTarget&, const SnapTarget&) = default;
    };
    enum class Axis { horizontal, vertical };

    double movementSensitivity = 1;
    double diagramWidth = 0, diagramHeight = 0;
    std::vector<SnapTarget> horizontalTargets, verticalTargets;
    ContentWindowPlacement anchor;
    double anchorTranslationX = 0, anchorTranslationY = 0;
    double lastTranslationX = 0, lastTranslationY = 0;
    bool shiftIsDown = false;
    std::optional<Axis> axis;
    ContentWindowPlacement placement;
    std::optional<SnapTarget> horizontalSnap, verticalSnap;

    // The pointer has moved by (dx, dy) points since the drag started.
    void update(bool shift, double dx, double dy);
};

struct SidebarDiagramAngleDrag {
    double centerX = 0, centerY = 0;
    double previousPointerAngle = 0;  // radians
    double accumulatedDegrees = 0;
    double degrees = 0;  // the result, in [0, 360)

    void update(bool shift, double x, double y);
};

}  // namespace pivora
