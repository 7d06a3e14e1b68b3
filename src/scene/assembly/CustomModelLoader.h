// Installs the device models of a model scene (a document's custom scene or a template's models)
// into a target scene's "Devices" group: each device candidate node is cloned, a model shorter than
// 0.7 units is scaled by 100 (old models were authored in metres), a multi-part clone is wrapped in
// a "Custom reference" node, chains of plain wrappers are flattened, and the model scene's props are
// carried over. It also reads the legacy marker nodes older model scenes used instead of metadata:
// an orientation marker under a "Config" node and the lid limit nodes "lid_min", "lid_max" and
// "lid_default". All operations are stateless; they run on the thread that owns both scenes.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "model/devices/DeviceMetadata.h"

namespace pivora {

class Node;
class Scene;

class CustomModelLoader {
public:
    static constexpr double legacyModelHeight = 0.7;
    static constexpr double legacyModelScale = 100;

    // The target scene, or null (the target untouched) when it has no "Devices" node. Models whose
    // index (among the model scene's device candidates) is in `keep` keep their wrapper chain.
    static std::shared_ptr<Scene> installModel(const Scene& modelScene, const std::shared_ptr<Scene>& target,
                                               const std::set<int>& keep);
    static void collapseWrapperChain(const std::shared_ptr<Node>& top);
    static bool isPlainWrapper(const Node& node);
    static std::vector<std::shared_ptr<Node>> labelAttachments(const Node& node);
    static std::vector<std::shared_ptr<Node>> labelAttachments(const std::vector<std::shared_ptr<Node>>& nodes);
    static std::shared_ptr<Node> configNode(const std::shared_ptr<Node>& node);
    static std::optional<OrientationConfig> orientationConfig(const Node& configNode);
    static std::optional<RotatableLidSettings> lidSettings(const Node& node);
};

}  // namespace pivora
