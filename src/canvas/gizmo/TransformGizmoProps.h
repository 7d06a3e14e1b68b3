// The gizmo on a prop (a floor or a box): the projected outline and corner handles, and the
// pointer-to-scale mapping of a corner drag, which keeps the grabbed corner under the pointer along
// its on-screen line from the prop's origin, also under a perspective camera. Pure; main thread.
#pragma once

#include "canvas/gizmo/TransformGizmoSnapping.h"
#include "canvas/gizmo/TransformGizmoValues.h"

#include <glm/vec4.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace pivora {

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

}  // namespace pivora
