#include "scene/contact/BodyContactMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pivora {

namespace {

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void BodyContactMesh::computeBounds() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    m_minimum = glm::vec3(inf);
    m_maximum = glm::vec3(-inf);
    for (int64_t index : m_active) {
        const glm::vec3& v = m_vertices[size_t(index)];
        for (int c = 0; c < 3; ++c) {
            if (std::isnan(v[c])) continue;
            m_minimum[c] = std::min(m_minimum[c], v[c]);
            m_maximum[c] = std::max(m_maximum[c], v[c]);
        }
    }
}

std::shared_ptr<const BodyContactMesh> BodyContactMesh::make(std::vector<glm::vec3> vertices,
                                                             std::vector<Triangle> triangles, bool buildsHierarchy) {
    if (vertices.empty()) return nullptr;
    for (const auto& v : vertices)
        if (!finite(v)) return nullptr;
    const int64_t count = int64_t(vertices.size());
    std::vector<char> used(vertices.size(), 0);
    for (const auto& t : triangles)
        for (int64_t i : t) {
            if (i < 0 || i >= count) return nullptr;
            used[size_t(i)] = 1;
        }
    auto mesh = std::make_shared<BodyContactMesh>();
    mesh->m_vertices = std::move(vertices);
    mesh->m_triangles = std::move(triangles);
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i]) mesh->m_active.push_back(int64_t(i));
    mesh->computeBounds();
    if (buildsHierarchy && !mesh->buildHierarchy(nullptr)) return nullptr;
    return mesh;
}

std::shared_ptr<const BodyContactMesh> BodyContactMesh::makeCancellable(std::vector<glm::vec3> vertices,
                                                                        std::vector<Triangle> triangles,
                                                                        const std::atomic<bool>& cancelled) {
    auto plain = make(std::move(vertices), std::move(triangles), false);
    if (!plain || cancelled.load()) return nullptr;
    auto mesh = std::make_shared<BodyContactMesh>(*plain);
    if (!mesh->buildHierarchy(&cancelled) || cancelled.load()) return nullptr;
    return mesh;
}

bool BodyContactMesh::buildHierarchy(const std::atomic<bool>* cancelled) {
    m_contactReady = true;
    const size_t count = m_triangles.size();
    std::vector<glm::vec3> sums(count);
    std::vector<std::pair<glm::vec3, glm::vec3>> boxes(count);
    for (size_t t = 0; t < count; ++t) {
        const auto& tri = m_triangles[t];
        const glm::vec3 a = m_vertices[size_t(tri[0])], b = m_vertices[size_t(tri[1])], c = m_vertices[size_t(tri[2])];
        sums[t] = a + b + c;
        boxes[t] = {glm::min(a, glm::min(b, c)), glm::max(a, glm::max(b, c))};
    }
    m_order.resize(count);
    for (size_t t = 0; t < count; ++t) m_order[t] = int64_t(t);
    m_nodes.clear();
    m_nodes.reserve(count / 4 + 1);
    if (count > 0 && buildNode(0, int64_t(count), sums, boxes, cancelled) < 0) return false;
    return true;
}

int64_t BodyContactMesh::buildNode(int64_t start, int64_t count, const std::vector<glm::vec3>& sums,
                                   const std::vector<std::pair<glm::vec3, glm::vec3>>& boxes,
                                   const std::atomic<bool>* cancelled) {
    if (cancelled && cancelled->load(std::memory_order_relaxed)) return -1;
    Node node;
    node.minimum = glm::vec3(std::numeric_limits<float>::infinity());
    node.maximum = glm::vec3(-std::numeric_limits<float>::infinity());
    for (int64_t i = start; i < start + count; ++i) {
        const auto& box = boxes[size_t(m_order[size_t(i)])];
        node.minimum = glm::min(node.minimum, box.first);
        node.maximum = glm::max(node.maximum, box.second);
    }
    node.first = start;
    node.count = count;
    const int64_t index = int64_t(m_nodes.size());
    m_nodes.push_back(node);
    if (count < 9) return index;

    const glm::vec3 e = node.maximum - node.minimum;
    const int axis = (e.x >= e.y && e.x >= e.z) ? 0 : (e.y >= e.z ? 1 : 2);
    std::sort(m_order.begin() + start, m_order.begin() + start + count, [&](int64_t a, int64_t b) {
        const float ka = sums[size_t(a)][axis], kb = sums[size_t(b)][axis];
        return ka != kb ? ka < kb : a < b;
    });
    const int64_t half = count / 2;
    const int64_t left = buildNode(start, half, sums, boxes, cancelled);
    if (left < 0) return -1;
    const int64_t right = buildNode(start + half, count - half, sums, boxes, cancelled);
    if (right < 0) return -1;
    Node& rewritten = m_nodes[size_t(index)];
    rewritten.count = 0;
    rewritten.left = left;
    rewritten.right = right;
    return index;
}

std::shared_ptr<const BodyContactMesh> BodyContactMesh::deformed(std::vector<glm::vec3> positions) const {
    if (positions.size() != m_vertices.size()) return nullptr;
    for (const auto& v : positions)
        if (!finite(v)) return nullptr;
    auto mesh = std::make_shared<BodyContactMesh>();
    mesh->m_vertices = std::move(positions);
    mesh->m_triangles = m_triangles;
    mesh->m_active = m_active;
    mesh->m_order = m_order;
    mesh->m_contactReady = m_contactReady;
    mesh->m_nodes = m_nodes;
    const auto& v = mesh->m_vertices;
    for (size_t i = mesh->m_nodes.size(); i-- > 0;) {
        Node& node = mesh->m_nodes[i];
        if (node.count == 0) {
            const Node& l = mesh->m_nodes[size_t(node.left)];
            const Node& r = mesh->m_nodes[size_t(node.right)];
            node.minimum = glm::min(l.minimum, r.minimum);
            node.maximum = glm::max(l.maximum, r.maximum);
            continue;
        }
        node.minimum = glm::vec3(std::numeric_limits<float>::infinity());
        node.maximum = glm::vec3(-std::numeric_limits<float>::infinity());
        for (int64_t k = node.first; k < node.first + node.count; ++k) {
            const auto& tri = m_triangles[size_t(m_order[size_t(k)])];
            for (int64_t idx : tri) {
                node.minimum = glm::min(node.minimum, v[size_t(idx)]);
                node.maximum = glm::max(node.maximum, v[size_t(idx)]);
            }
        }
    }
    mesh->computeBounds();
    return mesh;
}

}  // namespace pivora
