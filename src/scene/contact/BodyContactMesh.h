// BodyContactMesh: the triangle mesh of one geometry as body bounds and finite contact need it:
// validated positions, index triangles (lines and points as degenerate triangles), the vertices the
// triangles use, their bounds and, when asked for, a bounding-volume hierarchy over the triangles
// (axis-aligned boxes, at most 8 triangles per leaf, median splits along the longest axis). A mesh
// never changes after construction and is shared by the mesh cache, body snapshots and contact
// queries; skinned bodies get deformed copies whose hierarchy is refitted, not rebuilt.
// BodyContactInstance places a mesh in a snapshot's frame.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace pivora {

class BodyContactMesh {
public:
    struct Node {
        glm::vec3 minimum{0}, maximum{0};
        int64_t first = 0, count = 0;  // leaf: count ≥ 1; inner node: count 0
        int64_t left = -1, right = -1;
    };
    using Triangle = std::array<int64_t, 3>;

    // Nullptr for no vertices, a non-finite position or an index outside the vertices.
    static std::shared_ptr<const BodyContactMesh> make(std::vector<glm::vec3> vertices, std::vector<Triangle> triangles,
                                                       bool buildsHierarchy);
    // The same with the hierarchy, giving up (nullptr) as soon as `cancelled` is set.
    static std::shared_ptr<const BodyContactMesh> makeCancellable(std::vector<glm::vec3> vertices,
                                                                  std::vector<Triangle> triangles,
                                                                  const std::atomic<bool>& cancelled);
    // Same topology and hierarchy shape at new positions, node boxes refitted; nullptr when the count
    // differs or a position is not finite.
    std::shared_ptr<const BodyContactMesh> deformed(std::vector<glm::vec3> positions) const;

    const std::vector<glm::vec3>& vertices() const { return m_vertices; }
    const std::vector<Triangle>& triangles() const { return m_triangles; }
    const std::vector<int64_t>& activeVertexIndices() const { return m_active; }
    const std::vector<int64_t>& order() const { return m_order; }
    const std::vector<Node>& nodes() const { return m_nodes; }
    glm::vec3 minimum() const { return m_minimum; }
    glm::vec3 maximum() const { return m_maximum; }
    bool isContactReady() const { return m_contactReady; }

    BodyContactMesh() = default;

private:
    bool buildHierarchy(const std::atomic<bool>* cancelled);
    int64_t buildNode(int64_t start, int64_t count, const std::vector<glm::vec3>& sums,
                      const std::vector<std::pair<glm::vec3, glm::vec3>>& boxes, const std::atomic<bool>* cancelled);
    void computeBounds();

    std::vector<glm::vec3> m_vertices;
    std::vector<Triangle> m_triangles;
    std::vector<int64_t> m_active;
    std::vector<int64_t> m_order;
    std::vector<Node> m_nodes;
    glm::vec3 m_minimum{0}, m_maximum{0};
    bool m_contactReady = false;
};

struct BodyContactInstance {
    std::shared_ptr<const BodyContactMesh> mesh;
    glm::mat4 localToWorld{1.0f};
};

}  // namespace pivora
