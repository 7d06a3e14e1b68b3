#include "render/SurfaceWelding.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>

namespace pivora {

namespace {

struct PositionKey {
    float x, y, z;
    bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PositionHash {
    size_t operator()(const PositionKey& k) const {
        auto bits = [](float f) {
            if (f == 0) f = 0;  // −0 and 0 are one position
            uint32_t b;
            std::memcpy(&b, &f, 4);
            return size_t(b);
        };
        return bits(k.x) * 73856093u ^ bits(k.y) * 19349663u ^ bits(k.z) * 83492791u;
    }
};

bool isCandidate(const StillRenderScene::Mesh& mesh, const std::vector<StillRenderScene::Material>& materials) {
    if (mesh.backMaterial || mesh.material < 0 || size_t(mesh.material) >= materials.size()) return false;
    const auto& m = materials[size_t(mesh.material)];
    return m.options.z == 1 && m.options.y == 0 && m.options.x < 0 && m.color.w == 1.0f && m.surface.w == 1.0f &&
           (m.options.w == 0 || m.textures.x < 0);
}

}  // namespace

std::optional<SharedSurfacePatch> analyzeSharedSurface(const StillRenderScene::Mesh& mesh, const std::vector<int>& positionIDs,
                                                       const std::set<int>& shared) {
    SharedSurfacePatch patch;
    std::map<SurfaceEdge, int> edges;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const uint32_t i[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
        const int id[3] = {positionIDs[i[0]], positionIDs[i[1]], positionIDs[i[2]]};
        if (!shared.count(id[0]) || !shared.count(id[1]) || !shared.count(id[2])) {
            patch.remainingIndices.insert(patch.remainingIndices.end(), i, i + 3);
            continue;
        }
        if (id[0] == id[1] || id[1] == id[2] || id[0] == id[2]) return std::nullopt;
        for (int k = 0; k < 3; ++k) {
            const auto& vertex = mesh.vertices[i[k]];
            const auto [found, inserted] = patch.vertexByPosition.emplace(id[k], vertex);
            if (!inserted && !(found->second == vertex)) return std::nullopt;
            ++edges[SurfaceEdge{id[k], id[(k + 1) % 3]}];
        }
        const auto& v0 = mesh.vertices[i[0]];
        const auto& v1 = mesh.vertices[i[1]];
        const auto& v2 = mesh.vertices[i[2]];
        const glm::vec3 p0(v0.position), p1(v1.position), p2(v2.position);
        const glm::vec3 n = glm::vec3(v0.normal) + glm::vec3(v1.normal) + glm::vec3(v2.normal);
        patch.orientationScore += glm::dot(n, glm::cross(p1 - p0, p2 - p0));
        patch.sharedIndices.insert(patch.sharedIndices.end(), i, i + 3);
    }
    if (patch.sharedIndices.empty()) return std::nullopt;
    for (const auto& [edge, count] : edges) {
        if (count > 1) return std::nullopt;
        if (!edges.count(SurfaceEdge{edge.to, edge.from})) patch.boundary.insert(edge);
    }
    if (patch.boundary.empty()) return std::nullopt;
    return patch;
}

StillRenderScene weldCoincidentSurfaces(const StillRenderScene& scene, const std::function<bool()>& isCancelled) {
    auto checkCancel = [&] {
        if (isCancelled && isCancelled()) throw StillRenderCancelled();
    };
    StillRenderScene out = scene;
    auto& meshes = out.meshes;
    // 1. Position ids.
    std::unordered_map<PositionKey, int, PositionHash> ids;
    std::vector<std::vector<int>> positionIDs(meshes.size());
    std::vector<std::set<int>> positionSets(meshes.size());
    for (size_t m = 0; m < meshes.size(); ++m) {
        for (const auto& v : meshes[m].vertices) {
            int id;
            if (std::isnan(v.position.x) || std::isnan(v.position.y) || std::isnan(v.position.z)) {
                id = -1;  // a NaN position matches nothing, so it is never shared
            } else {
                id = ids.emplace(PositionKey{v.position.x, v.position.y, v.position.z}, int(ids.size())).first->second;
            }
            positionIDs[m].push_back(id);
            if (id >= 0) positionSets[m].insert(id);
        }
    }
    // 2. Candidates.
    std::vector<int> candidates;
    for (size_t m = 0; m < meshes.size(); ++m)
        if (isCandidate(meshes[m], out.materials)) candidates.push_back(int(m));
    // 3. Shared-position counts.
    std::unordered_map<int, int> owner;
    std::unordered_map<int, std::vector<int>> later;
    std::map<std::pair<int, int>, int> counts;
    for (int c : candidates) {
        checkCancel();
        for (int p : positionSets[size_t(c)]) {
            const auto found = owner.find(p);
            if (found == owner.end()) {
                owner[p] = c;
                continue;
            }
            ++counts[{found->second, c}];
            auto& list = later[p];
            for (int m : list) ++counts[{m, c}];
            list.push_back(c);
        }
    }
    // 4. Neighbours.
    std::map<int, std::vector<int>> neighbours;
    for (const auto& [pair, count] : counts)
        if (count > 2) neighbours[pair.first].push_back(pair.second);
    for (auto& [a, list] : neighbours) std::sort(list.begin(), list.end());
    // 5. Pairs.
    for (int a : candidates) {
        checkCancel();
        const auto found = neighbours.find(a);
        if (found == neighbours.end()) continue;
        for (int b : found->second) {
            std::set<int> shared;
            std::set_intersection(positionSets[size_t(a)].begin(), positionSets[size_t(a)].end(), positionSets[size_t(b)].begin(),
                                  positionSets[size_t(b)].end(), std::inserter(shared, shared.end()));
            if (shared.size() < 3) continue;
            auto pa = analyzeSharedSurface(meshes[size_t(a)], positionIDs[size_t(a)], shared);
            if (!pa) continue;
            auto pb = analyzeSharedSurface(meshes[size_t(b)], positionIDs[size_t(b)], shared);
            if (!pb) continue;
            if (pa->vertexByPosition.size() != pb->vertexByPosition.size()) continue;
            bool sameIds = true;
            for (const auto& [id, v] : pa->vertexByPosition) sameIds = sameIds && pb->vertexByPosition.count(id);
            std::set<SurfaceEdge> reversed;
            for (const auto& e : pb->boundary) reversed.insert({e.to, e.from});
            if (!sameIds || reversed != pa->boundary) continue;
            const bool aWins = pa->orientationScore >= pb->orientationScore;
            const int winner = aWins ? a : b, loser = aWins ? b : a;
            const SharedSurfacePatch& wp = aWins ? *pa : *pb;
            const SharedSurfacePatch& lp = aWins ? *pb : *pa;
            StillRenderScene::Mesh welded;
            welded.name = meshes[size_t(winner)].name;
            std::vector<StillRenderScene::Vertex> back;
            for (uint32_t i : wp.sharedIndices) {
                const int id = positionIDs[size_t(winner)][i];
                welded.vertices.push_back(wp.vertexByPosition.at(id));
                back.push_back(lp.vertexByPosition.at(id));
            }
            welded.backVertices = std::move(back);
            for (uint32_t i = 0; i < welded.vertices.size(); ++i) welded.indices.push_back(i);
            welded.material = meshes[size_t(winner)].material;
            welded.backMaterial = meshes[size_t(loser)].material;
            welded.contributesToFraming = meshes[size_t(winner)].contributesToFraming && meshes[size_t(loser)].contributesToFraming;
            meshes[size_t(a)].indices = pa->remainingIndices;
            meshes[size_t(b)].indices = pb->remainingIndices;
            if (out.meshGroups.size() == meshes.size()) out.meshGroups.push_back(out.meshGroups[size_t(winner)]);
            meshes.push_back(std::move(welded));
        }
    }
    // 6. Clean-up.
    std::vector<StillRenderScene::Mesh> kept;
    std::vector<int> keptGroups;
    const bool grouped = out.meshGroups.size() == meshes.size();
    for (size_t m = 0; m < meshes.size(); ++m) {
        if (meshes[m].indices.empty()) continue;
        kept.push_back(std::move(meshes[m]));
        if (grouped) keptGroups.push_back(out.meshGroups[m]);
    }
    meshes = std::move(kept);
    if (grouped) out.meshGroups = std::move(keptGroups);
    return out;
}

}  // namespace pivora
