#include "scene/contact/DevicePoseBodyBounds.h"

#include "platform/foundation/Log.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Skinning.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <mutex>

namespace pivora::DevicePoseBodyBounds {

namespace {

void logPhysicalBody(const std::string& message) { ConsoleLogger::write(LogLevel::error, "PhysicalBody", message); }

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The cache: geometry identity → entry, with the geometry held weakly so that entries of released
// geometries can be told apart from a new geometry at the same address.
struct CacheSlot {
    std::weak_ptr<Geometry> geometry;
    std::shared_ptr<const CachedMesh> entry;
};
std::mutex& cacheLock() {
    static std::mutex lock;
    return lock;
}
std::map<const Geometry*, CacheSlot>& cacheMap() {
    static std::map<const Geometry*, CacheSlot> map;
    return map;
}

void store(const std::shared_ptr<Geometry>& geometry, std::shared_ptr<const CachedMesh> entry) {
    std::lock_guard lock(cacheLock());
    auto& map = cacheMap();
    // Drop the entries whose geometries are gone, so the map follows the scenes' lifetime.
    for (auto it = map.begin(); it != map.end();)
        it = it->second.geometry.expired() ? map.erase(it) : std::next(it);
    map[geometry.get()] = {geometry, std::move(entry)};
}

glm::mat4 worldTransformOf(const Node& node, std::optional<double> presentationTime) {
    return presentationTime ? node.presentationWorldTransform(*presentationTime) : node.worldTransform();
}

bool usableMatrix(const glm::mat4& m) {
    const float d = glm::determinant(m);
    return d != 0 && std::isfinite(d);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

Signature::Signature(const Geometry& geometry, bool skinned) : revision(geometry.revision()) {
    if (geometry.kind() == Geometry::Kind::Box) {
        const auto& b = static_cast<const BoxGeometry&>(geometry);
        box = {b.width(), b.height(), b.length(), b.chamferRadius(), 1, 1, 1, double(b.chamferSegmentCount())};
        skinnedBox = skinned;
    }
}

bool isContactCandidate(const Node& node, const Node* excluded) {
    if (&node == excluded || node.isHidden() || !(node.opacity() > 0)) return false;
    const std::string& name = node.name();
    if (name == "Shadows" || name == "Labels") return false;
    return !startsWith(name, "sceneLabel") && !startsWith(name, "Device Labels Attachment");
}

std::optional<ReadGeometry> readGeometry(const Geometry& geometry, bool skinned) {
    int vertexSources = 0;
    for (const auto& source : geometry.sources()) vertexSources += source.semantic == GeometrySemantic::Vertex;
    const GeometrySource* source = geometry.source(GeometrySemantic::Vertex);
    if (!source || source->componentCount < 3 || source->vertexCount() < 1) {
        logPhysicalBody("Unsupported physical vertex format");
        return std::nullopt;
    }
    ReadGeometry read;
    const size_t n = source->vertexCount();
    read.vertices.reserve(n);
    for (size_t i = 0; i < n; ++i) read.vertices.push_back(source->vec3At(i));

    const bool isBox = geometry.kind() == Geometry::Kind::Box;
    if (isBox && static_cast<const BoxGeometry&>(geometry).chamferRadius() == 0 && !skinned) {
        // A plain box fills exactly the box it reports, whatever its tessellation left.
        glm::vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
        for (const auto& v : read.vertices)
            for (int c = 0; c < 3; ++c)
                if (!std::isnan(v[c])) {
                    lo[c] = std::min(lo[c], v[c]);
                    hi[c] = std::max(hi[c], v[c]);
                }
        const glm::vec3 extent = hi - lo;
        if (!(extent.x > 0 && extent.y > 0 && extent.z > 0)) return std::nullopt;
        const BoundingBox box = geometry.boundingBox();
        const glm::vec3 bmin(box.min), bmax(box.max);
        for (auto& v : read.vertices) v = (v - lo) * (bmax - bmin) / extent + bmin;
    }

    const bool proceduralSkin = isBox && skinned;
    bool ok = vertexSources == 1 && !proceduralSkin;
    if (ok) {
        for (const auto& element : geometry.elements()) {
            const auto& idx = element.indices;
            for (uint32_t i : idx)
                if (i >= n) {
                    ok = false;
                    break;
                }
            if (!ok) break;
            switch (element.primitiveType) {
            case PrimitiveType::Triangles:
                for (size_t k = 0; k + 2 < idx.size(); k += 3) read.triangles.push_back({idx[k], idx[k + 1], idx[k + 2]});
                break;
            case PrimitiveType::TriangleStrip:
                for (size_t k = 0; k + 2 < idx.size(); ++k) read.triangles.push_back({idx[k], idx[k + 1], idx[k + 2]});
                break;
            case PrimitiveType::Lines:
                for (size_t k = 0; k + 1 < idx.size(); k += 2) read.triangles.push_back({idx[k], idx[k + 1], idx[k + 1]});
                break;
            case PrimitiveType::Points:
                for (uint32_t i : idx) read.triangles.push_back({i, i, i});
                break;
            }
        }
    }
    if (!ok) {
        logPhysicalBody("Unsupported physical topology or procedural skin; finite contact disabled for this body");
        read.triangles.clear();
        read.supportsFiniteContact = false;
    }
    return read;
}

std::shared_ptr<const CachedMesh> lookupCachedMesh(const Geometry& geometry, const Signature& signature) {
    std::lock_guard lock(cacheLock());
    auto& map = cacheMap();
    auto it = map.find(&geometry);
    if (it == map.end() || it->second.geometry.expired() || !(it->second.entry->signature == signature)) return nullptr;
    return it->second.entry;
}

std::shared_ptr<const CachedMesh> cachedMesh(const std::shared_ptr<Geometry>& geometry, bool skinned) {
    if (!geometry) return nullptr;
    Signature signature(*geometry, skinned);
    if (auto hit = lookupCachedMesh(*geometry, signature)) return hit;
    auto read = readGeometry(*geometry, skinned);
    if (!read) return nullptr;
    auto mesh = BodyContactMesh::make(std::move(read->vertices), std::move(read->triangles), false);
    if (!mesh) return nullptr;
    auto entry = std::make_shared<const CachedMesh>(CachedMesh{std::move(signature), std::move(mesh), read->supportsFiniteContact});
    store(geometry, entry);
    return entry;
}

bool storeContactReadyMesh(const std::shared_ptr<Geometry>& geometry, const Signature& builtUnder,
                           const CachedMesh& previous, std::shared_ptr<const BodyContactMesh> mesh) {
    if (!mesh || !geometry) return false;
    // A geometry whose data changed while its hierarchy was built keeps its entry.
    if (!(Signature(*geometry, builtUnder.skinnedBox) == builtUnder)) return false;
    store(geometry, std::make_shared<const CachedMesh>(CachedMesh{builtUnder, std::move(mesh), previous.supportsFiniteContact}));
    return true;
}

void shareCachedMesh(const std::shared_ptr<Geometry>& source, const std::shared_ptr<Geometry>& copy, bool skinned) {
    if (!source || !copy) return;
    const Signature s(*source, skinned), c(*copy, skinned);
    if (!(s == c)) return;
    if (auto entry = lookupCachedMesh(*source, s)) store(copy, entry);
}

std::vector<glm::mat4> skinMatrices(const Skinner& skinner, const glm::mat4& inverseWorld,
                                    std::optional<double> presentationTime) {
    const auto bones = skinner.bones();
    const size_t count = std::min(bones.size(), skinner.boneInverseBindTransforms.size());
    std::vector<glm::mat4> matrices;
    matrices.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const glm::mat4 bone = bones[i] ? worldTransformOf(*bones[i], presentationTime) : glm::mat4(1.0f);
        matrices.push_back(inverseWorld * bone * skinner.boneInverseBindTransforms[i] * skinner.baseGeometryBindTransform);
    }
    return matrices;
}

std::optional<std::vector<glm::vec3>> skinnedVertices(const std::vector<glm::vec3>& vertices, const Skinner& skinner,
                                                      const std::vector<glm::mat4>& matrices) {
    const auto& weights = skinner.boneWeights;
    const auto& indices = skinner.boneIndices;
    const int k = weights.componentCount;
    if (k < 1 || weights.vertexCount() != vertices.size() || indices.vertexCount() != weights.vertexCount() ||
        indices.componentCount < k || skinner.bones().size() != matrices.size())
        return std::nullopt;
    std::vector<glm::vec3> out(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        glm::vec3 sum(0);
        const glm::vec4 v(vertices[i], 1);
        for (int j = 0; j < k; ++j) {
            const float w = weights.data[i * size_t(k) + size_t(j)];
            if (w == 0) continue;
            if (!std::isfinite(w)) return std::nullopt;
            const float b = indices.data[i * size_t(indices.componentCount) + size_t(j)];
            if (!(b >= 0) || size_t(b) >= matrices.size()) return std::nullopt;
            sum += w * glm::vec3(matrices[size_t(b)] * v);
        }
        out[i] = sum;
    }
    return out;
}

void collectBodyContactMeshes(const std::shared_ptr<Node>& node, BodyWalk& walk) {
    if (!node || !isContactCandidate(*node, walk.excluded.get())) return;
    if (node->morpher()) {
        walk.supportsFiniteContact = false;
        logPhysicalBody("Morph deformation is unsupported; finite contact disabled for this body");
    }
    const auto& geometry = node->geometry();
    if (geometry && geometry->kind() != Geometry::Kind::Floor) {
        const auto& skinner = node->skinner();
        if (auto entry = cachedMesh(geometry, skinner != nullptr)) {
            if (!entry->supportsFiniteContact) walk.supportsFiniteContact = false;
            const glm::mat4 world = worldTransformOf(*node, walk.presentationTime);
            const glm::mat4 toReference =
                walk.reference ? glm::inverse(worldTransformOf(*walk.reference, walk.presentationTime)) : glm::mat4(1.0f);
            if (skinner && !skinner->bones().empty()) {
                if (!usableMatrix(world)) {
                    walk.rejected = true;
                    return;
                }
                const auto matrices = skinMatrices(*skinner, glm::inverse(world), walk.presentationTime);
                auto deformedPositions = skinnedVertices(entry->mesh->vertices(), *skinner, matrices);
                auto deformed = deformedPositions ? entry->mesh->deformed(std::move(*deformedPositions)) : nullptr;
                if (!deformed) walk.rejected = true;
                else walk.instances.push_back({deformed, walk.matrix * toReference * world});
            } else {
                walk.instances.push_back({entry->mesh, walk.matrix * toReference * world});
            }
        } else {
            walk.supportsFiniteContact = false;
        }
    }
    for (const auto& child : node->childNodes()) collectBodyContactMeshes(child, walk);
}

std::array<glm::vec3, 8> boxCorners(const glm::vec3& lo, const glm::vec3& hi) {
    return {glm::vec3{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z},
            {hi.x, lo.y, lo.z},          {hi.x, lo.y, hi.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}};
}

std::optional<Snapshot> collectBodyWorldPoints(const std::vector<BodyContactInstance>& instances,
                                               bool supportsFiniteContact) {
    Snapshot s;
    for (const auto& instance : instances) {
        const auto& mesh = *instance.mesh;
        if (mesh.activeVertexIndices().empty()) continue;
        const glm::mat4& l = instance.localToWorld;
        for (int64_t index : mesh.activeVertexIndices())
            s.points.push_back(glm::vec3(l * glm::vec4(mesh.vertices()[size_t(index)], 1)));
        for (const auto& corner : boxCorners(mesh.minimum(), mesh.maximum()))
            s.framingCorners.push_back(glm::dvec3(glm::vec3(l * glm::vec4(corner, 1))));
    }
    if (s.points.empty()) return std::nullopt;
    s.bounds.minimum = s.bounds.maximum = s.bounds.lowestPoint = s.points.front();
    for (const auto& p : s.points) {
        if (!finite(p)) return std::nullopt;
        s.bounds.minimum = glm::min(s.bounds.minimum, p);
        s.bounds.maximum = glm::max(s.bounds.maximum, p);
        if (p.y < s.bounds.lowestPoint.y) s.bounds.lowestPoint = p;
    }
    s.instances = instances;
    s.supportsFiniteContact = supportsFiniteContact;
    return s;
}

std::optional<Snapshot> snapshot(const std::shared_ptr<Node>& body, const std::shared_ptr<Node>& excluded,
                                 const std::shared_ptr<Node>& reference, const glm::mat4& matrix,
                                 std::optional<double> presentationTime) {
    BodyWalk walk;
    walk.excluded = excluded;
    walk.reference = reference;
    walk.matrix = matrix;
    walk.presentationTime = presentationTime;
    collectBodyContactMeshes(body, walk);
    if (walk.rejected) {
        logPhysicalBody("Unsupported skin data; physical snapshot was rejected");
        return std::nullopt;
    }
    return collectBodyWorldPoints(walk.instances, walk.supportsFiniteContact);
}

std::optional<Snapshot> pointSnapshot(const std::vector<glm::vec3>& points) {
    std::vector<BodyContactMesh::Triangle> triangles;
    for (size_t j = 0; j < points.size(); ++j) triangles.push_back({int64_t(j), int64_t(j), int64_t(j)});
    auto mesh = BodyContactMesh::make(points, std::move(triangles), true);
    if (!mesh) return std::nullopt;
    return collectBodyWorldPoints({{mesh, glm::mat4(1.0f)}}, true);
}

std::optional<glm::vec3> bodyCenter(const std::shared_ptr<Node>& body, const std::shared_ptr<Node>& excluded,
                                    const glm::mat4& matrix) {
    auto s = snapshot(body, excluded, body, matrix);
    if (!s) return std::nullopt;
    return (s->bounds.minimum + s->bounds.maximum) * 0.5f;
}

bool allContactReady(const std::vector<BodyContactInstance>& instances) {
    for (const auto& instance : instances)
        if (!instance.mesh || !instance.mesh->isContactReady()) return false;
    return true;
}

namespace {

void collectPending(const std::shared_ptr<Node>& node, const Node* excluded, std::vector<PendingBuild>& pending) {
    if (!isContactCandidate(*node, excluded)) return;
    const auto& geometry = node->geometry();
    if (geometry && geometry->kind() != Geometry::Kind::Floor) {
        const bool skinned = node->skinner() != nullptr;
        auto entry = cachedMesh(geometry, skinned);
        const bool listed = std::any_of(pending.begin(), pending.end(),
                                        [&](const PendingBuild& p) { return p.geometry == geometry; });
        if (entry && !entry->mesh->isContactReady() && !listed) pending.push_back({geometry, skinned, entry});
    }
    for (const auto& child : node->childNodes()) collectPending(child, excluded, pending);
}

}  // namespace

std::vector<PendingBuild> pendingContactBuilds(const std::shared_ptr<Node>& root, const std::shared_ptr<Node>& excluded) {
    std::vector<PendingBuild> pending;
    if (root) collectPending(root, excluded.get(), pending);
    return pending;
}

std::vector<std::shared_ptr<const BodyContactMesh>> buildContactMeshes(const std::vector<PendingBuild>& pending,
                                                                       const std::atomic<bool>& cancelled) {
    std::vector<std::shared_ptr<const BodyContactMesh>> built;
    for (const auto& p : pending) {
        if (cancelled.load()) break;
        built.push_back(BodyContactMesh::makeCancellable(p.entry->mesh->vertices(), p.entry->mesh->triangles(), cancelled));
    }
    return built;
}

std::vector<PendingBuild> storeContactBuilds(const std::vector<PendingBuild>& pending,
                                             const std::vector<std::shared_ptr<const BodyContactMesh>>& built) {
    std::vector<PendingBuild> again;
    for (size_t i = 0; i < pending.size(); ++i) {
        const auto& p = pending[i];
        const auto mesh = i < built.size() ? built[i] : nullptr;
        if (mesh && storeContactReadyMesh(p.geometry, p.entry->signature, *p.entry, mesh)) continue;
        if (Signature(*p.geometry, p.skinned) == p.entry->signature) continue;  // a build that gave nothing
        // The geometry changed while its hierarchy was built: read it again and build anew.
        if (auto entry = cachedMesh(p.geometry, p.skinned); entry && !entry->mesh->isContactReady())
            again.push_back({p.geometry, p.skinned, entry});
    }
    return again;
}

bool prepareContactMeshes(const std::shared_ptr<Node>& root, const std::shared_ptr<Node>& excluded,
                          const std::atomic<bool>& cancelled) {
    if (cancelled.load()) return false;
    auto pending = pendingContactBuilds(root, excluded);
    for (int round = 0; !pending.empty() && round < 4; ++round) {
        // One worker builds the hierarchies one after another from the immutable cached meshes.
        auto work = std::async(std::launch::async, [&cancelled, &pending] { return buildContactMeshes(pending, cancelled); });
        const auto built = work.get();
        if (cancelled.load()) return false;
        pending = storeContactBuilds(pending, built);
    }
    return !cancelled.load();
}

}  // namespace pivora::DevicePoseBodyBounds
