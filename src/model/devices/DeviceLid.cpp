#include "model/devices/DeviceLid.h"

#include "model/devices/DeviceModel.h"
#include "platform/scenegraph/Node.h"

#include <cmath>

namespace pivora {

std::shared_ptr<Node> nodeAtPath(const std::vector<std::string>& path, const std::shared_ptr<Node>& root) {
    if (path.empty() || !root) return nullptr;
    std::shared_ptr<Node> current = root;
    for (const auto& name : path) {
        std::shared_ptr<Node> match;
        int count = 0;
        for (const auto& child : current->childNodes())
            if (child->name() == name) {
                match = child;
                ++count;
            }
        if (count != 1) return nullptr;
        current = match;
    }
    return current;
}

std::shared_ptr<Node> authoredDeviceRoot(const std::shared_ptr<Node>& deviceNode) {
    if (!deviceNode) return nullptr;
    std::shared_ptr<Node> found;
    int count = 0;
    deviceNode->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
        if (node->name() == "Device") {
            found = node;
            ++count;
        }
        return count < 2;
    });
    return count == 1 ? found : nullptr;
}

std::optional<std::vector<ResolvedLidJoint>> resolveLidJoints(const DeviceMetadata& metadata,
                                                              const std::shared_ptr<Node>& deviceNode,
                                                              const std::shared_ptr<Node>& hingeNode) {
    std::vector<ResolvedLidJoint> resolved;
    if (!metadata.lidConfig || !metadata.lidConfig->joints || metadata.lidConfig->joints->empty()) return resolved;
    const auto root = authoredDeviceRoot(deviceNode);
    if (!root) return std::nullopt;
    for (const auto& binding : *metadata.lidConfig->joints) {
        if (binding.nodePath.empty() || !std::isfinite(binding.multiplier) || !std::isfinite(binding.offset))
            return std::nullopt;
        auto node = nodeAtPath(binding.nodePath, root);
        if (!node || (hingeNode && node == hingeNode)) return std::nullopt;
        for (const auto& earlier : resolved)
            if (earlier.node == node) return std::nullopt;
        resolved.push_back({binding, node});
    }
    return resolved;
}

void setEulerComponent(Node& node, LidJointBinding::Axis axis, double angle) {
    glm::vec3 euler = node.eulerAngles();
    euler[static_cast<int>(axis)] = static_cast<float>(angle);
    node.setEulerAngles(euler);
}

void applyLidRotation(double angle, const DeviceMetadata& metadata, const std::shared_ptr<Node>& deviceNode,
                      const DeviceModel* model) {
    if (!std::isfinite(angle) || !model || !model->nodes || !model->nodes->hinge) return;
    const auto& hinge = model->nodes->hinge;
    const auto joints = resolveLidJoints(metadata, deviceNode, hinge);
    if (!joints) return;
    setEulerComponent(*hinge, LidJointBinding::Axis::x, angle);
    for (const auto& joint : *joints)
        setEulerComponent(*joint.node, joint.binding.axis, joint.binding.multiplier * angle + joint.binding.offset);
}

std::optional<RotatableLidSettings> lidSettings(const DeviceMetadata& metadata, const std::shared_ptr<Node>& deviceNode,
                                                const DeviceModel* model) {
    if (!model || !model->nodes || !model->nodes->hinge) return std::nullopt;
    if (!resolveLidJoints(metadata, deviceNode, model->nodes->hinge)) return std::nullopt;
    return metadata.lidConfig;
}

}  // namespace pivora
