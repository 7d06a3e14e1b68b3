// The plain values the transform gizmo's overlay, its geometry, its hit test and its drags share:
// the gizmo's axes and modes, the identity of every grabbable handle, the sampled rings and arrows,
// the snapshot the overlay draws, and the drag feedback (snap guides, the rotation dial, surface
// contact, alignment and spacing indicators) shown while a drag runs.
//
// All points here are overlay points: canvas view points with the origin at the top left and y
// growing downwards, the coordinates the canvas view and its pointer events use. Values only; no
// scene object is referenced, so the overlay view never reads the scene.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pivora {

enum class TransformGizmoAxis { x, y, z };
enum class TransformGizmoTransformType { translate, rotate, scale };

// A corner of a prop's box: bit 4 selects the high x side, bit 2 the high y side, bit 1 the high z.
enum class TransformGizmoPropCorner {
    lowLowLow = 0, lowLowHigh, lowHighLow, lowHighHigh, highLowLow, highLowHigh, highHighLow, highHighHigh
};

// An edge of a prop's box: two corners whose raw values differ in one bit, first < second.
struct TransformGizmoPropEdge {
    TransformGizmoPropCorner first = TransformGizmoPropCorner::lowLowLow;
    TransformGizmoPropCorner second = TransformGizmoPropCorner::highLowLow;
    int identifier() const { return int(first) * 8 + int(second); }
    friend bool operator==(const TransformGizmoPropEdge&, const TransformGizmoPropEdge&) = default;
};

// The identity of a grabbable overlay element: a move arrow (axis, translate), a rotation ring (axis,
// rotate), the lid ring (axis, rotate, lid), the move centre (no axis, translate), a prop corner
// (scale, corner) or a prop edge (axis, scale, edge).
struct TransformGizmoOverlayHandleID {
    std::optional<TransformGizmoAxis> axis;
    TransformGizmoTransformType kind = TransformGizmoTransformType::translate;
    bool isLid = false;
    std::optional<TransformGizmoPropCorner> propCorner;
    std::optional<TransformGizmoPropEdge> propEdge;
    friend bool operator==(const TransformGizmoOverlayHandleID&, const TransformGizmoOverlayHandleID&) = default;
};

struct TransformGizmoOverlaySample {
    glm::dvec2 point{0};
    bool isFrontFacing = true;  // no farther from the camera than the gizmo centre
    friend bool operator==(const TransformGizmoOverlaySample&, const TransformGizmoOverlaySample&) = default;
};

// 97 samples evenly spaced in phase, the last repeating the first.
struct TransformGizmoOverlayRing {
    TransformGizmoAxis axis = TransformGizmoAxis::x;
    std::vector<TransformGizmoOverlaySample> samples;
    bool isLid = false;
    TransformGizmoOverlayHandleID handle() const {
        return {axis, TransformGizmoTransformType::rotate, isLid, std::nullopt, std::nullopt};
    }
    friend bool operator==(const TransformGizmoOverlayRing&, const TransformGizmoOverlayRing&) = default;
};

struct TransformGizmoOverlayArrow {
    TransformGizmoAxis axis = TransformGizmoAxis::x;
    glm::dvec2 start{0};  // the projected gizmo centre
    glm::dvec2 end{0};
    friend bool operator==(const TransformGizmoOverlayArrow&, const TransformGizmoOverlayArrow&) = default;
};

// The handle at the middle of a box edge, which stretches the box along `axis`. `dimensionRay`
// runs in the world from the box's middle plane across `axis` to the face the edge lies on;
// `dimension` is the box's full size along `axis` in its own units.
struct TransformGizmoPropMidpoint {
    TransformGizmoPropEdge id;
    TransformGizmoAxis axis = TransformGizmoAxis::x;
    glm::dvec2 point{0};
    glm::dvec3 world{0};
    glm::dvec3 dimensionRay{0};
    float depth = 0;
    double dimension = 0;
    friend bool operator==(const TransformGizmoPropMidpoint&, const TransformGizmoPropMidpoint&) = default;
};

// A prop's projected box: its outline, the corner handles that scale it uniformly and (on a box)
// the edge handles that stretch it, nearest first, with handles that would sit on top of each
// other or too near the prop's origin left out.
struct TransformGizmoPropBounds {
    struct Corner {
        TransformGizmoPropCorner id = TransformGizmoPropCorner::lowLowLow;
        glm::dvec2 point{0};
        glm::dvec3 world{0};
        float depth = 0;
        friend bool operator==(const Corner&, const Corner&) = default;
    };
    std::string objectName;
    double scale = 1;
    std::vector<Corner> corners;
    std::vector<std::vector<glm::dvec2>> edges;
    std::vector<TransformGizmoPropMidpoint> midpoints;  // always empty for a floor
    friend bool operator==(const TransformGizmoPropBounds&, const TransformGizmoPropBounds&) = default;
};

// What the overlay draws and the gizmo hit-tests.
struct TransformGizmoOverlaySnapshot {
    bool isVisible = false;
    std::vector<TransformGizmoOverlayRing> rings;  // gizmo rings (x, y, z) then lid rings
    std::vector<TransformGizmoOverlayArrow> arrows;
    std::optional<glm::dvec2> screenMoveCenter;
    std::optional<TransformGizmoPropBounds> propBounds;
    std::optional<std::vector<glm::dvec2>> overlaySelectionFrame;  // exactly 4 points when present
    static const TransformGizmoOverlaySnapshot& hidden();
    friend bool operator==(const TransformGizmoOverlaySnapshot&, const TransformGizmoOverlaySnapshot&) = default;
};

// ---- drag feedback ----------------------------------------------------------------------------

// An angle a ring drag can capture: another device's angle about the drag axis, or a multiple of 45.
struct TransformGizmoRotationCapture {
    struct Peer {
        std::string deviceID;
        std::optional<glm::dvec2> origin;  // where that device projects; none off the depth range
        friend bool operator==(const Peer&, const Peer&) = default;
    };
    struct Increment {
        friend bool operator==(const Increment&, const Increment&) = default;
    };
    double degrees = 0;  // on the gesture's unwrapped scale
    std::variant<Peer, Increment> source = Increment{};
    bool isPeer() const { return std::holds_alternative<Peer>(source); }
    friend bool operator==(const TransformGizmoRotationCapture&, const TransformGizmoRotationCapture&) = default;
};

// The dial of a ring drag. The projected ring is the ellipse center + basisX·cos φ + basisY·sin φ;
// the dial point of an angle a lies at φ = a · direction · π/180 + zeroPhase.
struct TransformGizmoRotationIndicator {
    TransformGizmoOverlayRing ring;
    glm::dvec2 center{0};
    glm::dvec2 basisX{0};
    glm::dvec2 basisY{0};
    double zeroPhase = 0;
    glm::dvec2 labelAnchor{0};
    double startDegrees = 0;
    double direction = 1;
    std::optional<std::pair<double, double>> limits;
    bool usesDarkStroke = true;
    double degrees = 0;
    std::vector<TransformGizmoRotationCapture> peers;
    std::optional<TransformGizmoRotationCapture> capture;

    glm::dvec2 dialPoint(double angle) const;
    // The swept arc from startDegrees to degrees (the sweep taken modulo 360), at most 96 segments a turn.
    std::vector<glm::dvec2> arcPoints() const;
    // 45-degree ticks (within the limits when there are some), less those a peer lies within 3° of.
    std::vector<double> tickDegrees() const;
    // The peers' angles in [0, 360), each once.
    std::vector<double> peerDegrees() const;
    bool isIncrementCaptured(double tick) const;
    std::optional<double> ringPhase(glm::dvec2 point) const;
    // The unit tangent of a nearly edge-on ring near the point; none for an open ring.
    std::optional<glm::dvec2> edgeOnDirection(glm::dvec2 point) const;
    friend bool operator==(const TransformGizmoRotationIndicator&, const TransformGizmoRotationIndicator&) = default;
};

// The ring phase of a point on loose values (before an indicator exists).
std::optional<double> transformGizmoRingPhase(const std::vector<TransformGizmoOverlaySample>& samples, glm::dvec2 point,
                                              glm::dvec2 center, glm::dvec2 basisX, glm::dvec2 basisY);

struct TransformGizmoSurfaceContact {
    std::vector<glm::dvec2> outline;
    glm::dvec2 contact{0};
    friend bool operator==(const TransformGizmoSurfaceContact&, const TransformGizmoSurfaceContact&) = default;
};

// Position along one axis, or the bottom height.
struct TransformGizmoDeviceAlignmentKind {
    std::optional<TransformGizmoAxis> position;  // none: bottom
    bool isBottom() const { return !position; }
    friend bool operator==(const TransformGizmoDeviceAlignmentKind&, const TransformGizmoDeviceAlignmentKind&) = default;
};

struct TransformGizmoDeviceAlignmentIndicator {
    TransformGizmoDeviceAlignmentKind kind;
    std::vector<glm::dvec2> plane;  // 4 points, or empty when a corner does not project
    std::vector<std::vector<glm::dvec2>> grid;
    glm::dvec2 movingAnchor{0};
    glm::dvec2 stationaryAnchor{0};
    std::vector<std::vector<glm::dvec2>> marks;
    friend bool operator==(const TransformGizmoDeviceAlignmentIndicator&,
                           const TransformGizmoDeviceAlignmentIndicator&) = default;
};

struct TransformGizmoSpacingIndicator {
    glm::dvec2 start{0};
    glm::dvec2 end{0};
    bool matched = false;
    friend bool operator==(const TransformGizmoSpacingIndicator&, const TransformGizmoSpacingIndicator&) = default;
};

// What a running drag shows over the canvas. Guides are fractions of the canvas width and height
// measured from its left and top edges. Equality is field by field (a NaN guide never compares equal).
struct TransformGizmoDragFeedback {
    std::optional<double> verticalGuide;
    std::optional<double> horizontalGuide;
    std::optional<TransformGizmoRotationIndicator> rotation;
    std::optional<TransformGizmoSurfaceContact> surface;
    std::vector<TransformGizmoSpacingIndicator> spacing;
    std::vector<TransformGizmoDeviceAlignmentIndicator> deviceAlignments;
    static const TransformGizmoDragFeedback& empty();
    friend bool operator==(const TransformGizmoDragFeedback&, const TransformGizmoDragFeedback&) = default;
};

// The canvas background's luminance over white and whether it counts as bright (above 0.55); the
// dial draws dark strokes on bright backgrounds.
double colorLuminanceOverWhite(double r, double g, double b, double a);

}  // namespace pivora
