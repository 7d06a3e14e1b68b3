// Hit tests: rays and segments against the triangles of a node tree, and projection of points
// through a camera onto a viewport.
//
// Segment tests take the segment in the space of the node they start from (the root of the search)
// and report hits nearest first. Each geometry builds a bounding-volume hierarchy of its triangles
// on first use (cached until the geometry changes), so repeated tests against large meshes are cheap.
// Skinned and morphed geometry is tested in its rest pose.
//
// Viewport coordinates: x to the right and y downwards in pixels from the viewport's top-left corner,
// as widgets count them; depth z is 0 at the near plane and 1 at the far plane.
#pragma once

#include "platform/foundation/Geometry.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace pivora {

class Node;

struct HitTestOptions {
    enum class SearchMode { Closest, All, Any };

    SearchMode searchMode = SearchMode::Closest;
    unsigned categoryBitMask = 0xFFFFFFFFu;  // a node is tested when (its mask & this) != 0
    bool backFaceCulling = true;             // applies to double-sided materials too
    bool boundingBoxOnly = false;            // test each geometry's bounding box instead of triangles
    bool ignoreHiddenNodes = true;           // hidden nodes (and their subtrees) are not tested
    bool ignoreChildNodes = false;           // test only the root node's own geometry
    // Use presentation transforms at this scene time instead of the model transforms.
    std::optional<double> sceneTime;
};

struct HitTestResult {
    std::shared_ptr<Node> node;
    size_t geometryIndex = 0;      // element of the geometry that was hit
    size_t faceIndex = 0;          // triangle within that element
    glm::vec3 localCoordinates{0}; // in the hit node's space
    glm::vec3 localNormal{0};
    glm::vec3 worldCoordinates{0};
    glm::vec3 worldNormal{0};
    glm::vec2 textureCoordinates{0};  // channel 0, (0, 0) without texture coordinates
    glm::vec3 barycentric{0};      // weights of the triangle's three corners
    float distance = 0;            // from the segment's start, in the root's space
};

// Every hit of the segment from `from` to `to` (in `root`'s space) with the geometry of `root` and
// its descendants, nearest first (one at most for Closest and Any).
std::vector<HitTestResult> hitTestWithSegment(const std::shared_ptr<Node>& root, const glm::vec3& from,
                                              const glm::vec3& to, const HitTestOptions& options = {});

struct Viewport {
    double x = 0, y = 0, width = 1, height = 1;
};

// The world → clip matrix of a point of view (a node with a camera) for a viewport; nullopt when the
// node has no camera.
std::optional<glm::mat4> viewProjection(const Node& pointOfView, const Viewport& viewport,
                                        std::optional<double> sceneTime = std::nullopt);
// World point → viewport (x, y) and depth z in [0, 1]. Points behind the camera give z > 1.
std::optional<glm::vec3> projectPoint(const glm::vec3& world, const Node& pointOfView, const Viewport& viewport,
                                      std::optional<double> sceneTime = std::nullopt);
// Viewport (x, y, depth) → world point.
std::optional<glm::vec3> unprojectPoint(const glm::vec3& viewportPoint, const Node& pointOfView,
                                        const Viewport& viewport, std::optional<double> sceneTime = std::nullopt);
// Hit test along the ray through a viewport point, from the near plane to the far plane.
std::vector<HitTestResult> hitTest(const std::shared_ptr<Node>& root, const Point& viewportPoint,
                                   const Node& pointOfView, const Viewport& viewport,
                                   const HitTestOptions& options = {});

}  // namespace pivora
