// DevicePoseBodyBounds: a body (a device's node tree, or any node tree) as a solid for placement.
// A walk turns the body's visible geometry, posed by its skin, into contact instances (cached meshes
// placed by matrices in a frame the caller chooses); a snapshot adds the points of every used vertex,
// the corners of each mesh's box, the bounds with their lowest point and whether finite contact is
// possible. Meshes come from a process-wide cache keyed weakly by geometry and guarded by one lock;
// the cache starts each geometry without hierarchy and `prepareContactMeshes` upgrades it to a
// contact-ready one built on a worker thread. Walks and snapshots run on the main thread; failures
// give no result, never an error, and are logged on the "PhysicalBody" category.
#pragma once

#include "scene/contact/BodyContactMesh.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pivora {

class Geometry;
class Node;
class Skinner;

namespace DevicePoseBodyBounds {

struct Bounds {
    glm::vec3 minimum{0}, maximum{0};
    glm::vec3 lowestPoint{0};  // the first point with the smallest y
};

struct Snapshot {
    Bounds bounds;
    std::vector<glm::dvec3> framingCorners;  // eight per instance with points
    std::vector<glm::vec3> points;           // every instance's active vertices, in the snapshot's frame
    std::vector<BodyContactInstance> instances;
    bool supportsFiniteContact = true;
};

// What a cached mesh was read under: the geometry's data revision and, for boxes, their parameters.
struct Signature {
    uint64_t revision = 0;
    std::vector<double> box;
    bool skinnedBox = false;
    Signature(const Geometry& geometry, bool skinned);
    friend bool operator==(const Signature&, const Signature&) = default;
};

struct CachedMesh {
    Signature signature;
    std::shared_ptr<const BodyContactMesh> mesh;
    bool supportsFiniteContact = true;
};

// The walk's inputs and the flags it updates.
struct BodyWalk {
    std::shared_ptr<Node> excluded;            // left out with its subtree
    std::optional<double> presentationTime;    // read animated transforms at this scene time
    std::shared_ptr<Node> reference;           // R: instance matrices are M × (world expressed in R)
    glm::mat4 matrix{1.0f};                    // M
    bool supportsFiniteContact = true;         // only ever cleared
    bool rejected = false;                     // only ever set
    std::vector<BodyContactInstance> instances;
};

// The node filter: excluded, hidden, transparent, "Shadows", "Labels", "sceneLabel…" and
// "Device Labels Attachment…" nodes are left out with their descendants.
bool isContactCandidate(const Node& node, const Node* excluded);

// Appends one instance per usable geometry of the node and its descendants.
void collectBodyContactMeshes(const std::shared_ptr<Node>& node, BodyWalk& walk);
// The snapshot of walked instances; nullopt without points or with a non-finite point.
std::optional<Snapshot> collectBodyWorldPoints(const std::vector<BodyContactInstance>& instances,
                                               bool supportsFiniteContact);
// Walks the body in its own frame through M and makes the snapshot; nullopt when rejected.
std::optional<Snapshot> snapshot(const std::shared_ptr<Node>& body, const std::shared_ptr<Node>& excluded,
                                 const std::shared_ptr<Node>& reference, const glm::mat4& matrix,
                                 std::optional<double> presentationTime = std::nullopt);
// The snapshot of points already in the caller's frame (a dragged floor prop's single point).
std::optional<Snapshot> pointSnapshot(const std::vector<glm::vec3>& points);
// (minimum + maximum) / 2 of the body walked in its own frame through M.
std::optional<glm::vec3> bodyCenter(const std::shared_ptr<Node>& body, const std::shared_ptr<Node>& excluded,
                                    const glm::mat4& matrix);
std::array<glm::vec3, 8> boxCorners(const glm::vec3& minimum, const glm::vec3& maximum);

// Skinning of cached bind-pose vertices to the node's current pose, in the node's own space.
std::vector<glm::mat4> skinMatrices(const Skinner& skinner, const glm::mat4& inverseWorld,
                                    std::optional<double> presentationTime);
std::optional<std::vector<glm::vec3>> skinnedVertices(const std::vector<glm::vec3>& vertices, const Skinner& skinner,
                                                      const std::vector<glm::mat4>& matrices);

// The mesh cache.
std::shared_ptr<const CachedMesh> cachedMesh(const std::shared_ptr<Geometry>& geometry, bool skinned);
std::shared_ptr<const CachedMesh> lookupCachedMesh(const Geometry& geometry, const Signature& signature);
// Stores a contact-ready build when the geometry still has the signature it was built under.
bool storeContactReadyMesh(const std::shared_ptr<Geometry>& geometry, const Signature& builtUnder,
                           const CachedMesh& previous, std::shared_ptr<const BodyContactMesh> mesh);
// Lets a copy that shares its source's data use the source's entry.
void shareCachedMesh(const std::shared_ptr<Geometry>& source, const std::shared_ptr<Geometry>& copy, bool skinned);
// Vertices, triangles and whether the topology supports finite contact; nullopt when unusable.
struct ReadGeometry {
    std::vector<glm::vec3> vertices;
    std::vector<BodyContactMesh::Triangle> triangles;
    bool supportsFiniteContact = true;
};
std::optional<ReadGeometry> readGeometry(const Geometry& geometry, bool skinned);

// Contact mesh preparation in three steps, so that the builds can run off the main thread: the
// candidates' geometries whose cached mesh lacks its hierarchy (main thread), their hierarchies
// built one after another (any thread; stops early when cancelled), and the stores (main thread),
// which give back the geometries whose data changed meanwhile and must be built again.
struct PendingBuild {
    std::shared_ptr<Geometry> geometry;
    bool skinned = false;
    std::shared_ptr<const CachedMesh> entry;
};
std::vector<PendingBuild> pendingContactBuilds(const std::shared_ptr<Node>& root, const std::shared_ptr<Node>& excluded);
std::vector<std::shared_ptr<const BodyContactMesh>> buildContactMeshes(const std::vector<PendingBuild>& pending,
                                                                       const std::atomic<bool>& cancelled);
std::vector<PendingBuild> storeContactBuilds(const std::vector<PendingBuild>& pending,
                                             const std::vector<std::shared_ptr<const BodyContactMesh>>& built);
// All three in a row, the builds on a worker while the caller waits. Returns false when
// `cancelled` was set (entries stored so far stay).
bool prepareContactMeshes(const std::shared_ptr<Node>& root, const std::shared_ptr<Node>& excluded,
                          const std::atomic<bool>& cancelled);
// True when every instance's mesh is contact-ready (true for none).
bool allContactReady(const std::vector<BodyContactInstance>& instances);

}  // namespace DevicePoseBodyBounds

}  // namespace pivora
