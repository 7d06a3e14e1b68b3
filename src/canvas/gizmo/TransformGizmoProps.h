// The gizmo on a prop (a floor or a box): the projected outline, corner handles and (on a box) edge
// handles, and the pointer-to-value mapping of a corner or edge drag, which keeps the grabbed
// handle under the pointer along its on-screen line from the drag's fixed point, also under a
// perspective camera. Pure; main thread.
#pragma once

#include "canvas/gizmo/TransformGizmoSnapping.h"
#include "canvas/gizmo/TransformGizmoValues.h"
#include "scene/props/SceneProps.h"

#include <glm/vec4.hpp>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pivora {

class BoxGeometry;
class Device;
class Node;
struct GizmoViewport;

// The outline and kept corners of the prop whose transform node is `target`; none when it is no
// prop or nothing projects. `modelTransform` reads the target's set transform (during a scale drag)
// instead of its animated one.
std::optional<TransformGizmoPropBounds> transformGizmoPropBounds(const std::vector<std::shared_ptr<Device>>& devices,
                                                                 const std::shared_ptr<Node>& target,
                                                                 const GizmoViewport& viewport, bool modelTransform);

struct TransformGizmoPropProjectedDrag {
    double startValue = 1;
    SnapProjection projection;
    glm::vec4 origin{0};  // camera space, the fixed point
    glm::vec4 ray{0};     // camera space, from the fixed point to the grabbed handle
    glm::dvec2 projectedOrigin{0};
    glm::dvec2 projectedCorner{0};
    glm::dvec2 pointerOffset{0};

    // The value for a pointer: the start value times how far along the handle's line the pointer
    // is, never below 0.01 (or the start value when that is smaller); none when the pointer gives
    // no usable value or the handle would leave the camera's depth range.
    std::optional<double> value(glm::dvec2 pointer) const;
};

struct TransformGizmoPropScaleDrag {
    glm::dvec3 startScale{1};
    TransformGizmoPropProjectedDrag projected;
    // A drag of a kept corner of the bounds, pressed at the pointer; none when the corner is not
    // kept, the scale is not positive or the corner is within 6 points of the prop's origin.
    static std::optional<TransformGizmoPropScaleDrag> begin(const TransformGizmoPropBounds& bounds,
                                                            TransformGizmoPropCorner corner, const Node& target,
                                                            const GizmoViewport& viewport, glm::dvec2 pointer);
};

// A stretch of a box along one axis through the handle at an edge's middle. The box stays centred
// on its node: the fixed point lies on the box's middle plane across the axis, and the value is the
// box's size along the axis. Only the box geometry changes while it runs.
struct TransformGizmoPropStretchDrag {
    TransformGizmoPropEdge edge;
    TransformGizmoAxis axis = TransformGizmoAxis::x;
    std::shared_ptr<Device> device;
    std::shared_ptr<BoxGeometry> box;
    SceneBoxDimensions start;
    TransformGizmoPropProjectedDrag projected;
    bool didPreviewChange = false;

    // The drag of a kept edge handle pressed at the pointer; none when the box's size along the
    // axis is not positive, or the handle lies within 6 points of its fixed point on screen.
    static std::optional<TransformGizmoPropProjectedDrag> projectedDrag(const TransformGizmoPropMidpoint& midpoint,
                                                                        const SnapProjection& projection,
                                                                        glm::dvec2 pointer);
    // `start` with its component along `axis` replaced.
    SceneBoxDimensions sizeFor(double value) const;
};

// The running prop drag: a corner's uniform scale or an edge's stretch.
using TransformGizmoPropResizeDrag = std::variant<TransformGizmoPropScaleDrag, TransformGizmoPropStretchDrag>;

}  // namespace pivora
