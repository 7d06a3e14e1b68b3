// The lid of a device: the node-path lookup that finds joint and display nodes, the authored device
// root those paths start from, the resolution of a model's lid joints and the turning of the lid.
// Free functions over the scene graph so that devices, renderers and tests share one set of rules.
#pragma once

#include "model/devices/DeviceMetadata.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Node;
class DeviceModel;

// Follows child names from the root, one per level; every step must match exactly one direct child.
// An empty path, a missing or an ambiguous step gives null.
std::shared_ptr<Node> nodeAtPath(const std::vector<std::string>& path, const std::shared_ptr<Node>& root);

// The only node named "Device" at or below the device node (the device node itself counts); null
// when there is none or more than one.
std::shared_ptr<Node> authoredDeviceRoot(const std::shared_ptr<Node>& deviceNode);

struct ResolvedLidJoint {
    LidJointBinding binding;
    std::shared_ptr<Node> node;
};

// The lid joints of a device: an empty list without declared joints; nullopt when any declared
// joint cannot be resolved (bad numbers, a missing or ambiguous path, the hinge itself, a node used
// twice), because turning only part of a lid would tear the model apart.
std::optional<std::vector<ResolvedLidJoint>> resolveLidJoints(const DeviceMetadata& metadata,
                                                              const std::shared_ptr<Node>& deviceNode,
                                                              const std::shared_ptr<Node>& hingeNode);

// Sets one Euler component of a node, keeping the other two.
void setEulerComponent(Node& node, LidJointBinding::Axis axis, double angle);

// Turns the hinge about x to `angle` (radians) and every joint to multiplier × angle + offset. Does
// nothing for a non-finite angle, without a model or hinge, or when the joints do not resolve.
void applyLidRotation(double angle, const DeviceMetadata& metadata, const std::shared_ptr<Node>& deviceNode,
                      const DeviceModel* model);

// The lid settings a device reports: `lidConfig` when the model has a hinge and the joints resolve.
std::optional<RotatableLidSettings> lidSettings(const DeviceMetadata& metadata, const std::shared_ptr<Node>& deviceNode,
                                                const DeviceModel* model);

}  // namespace pivora
