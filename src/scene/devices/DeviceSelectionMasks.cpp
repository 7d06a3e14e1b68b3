// The selected device's outline: its visible body goes into category 4, which the canvas's outline
// pass draws, and gets its former masks back when the selection or the editing chrome goes. The
// shadow and the screen parts never take part: the outline follows the body's silhouette.
#include "scene/devices/Device.h"

#include "model/devices/DeviceModel.h"
#include "platform/scenegraph/Node.h"

#include <algorithm>

namespace pivora {

namespace {
constexpr unsigned kOutlineCategory = 4;
constexpr unsigned kPlainCategory = 1;
}  // namespace

std::vector<std::shared_ptr<Node>> Device::outlineNodes() const {
    std::vector<std::shared_ptr<Node>> collected;
    if (!m_deviceNode) return collected;
    const DeviceModel::Nodes* modelNodes = m_deviceModel && m_deviceModel->nodes ? &*m_deviceModel->nodes : nullptr;
    const DeviceModel::NodeNames* names = m_deviceModel ? &m_deviceModel->nodeNames : nullptr;
    std::shared_ptr<Node> shadow = modelNodes ? modelNodes->shadow : nullptr;
    if (!shadow) shadow = m_deviceNode->childNode("Shadows", true);
    auto isScreenPart = [&](const Node& node) {
        if (modelNodes && (&node == modelNodes->screen.get() || &node == modelNodes->artboardPlaceholder.get()))
            return true;
        if (!names || node.name().empty()) return false;
        return node.name() == names->screen || node.name() == names->artboardPlaceholder ||
               node.name() == names->screenLight;
    };
    // Depth first from the device node itself, children in order.
    auto visit = [&](auto&& self, const std::shared_ptr<Node>& node) -> void {
        if (node->name() == "Shadows" || node == shadow || isScreenPart(*node)) return;
        if (node->geometry()) collected.push_back(node);
        for (const auto& child : node->childNodes()) self(self, child);
    };
    visit(visit, m_deviceNode);
    return collected;
}

void Device::applyOutlineCategoryMasks(bool enabled) {
    if (!isConnected()) return;
    const auto nodes = outlineNodes();
    auto backup = [&](const std::shared_ptr<Node>& node) {
        return std::find_if(m_outlinedNodeMasks.begin(), m_outlinedNodeMasks.end(),
                            [&](const auto& entry) { return entry.first.lock() == node; });
    };
    if (enabled) {
        // A node highlighted twice keeps the mask it had before the first time.
        for (const auto& node : nodes) {
            if (backup(node) == m_outlinedNodeMasks.end()) m_outlinedNodeMasks.emplace_back(node, node->categoryBitMask());
            node->setCategoryBitMask(kOutlineCategory);
        }
        return;
    }
    for (const auto& node : nodes) {
        if (auto it = backup(node); it != m_outlinedNodeMasks.end()) {
            node->setCategoryBitMask(it->second);
            m_outlinedNodeMasks.erase(it);
        } else if (node->categoryBitMask() == kOutlineCategory) {
            node->setCategoryBitMask(kPlainCategory);
        }
    }
    // Nodes no longer under the device are forgotten, not restored.
    m_outlinedNodeMasks.clear();
}

void Device::applyShadowCategoryMasks(bool showsEditChrome) { applyOutlineCategoryMasks(showsEditChrome); }

}  // namespace pivora
