#include "scene/assembly/SceneNodeGroups.h"

#include <algorithm>
#include <cctype>

#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"

#include <glm/gtc/matrix_inverse.hpp>

namespace pivora {

namespace N = SceneNodeNames;

bool nodeNameStartsWith(const Node& node, const std::string& prefix) {
    return !node.name().empty() && node.name().compare(0, prefix.size(), prefix) == 0;
}

namespace {

std::shared_ptr<Node> directChildNamed(const Node& node, const std::string& name) {
    for (const auto& child : node.childNodes())
        if (child->name() == name) return child;
    return nullptr;
}

// Sets a node's local transform so that it lands at `world` under its (new) parent.
void placeAtWorld(Node& node, const glm::mat4& world) {
    const auto parent = node.parent();
    node.setTransform(parent ? glm::inverse(parent->worldTransform()) * world : world);
}

}  // namespace

std::shared_ptr<Node> propsNode(const Scene& scene) {
    if (auto deviceScene = scene.rootNode()->childNode(N::deviceScene, true))
        if (auto props = directChildNamed(*deviceScene, N::props)) return props;
    return directChildNamed(*scene.rootNode(), N::props);
}

std::shared_ptr<Node> ensurePropsNode(const Scene& scene) {
    if (auto props = propsNode(scene)) return props;
    auto props = Node::make(N::props);
    auto deviceScene = scene.rootNode()->childNode(N::deviceScene, true);
    (deviceScene ? deviceScene : scene.rootNode())->addChildNode(props);
    return props;
}

std::vector<std::shared_ptr<Node>> gatherAuxNodesIntoProps(const Scene& scene) {
    const auto props = ensurePropsNode(scene);
    std::vector<std::shared_ptr<Node>> collected;
    // Depth first, children in order; an aux node's own children are not visited, and the props
    // group (any node named "Props") is not entered.
    std::vector<std::shared_ptr<Node>> stack(scene.rootNode()->childNodes().rbegin(),
                                             scene.rootNode()->childNodes().rend());
    while (!stack.empty()) {
        auto node = stack.back();
        stack.pop_back();
        if (node == props || node->name() == N::props) continue;
        if (nodeNameStartsWith(*node, N::auxPrefix)) {
            collected.push_back(node);
            continue;
        }
        stack.insert(stack.end(), node->childNodes().rbegin(), node->childNodes().rend());
    }
    for (const auto& node : collected) {
        const glm::mat4 world = node->worldTransform();
        node->removeFromParentNode();
        props->addChildNode(node);
        placeAtWorld(*node, world);
    }
    return collected;
}

void copyProps(const Scene& target, const Scene& source) {
    gatherAuxNodesIntoProps(source);
    const auto sourceProps = propsNode(source);
    if (!sourceProps || sourceProps->childNodes().empty()) return;
    const auto targetProps = ensurePropsNode(target);
    while (!targetProps->childNodes().empty()) targetProps->childNodes().back()->removeFromParentNode();
    for (const auto& child : sourceProps->childNodes()) {
        auto clone = child->clone();
        const glm::mat4 world = child->worldTransform();
        targetProps->addChildNode(clone);
        placeAtWorld(*clone, world);
    }
}

std::vector<std::shared_ptr<Node>> deviceCandidateNodes(const Node& node) {
    std::vector<std::shared_ptr<Node>> result;
    for (const auto& child : node.childNodes()) {
        if (child->childNodes().empty()) continue;
        if (child->name() == N::labels || child->name() == N::props) continue;
        if (child->childNode(N::config, true) || child->childNode(N::props, true)) continue;
        result.push_back(child);
    }
    return result;
}

void applySimpleLighting(const Scene& scene, bool simpleLighting, bool anyDeviceInClay) {
    if (auto lighting = scene.rootNode()->childNode(N::lighting, true)) lighting->setHidden(simpleLighting);
    auto camera = scene.rootNode()->childNode(N::camera, true);
    if (!camera) return;
    auto existing = directChildNamed(*camera, N::simpleLighting);
    if (!(simpleLighting && anyDeviceInClay)) {
        if (existing) existing->removeFromParentNode();
        return;
    }
    if (existing) return;
    auto light = Light::make(Light::Type::Omni);
    light->intensity = 1000;
    light->categoryBitMask = 5;
    auto node = Node::make(N::simpleLighting);
    node->setLight(light);
    camera->addChildNode(node);
}

bool sceneHasVisibleBackground(const Scene& scene) {
    const auto contents = scene.background()->contents();
    if (std::holds_alternative<std::monostate>(contents)) return false;
    if (const auto* color = std::get_if<Color>(&contents)) return color->alpha > 0;
    if (std::holds_alternative<double>(contents)) return true;
    return true;
}

std::vector<std::shared_ptr<Device>> nonPropDevices(const std::vector<std::shared_ptr<Device>>& devices) {
    std::vector<std::shared_ptr<Device>> result;
    for (const auto& device : devices)
        if (!device->metadata().propKind) result.push_back(device);
    return result;
}

bool isShadowNode(const Node& node) {
    std::string name = node.name();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name.find("shadow") != std::string::npos;
}

}  // namespace pivora
