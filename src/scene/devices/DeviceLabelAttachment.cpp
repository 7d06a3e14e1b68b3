#include "scene/devices/DeviceLabelAttachment.h"

#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "scene/devices/Device.h"

#include <cmath>
#include <functional>
#include <limits>

namespace pivora {

const char* const kDeviceLabelsAttachmentPrefix = "Device Labels Attachment ";

namespace {
const std::string kLabels = "Labels";

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

std::optional<LabelLayoutBox> LabelLayoutBox::make(const glm::dvec3& min, const glm::dvec3& max) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(min[i]) || !std::isfinite(max[i])) return std::nullopt;
    if (!(min.x < max.x) || !(min.y < max.y)) return std::nullopt;
    return LabelLayoutBox{min, max};
}

std::shared_ptr<Node> Device::labelContainer(const std::shared_ptr<Node>& referenceNode) {
    if (auto existing = m_labelContainerNode.lock()) return existing;
    auto parent = m_deviceNode ? m_deviceNode->parent() : nullptr;
    if (!parent) return nullptr;
    attachLabelContainer(Node::make(kLabels), referenceNode ? referenceNode : parent);
    return m_labelContainerNode.lock();
}

void Device::attachLabelContainer(const std::shared_ptr<Node>& container, const std::shared_ptr<Node>& referenceNode) {
    auto parent = m_deviceNode ? m_deviceNode->parent() : nullptr;
    if (!parent || !container) return;
    auto root = m_labelAttachmentRoot.lock();
    if (!root) {
        // The new root stands where the reference stands, so a container taken from under a node
        // at that place keeps its place in the world.
        glm::mat4 world(1.0f);
        if (referenceNode) world = referenceNode->worldTransform();
        else if (auto containerParent = container->parent()) world = containerParent->worldTransform();
        root = Node::make(kDeviceLabelsAttachmentPrefix + m_id);
        parent->addChildNode(root);
        root->setTransform(parent->convertTransform(world, nullptr));
        m_labelAttachmentRoot = root;
    }
    auto current = m_labelContainerNode.lock();
    if (!current || current != container) {
        if (current) current->removeFromParentNode();
        container->removeFromParentNode();
        root->addChildNode(container);
    }
    container->setName(kLabels);
    m_labelContainerNode = container;
    root->setName(kDeviceLabelsAttachmentPrefix + m_id);
}

void Device::adoptExistingLabelAttachment() {
    auto parent = m_deviceNode ? m_deviceNode->parent() : nullptr;
    if (!parent) return;
    // One root per parent of a device node: a root named for another id (a duplicate, an older
    // document) becomes this device's.
    for (const auto& child : parent->childNodes())
        if (startsWith(child->name(), kDeviceLabelsAttachmentPrefix)) {
            m_labelAttachmentRoot = child;
            m_labelContainerNode = child->childNode(kLabels, false);
            child->setName(kDeviceLabelsAttachmentPrefix + m_id);
            return;
        }
    if (auto labels = parent->childNode(kLabels, true)) attachLabelContainer(labels, labels->parent());
}

std::optional<LabelLayoutBox> Device::labelLayoutBounds() const {
    auto parent = m_deviceNode ? m_deviceNode->parent() : nullptr;
    if (!parent || !m_deviceModel || !m_deviceModel->nodes) return std::nullopt;
    std::shared_ptr<Node> shadow = m_deviceModel->nodes->shadow;
    if (!shadow) shadow = m_deviceNode->childNode("Shadows", true);

    constexpr double big = std::numeric_limits<double>::max();
    glm::dvec3 lo(big), hi(-big);
    bool found = false;
    std::function<void(const std::shared_ptr<Node>&)> visit = [&](const std::shared_ptr<Node>& node) {
        if (node == shadow || node->isHidden() || !(node->opacity() > 0)) return;
        if (node->geometry()) {
            const BoundingBox box = node->boundingBox();
            if (!box.isEmpty())
                for (int i = 0; i < 8; ++i) {
                    const glm::vec3 corner{i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                                           i & 4 ? box.max.z : box.min.z};
                    const glm::dvec3 p(parent->convertPosition(corner, node.get()));
                    lo = glm::min(lo, p);
                    hi = glm::max(hi, p);
                    found = true;
                }
        }
        for (const auto& child : node->childNodes()) visit(child);
    };
    visit(m_deviceNode);
    if (!found) return std::nullopt;
    return LabelLayoutBox::make(lo, hi);
}

}  // namespace pivora
