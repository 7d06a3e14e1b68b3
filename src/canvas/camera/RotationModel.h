// RotationModel: turns the canvas camera's rig in fixed steps about its x, y and z axes, for the
// rotation widget's buttons and the window's keyboard rotate commands (when no device is selected).
// Each step is animated over 0.1 s and bracketed by the canvas's camera edit (its delegate), so the
// camera keyframes follow. One per document window, kept in the hub's `rotationModel`; it holds the
// rig node and its delegate weakly. Main thread only.
#pragma once

#include "platform/foundation/Published.h"

#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <string>

namespace pivora {

class Node;

// Which way a step turns: the widget's buttons (centre, upper, lower, left and right dots, the two
// arrows) and the keyboard's directions. The last two cases have no button and turn nothing.
enum class RotationType { middle, top, leading, bottom, trailing, topTrailing, topLeading, bottomTrailing, bottomLeading };

// The direction a keyboard rotate command names ("x.up", "x.down", "y.up", "y.down", "z.up",
// "z.down", first match wins); none without one.
std::optional<RotationType> rotationTypeForCommand(const std::string& identifier);

class RotationModelDelegate {
public:
    virtual ~RotationModelDelegate() = default;
    virtual void beginCameraWidgetEdit() = 0;
    virtual void commitCameraWidgetEdit() = 0;
};

class RotationModel final : public ObservableObject {
public:
    explicit RotationModel(std::weak_ptr<Node> rotationNode) : rotationNode(std::move(rotationNode)) {}

    std::weak_ptr<Node> rotationNode;
    double multiplier = 0.2;
    std::weak_ptr<RotationModelDelegate> delegate;

    // One step: 22.5°, or 4.5° when fine; the centre resets all three angles to 0.
    void rotate(RotationType type, bool fine);
    // The rig's angles after one step of size value (0.5 coarse, 0.1 fine); zero without a node.
    glm::dvec3 rotatedEulerAngles(RotationType type, double value) const;
};

}  // namespace pivora
