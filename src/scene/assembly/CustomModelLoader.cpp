#include "scene/assembly/CustomModelLoader.h"

#include <algorithm>

#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/assembly/SceneNodeGroups.h"

namespace pivora {

namespace N = SceneNodeNames;

namespace {

bool isLabelAttachment(const Node& node) { return nodeNameStartsWith(node, N::labelAttachmentPrefix); }

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::shared_ptr<Scene> CustomModelLoader::installModel(const Scene& modelScene, const std::shared_ptr<Scene>& target,
                                                       const std::set<int>& keep) {
    gatherAuxNodesIntoProps(modelScene);
    const auto devices = target->rootNode()->childNode(N::devices, true);
    if (!devices) return nullptr;
    int index = 0;
    for (const auto& candidate : deviceCandidateNodes(*modelScene.rootNode())) {
        auto clone = candidate->clone();
        std::shared_ptr<Node> installed = clone;
        const bool alreadyPrepared = clone->name() == N::customReference || !labelAttachments(*clone).empty();
        if (!alreadyPrepared) {
            const auto box = clone->boundingBox();
            if (box.max.y - box.min.y < legacyModelHeight) clone->setScale(glm::vec3(legacyModelScale));
            if (clone->childNodes().size() >= 2) {
                installed = Node::make(N::customReference);
                installed->addChildNode(clone);
            }
        }
        if (!keep.count(index)) collapseWrapperChain(installed);
        devices->addChildNode(installed);
        ++index;
    }
    copyProps(*target, modelScene);
    return target;
}

bool CustomModelLoader::isPlainWrapper(const Node& node) {
    if (node.name() != N::customReference) return false;
    if (node.geometry() || node.camera() || node.light() || node.skinner() || node.morpher()) return false;
    if (node.hasAnimations()) return false;
    if (!node.constraints().empty()) return false;
    if (node.pivot() != glm::mat4(1.0f)) return false;
    return node.opacity() == 1 && !node.isHidden();
}

std::vector<std::shared_ptr<Node>> CustomModelLoader::labelAttachments(const Node& node) {
    std::vector<std::shared_ptr<Node>> result;
    for (const auto& child : node.childNodes())
        if (isLabelAttachment(*child)) result.push_back(child);
    return result;
}

std::vector<std::shared_ptr<Node>> CustomModelLoader::labelAttachments(const std::vector<std::shared_ptr<Node>>& nodes) {
    std::vector<std::shared_ptr<Node>> result;
    for (const auto& node : nodes) {
        auto own = labelAttachments(*node);
        result.insert(result.end(), own.begin(), own.end());
    }
    return result;
}

void CustomModelLoader::collapseWrapperChain(const std::shared_ptr<Node>& top) {
    if (!top || !isPlainWrapper(*top)) return;
    std::vector<std::shared_ptr<Node>> chain{top};
    for (;;) {
        std::vector<std::shared_ptr<Node>> others;
        for (const auto& child : chain.back()->childNodes())
            if (!isLabelAttachment(*child)) others.push_back(child);
        if (others.size() != 1 || !isPlainWrapper(*others.front())) break;
        chain.push_back(others.front());
    }
    if (chain.size() < 2) return;
    const auto deepest = chain.back();
    const glm::mat4 deepestWorld = deepest->worldTransform();
    std::vector<std::shared_ptr<Node>> kept;
    for (const auto& child : deepest->childNodes())
        if (!isLabelAttachment(*child)) kept.push_back(child);
    for (const auto& attachment : labelAttachments(chain))
        if (!attachment->childNodes().empty()) kept.push_back(attachment);
    std::vector<glm::mat4> worlds;
    for (const auto& node : kept) worlds.push_back(node->worldTransform());
    while (!top->childNodes().empty()) top->childNodes().back()->removeFromParentNode();
    // The top is not in the target yet, so its world transform is its transform.
    const auto topParent = top->parent();
    top->setTransform(topParent ? glm::inverse(topParent->worldTransform()) * deepestWorld : deepestWorld);
    for (size_t i = 0; i < kept.size(); ++i) {
        kept[i]->removeFromParentNode();
        top->addChildNode(kept[i]);
        kept[i]->setWorldTransform(worlds[i]);
    }
}

std::shared_ptr<Node> CustomModelLoader::configNode(const std::shared_ptr<Node>& node) {
    if (!node) return nullptr;
    if (lowercase(node->name()) == "config") return node;
    if (auto found = node->childNode("Config", true)) return found;
    return node->childNode("config", true);
}

std::optional<OrientationConfig> CustomModelLoader::orientationConfig(const Node& configNode) {
    std::optional<OrientationConfig> result;
    for (const auto& child : configNode.childNodes()) {
        if (child->name().empty()) continue;
        const auto name = lowercase(child->name());
        if (name.rfind("orientation", 0) != 0) continue;
        std::vector<Orientation> list;
        if (name.find("landscape") != std::string::npos) list.push_back(Orientation::landscape);
        if (name.find("portrait") != std::string::npos) list.push_back(Orientation::portrait);
        if (list.empty()) continue;
        OrientationConfig config;
        config.supported = list;
        config.defaultOrientation = list.front();
        result = config;
    }
    return result;
}

std::optional<RotatableLidSettings> CustomModelLoader::lidSettings(const Node& node) {
    const auto max = node.childNode("lid_max", true);
    const auto min = node.childNode("lid_min", true);
    const auto def = node.childNode("lid_default", true);
    if (!max || !min || !def) return std::nullopt;
    RotatableLidSettings settings;
    settings.defaultRotation = def->eulerAngles().x;
    settings.maxRotation = max->eulerAngles().x;
    settings.minRotation = min->eulerAngles().x;
    return settings;
}

}  // namespace pivora
