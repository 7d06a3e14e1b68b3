// Detached copies of the animated scene. `SceneHierarchySnapshot` records the live node tree (which
// nodes, in which order, with which children; the transform gizmo's node left out) and holds the
// nodes weakly. `DetachedAnimationScene` clones a scene along such a record into a scene of its
// own — nodes, cameras and lights copied without animations, geometries copied with plain
// shape-only materials (or the caller's material transform), skins remapped to the copied bones —
// and replays the source's animations on the copy, so that features which look at other times
// than the canvas shows (retime previews, command-line inspection, camera sampling) can bring the
// copy to any time without touching the document. Universal screens of the copy take, at each time,
// the size their device's layout gives then. Main thread.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pivora {

class DeviceUniversalSceneGeometry;
class Material;
class Node;
class Scene;

class SceneHierarchySnapshot {
public:
    static std::shared_ptr<SceneHierarchySnapshot> record(const std::shared_ptr<Node>& root);
    // The shared record of a scene root, kept for everything that copies that scene: the tree is
    // recorded again and the earlier record kept when nothing changed. Any thread; one lock.
    static std::shared_ptr<SceneHierarchySnapshot> capture(const std::shared_ptr<Node>& root);
    // The last capture of a live root; null when there was none.
    static std::shared_ptr<SceneHierarchySnapshot> captured(const Node* root);
    // Every recorded node in pre-order; released nodes read as null.
    std::vector<std::shared_ptr<Node>> ordered() const;
    // The recorded children of a node, in order.
    const std::vector<const Node*>& children(const Node* node) const;

private:
    void recordNode(const std::shared_ptr<Node>& node);
    bool sameTree(const SceneHierarchySnapshot& other) const;
    std::vector<std::weak_ptr<Node>> m_ordered;
    std::map<const Node*, std::vector<const Node*>> m_children;
};

class DetachedAnimationScene {
public:
    using MaterialTransform = std::function<std::shared_ptr<Material>(const std::shared_ptr<Material>&)>;

    // Nullptr when the point of view is not a live recorded node, its copy has no camera, or a
    // skinned node's bone was not copied.
    static std::unique_ptr<DetachedAnimationScene> cloneScene(const Scene& source, const std::shared_ptr<Node>& pointOfView,
                                                              std::shared_ptr<SceneHierarchySnapshot> hierarchy,
                                                              MaterialTransform materialTransform, double width,
                                                              double height);
    // Brings the copy to a scene time: every replayed animation evaluated at `time`, every universal
    // screen sized for what it shows then.
    void renderSnapshot(double time);

    const std::shared_ptr<Scene>& scene() const { return m_scene; }
    const std::shared_ptr<Node>& pointOfView() const { return m_pointOfView; }
    // The copy of a live source node, or null.
    std::shared_ptr<Node> copyOf(const Node* source) const;
    bool requiresSnapshot() const { return m_requiresSnapshot; }
    std::pair<double, double> viewportSize() const { return m_viewport; }
    double sceneTime() const { return m_sceneTime; }

private:
    std::shared_ptr<Scene> m_scene;
    std::shared_ptr<Node> m_pointOfView;
    std::map<const Node*, std::shared_ptr<Node>> m_nodes;
    std::vector<std::shared_ptr<DeviceUniversalSceneGeometry>> m_universalGeometries;
    bool m_requiresSnapshot = false;
    std::pair<double, double> m_viewport{1, 1};
    double m_sceneTime = 0;
};

// The axis-aligned bounds of a box's eight corners under a transform.
std::pair<glm::vec3, glm::vec3> transformedBoxCorners(const glm::mat4& transform, const glm::vec3& minimum,
                                                      const glm::vec3& maximum);
// The eight corners of a box, in the body bounds' corner order, widened to doubles.
std::array<glm::dvec3, 8> boundsCorners(const glm::vec3& minimum, const glm::vec3& maximum);

}  // namespace pivora
