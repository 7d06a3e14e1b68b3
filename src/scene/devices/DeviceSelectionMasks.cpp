// The selected device's outline: its geometry goes into category 4, which the canvas's outline pass
// draws, and comes back to its former masks when the selection or the editing chrome goes.
#include "scene/devices/Device.h"

#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneNodeGroups.h"

namespace pivora {

namespace {
constexpr unsigned kOutlineCategory = 4;

}  // namespace

void Device::applyShadowCategoryMasks(bool showsEditChrome) {
    for (const auto& [weak, mask] : m_outlinedNodeMasks)
        if (auto node = weak.lock()) node->setCategoryBitMask(mask);
    m_outlinedNodeMasks.clear();
    if (!showsEditChrome || !m_deviceNode) return;
    std::vector<std::shared_ptr<Node>> stack{m_deviceNode};
    while (!stack.empty()) {
        auto node = stack.back();
        stack.pop_back();
        if (isShadowNode(*node)) continue;
        if (node->geometry()) {
            m_outlinedNodeMasks.emplace_back(node, node->categoryBitMask());
            node->setCategoryBitMask(kOutlineCategory);
        }
        for (const auto& child : node->childNodes()) stack.push_back(child);
    }
}

}  // namespace pivora
