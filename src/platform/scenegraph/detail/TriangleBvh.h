// A bounding-volume hierarchy over a triangle soup, used by hit tests. Built once per geometry
// revision (binned surface-area heuristic), then queried with rays for the nearest or every hit.
// Internal to the scene graph.
#pragma once

#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/SceneMath.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace pivora {

struct TriangleHit {
    uint32_t triangle = 0;  // index into the BVH's triangle list
    float t = 0;            // ray parameter
    float u = 0, v = 0;     // barycentric weights of corners 1 and 2
    bool frontFacing = true;
};

class TriangleBvh {
public:
    // Triangles as three corners each.
    void build(std::vector<glm::vec3> corners);
    bool empty() const { return m_triangleCount == 0; }
    size_t triangleCount() const { return m_triangleCount; }
    BoundingBox bounds() const;

    // Hits with t in [0, tMax]. nearestOnly keeps only the nearest; cullBackFaces skips triangles
    // whose front (counter-clockwise) side faces away from the ray's origin.
    void intersect(const glm::vec3& origin, const glm::vec3& dir, float tMax, bool nearestOnly, bool cullBackFaces,
                   std::vector<TriangleHit>& hits) const;

private:
    struct BvhNode {
        glm::vec3 lo, hi;
        uint32_t start = 0;  // first triangle (leaf) or right child (inner)
        uint32_t count = 0;  // triangles in a leaf; 0 for inner nodes
    };
    std::vector<BvhNode> m_nodes;
    std::vector<glm::vec3> m_v0, m_e1, m_e2;  // reordered triangles: corner 0 and two edges
    std::vector<uint32_t> m_order;            // reordered index → original triangle
    size_t m_triangleCount = 0;

public:
    uint32_t originalTriangle(uint32_t i) const { return m_order[i]; }
};

// What a geometry caches for hit tests: the BVH over all its triangle elements, and for each
// triangle its element and index within the element.
struct Geometry::HitCache {
    uint64_t revision = 0;
    TriangleBvh bvh;
    std::vector<uint32_t> element;        // per triangle
    std::vector<uint32_t> faceInElement;  // per triangle
    std::vector<uint32_t> cornerIndices;  // 3 per triangle, into the geometry's vertices
};

}  // namespace pivora
