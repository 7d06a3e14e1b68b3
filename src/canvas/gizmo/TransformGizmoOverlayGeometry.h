// The gizmo's overlay geometry: a 3D gizmo (a node's local axes around a centre) projected into
// overlay points as sampled rings, move arrows and the move disc, and the hit test that finds the
// handle under a point in that same geometry, so a handle is grabbed exactly where it is drawn.
//
// `GizmoViewport` is the camera the geometry projects through: the canvas's point of view at the
// view's scene time, over the view's bounds (points, origin top left, y down). Pure functions of
// their inputs; main thread.
#pragma once

#include "canvas/gizmo/TransformGizmoValues.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pivora {

class Node;

struct GizmoViewport {
    std::shared_ptr<Node> pointOfView;  // a node with a camera
    double width = 0, height = 0;
    double sceneTime = 0;

    // The overlay point and the normalised depth (0 near, 1 far) of a world point; none outside
    // the depth range or when not finite.
    std::optional<std::pair<glm::dvec2, float>> project(const glm::vec3& world) const;
    // The projection without the depth-range test (depth may lie outside 0…1).
    std::optional<glm::vec3> projectRaw(const glm::vec3& world) const;
    std::optional<glm::vec3> unproject(const glm::vec3& viewPoint) const;
    // The point of view's displayed world transform; none without one.
    std::optional<glm::mat4> pointOfViewWorld() const;
    std::optional<glm::vec3> pointOfViewPosition() const;
    // World units per point at a world position times the gizmo's on-screen size (68.15 points for
    // views whose smaller side is 320 points or less, growing to 97.78 from 900 points).
    std::optional<float> constantScreenScale(const glm::vec3& world) const;
    static double gizmoScreenSize(double smallerSide);
};

// The two world unit vectors spanning the ring of an axis on a node (the plane the node's rotation
// about that Euler axis sweeps, following the scene graph's Euler order).
std::pair<glm::vec3, glm::vec3> ringPlaneBasis(TransformGizmoAxis axis, const Node& node);

// Rings (97 samples each, scaled together so the widest reaches `radius` points), arrows (one per
// axis, dropped below 6 points) and the move centre of a gizmo on `node` centred at `center`.
// The hidden snapshot when the centre or fewer than three axes project, or the centre lies more
// than 128 points outside the view. A lid overlay has no arrows and no move centre.
TransformGizmoOverlaySnapshot makeAxisOverlay(const Node& node, const std::vector<TransformGizmoAxis>& axes, bool isLid,
                                              const GizmoViewport& viewport, const glm::vec3& center, double radius);

// Moves a lid ring straight away from the move disc until its centre is 152.8 points from it.
TransformGizmoOverlaySnapshot placeLidRing(const TransformGizmoOverlaySnapshot& lid,
                                           const std::optional<glm::dvec2>& moveCenter);

// The handle under an overlay point: a prop corner, then a prop edge within 4 points, the move disc
// within 13 points, the nearer prop handle within 10 (a corner on a tie), then arrows and rings
// (within 15/14 points for hover, 20/18 for a press; a ring costs 2 points more than an arrow).
std::optional<TransformGizmoOverlayHandleID> overlayHandle(const TransformGizmoOverlaySnapshot& snapshot, bool forPress,
                                                           glm::dvec2 point);

double distanceToSegment(glm::dvec2 p, glm::dvec2 a, glm::dvec2 b);

}  // namespace pivora
