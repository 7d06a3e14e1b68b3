// Surface welding of a captured scene: two single-sided, opaque meshes that cover the same patch of
// surface at exactly the same positions, wound the opposite way, are replaced on that patch by one
// double-sided mesh whose front carries one mesh's material and vertices and whose back the other's.
#pragma once

#include "render/StillRenderScene.h"

#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace pivora {

struct SurfaceEdge {
    int from = 0;
    int to = 0;
    friend bool operator==(const SurfaceEdge&, const SurfaceEdge&) = default;
    auto operator<=>(const SurfaceEdge&) const = default;
};

struct SharedSurfacePatch {
    std::vector<uint32_t> sharedIndices;
    std::vector<uint32_t> remainingIndices;
    std::unordered_map<int, StillRenderScene::Vertex> vertexByPosition;
    std::set<SurfaceEdge> boundary;
    float orientationScore = 0;
};

// The patch the mesh forms on the shared positions, or none when it is not a clean, open,
// consistently wound patch there.
std::optional<SharedSurfacePatch> analyzeSharedSurface(const StillRenderScene::Mesh& mesh, const std::vector<int>& positionIDs,
                                                       const std::set<int>& shared);

// A copy of the scene with coinciding opposite surfaces welded and meshes without triangles removed.
// Throws StillRenderCancelled when `isCancelled` answers true.
StillRenderScene weldCoincidentSurfaces(const StillRenderScene& scene, const std::function<bool()>& isCancelled = {});

}  // namespace pivora
