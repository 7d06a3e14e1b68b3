#include "canvas/view/DuplicationOutline.h"

#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"

#include <glm/mat4x4.hpp>

#include <cmath>
#include <limits>
#include <string_view>

namespace pivora {

namespace {

bool leftOutByName(const std::string& name) {
    const std::string_view n(name);
    return n == "Shadows" || n == "Labels" || n.starts_with("sceneLabel") || n.starts_with("Device Labels Attachment ");
}

bool finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void accumulate(const Node& node, const Node* excluded, const Node& root, glm::vec3& lo, glm::vec3& hi) {
    if (&node == excluded || node.isHidden() || !(node.opacity() > 0) || leftOutByName(node.name())) return;
    const auto& geometry = node.geometry();
    if (geometry && !dynamic_cast<const FloorGeometry*>(geometry.get())) {
        const BoundingBox box = geometry->boundingBox();
        if (!box.isEmpty()) {
            const glm::mat4 toRoot = root.convertTransform(glm::mat4(1.0f), &node);
            for (const auto& corner : box.corners()) {
                const glm::vec3 p(toRoot * glm::vec4(corner, 1.0f));
                if (!finite(p)) continue;
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
        }
    }
    for (const auto& child : node.childNodes()) accumulate(*child, excluded, root, lo, hi);
}

std::shared_ptr<Node> descendantNamed(const Node& node, const std::string& name) {
    for (const auto& child : node.childNodes()) {
        if (child->name() == name) return child;
        if (auto found = descendantNamed(*child, name)) return found;
    }
    return nullptr;
}

}  // namespace

std::vector<glm::vec3> DuplicationOutline::boxCorners(const Node& root, const Node* excluded) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    glm::vec3 lo(inf), hi(-inf);
    accumulate(root, excluded, root, lo, hi);
    if (!finite(lo)) return {};
    std::vector<glm::vec3> corners;
    for (float x : {lo.x, hi.x})
        for (float y : {lo.y, hi.y}) {
            corners.emplace_back(x, y, lo.z);
            corners.emplace_back(x, y, hi.z);
        }
    return corners;
}

std::vector<std::pair<int, int>> DuplicationOutline::boxEdges(const std::vector<bool>& usable) {
    std::vector<std::pair<int, int>> edges;
    if (usable.size() != 8) return edges;
    auto add = [&](int a, int b) {
        if (usable[size_t(a)] && usable[size_t(b)]) edges.emplace_back(a, b);
    };
    for (int k = 0; k < 8; ++k) {
        if (k % 2 == 0) add(k, k + 1);
        if (!(k & 2)) add(k, k + 2);
        if (k < 4) add(k, k + 4);
    }
    return edges;
}

void DuplicationOutline::configure(const Device& device, DuplicateMode mode) {
    const auto& root = device.deviceNode();
    auto transform = root ? root->parent() : nullptr;
    if (!transform) return;
    m_root = root;
    m_offsetSpace = transform->parent();
    std::shared_ptr<Node> shadow;
    if (const auto& model = device.deviceModel(); model && model->nodes) shadow = model->nodes->shadow;
    if (!shadow) shadow = descendantNamed(*root, "Shadows");
    m_corners = boxCorners(*root, shadow.get());
    m_offset = glm::vec3(0);
    if (mode != DuplicateMode::onTop) {
        const glm::vec3 size = transform->boundingBox().size() * transform->scale();
        m_offset = glm::vec3(duplicationPlacementOffset(mode, size.x, size.y, size.z));
    }
}

bool DuplicationOutline::deviceLeftScene() const {
    auto root = m_root.lock();
    auto parent = root ? root->parent() : nullptr;
    return !parent || !parent->parent();
}

std::vector<DuplicationOutline::Segment> DuplicationOutline::edges(const Projector& project, double sceneTime) const {
    auto root = m_root.lock();
    if (!root || m_corners.size() != 8 || !project) return {};
    const glm::mat4 world = root->presentationWorldTransform(sceneTime);
    glm::mat4 space(1.0f);
    if (auto offsetSpace = m_offsetSpace.lock()) space = offsetSpace->presentationWorldTransform(sceneTime);
    const glm::vec3 worldOffset(space * glm::vec4(m_offset, 0.0f));
    std::vector<Point> points(8);
    std::vector<bool> usable(8, false);
    for (size_t k = 0; k < 8; ++k) {
        const glm::vec3 p = glm::vec3(world * glm::vec4(m_corners[k], 1.0f)) + worldOffset;
        const auto projected = project(p);
        if (!projected || !std::isfinite(projected->x) || !std::isfinite(projected->y) || !(projected->z > 0) ||
            !(projected->z < 1))
            continue;
        points[k] = Point{projected->x, projected->y};
        usable[k] = true;
    }
    std::vector<Segment> segments;
    for (const auto& [a, b] : boxEdges(usable)) segments.emplace_back(points[size_t(a)], points[size_t(b)]);
    return segments;
}

}  // namespace pivora
