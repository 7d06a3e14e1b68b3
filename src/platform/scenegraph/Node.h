// A node of the scene tree: a named place with a transform, children, and optionally a geometry,
// camera, light, skinner or morpher. Nodes are reference types made with Node::make(); a node owns
// its children and knows its parent weakly. The tree is edited and read on the main thread (or under
// the caller's own lock); world transforms are cached and recomputed lazily after changes.
//
// Transform: local = translate(position) · rotate(orientation) · scale(scale) · inverse(pivot).
// Euler angles follow the convention of SceneMath.h. The Euler angles a caller sets are kept as set
// (so 4 rad stays 4 rad); setting the orientation, rotation or transform derives them anew.
//
// Animation: key paths of a node are "position", "position.x|y|z", "eulerAngles" and components,
// "orientation" (quat), "rotation" (axis-angle vec4), "scale" and components, "opacity", "hidden"
// (scalar, nonzero hides), "transform" (mat4), and "camera.<field>" / "light.<field>" forwarded to
// the node's camera or light. Presentation values apply the players at an explicit scene time.
#pragma once

#include "platform/archive/KeyedCodable.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/SceneMath.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pivora {

class Camera;
class Constraint;
class Geometry;
class Light;
class Morpher;
class Skinner;

// A node's local transform values at one time.
struct NodePresentation {
    glm::vec3 position{0};
    glm::quat orientation{1, 0, 0, 0};
    glm::vec3 eulerAngles{0};
    glm::vec3 scale{1};
    glm::mat4 pivot{1.0f};
    double opacity = 1;
    bool hidden = false;

    glm::mat4 transform() const;  // translate · rotate · scale (without the pivot)
    glm::mat4 localMatrix() const;  // transform · inverse(pivot)
};

class Node : public Animatable, public KeyedCodable, public std::enable_shared_from_this<Node> {
public:
    Node();
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static std::shared_ptr<Node> make(std::string name = {});
    static std::shared_ptr<Node> make(std::shared_ptr<Geometry> geometry, std::string name = {});

    // Identity and tree
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    std::shared_ptr<Node> parent() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<Node>>& childNodes() const { return m_children; }
    // Adds at the end; a node that has another parent is first removed from it. Adding a node to
    // itself or to one of its own descendants is refused (it would make a cycle).
    void addChildNode(const std::shared_ptr<Node>& child);
    void insertChildNode(const std::shared_ptr<Node>& child, size_t index);
    void replaceChildNode(const std::shared_ptr<Node>& oldChild, const std::shared_ptr<Node>& newChild);
    void removeFromParentNode();
    bool isDescendant(const Node& ancestor) const;  // true when ancestor is above this node
    std::shared_ptr<Node> root() const;  // topmost ancestor (this node when it has no parent)

    // Search. Descendants are visited depth first, parents before children, children in order; the
    // node itself is not included.
    std::shared_ptr<Node> childNode(const std::string& name, bool recursively) const;
    std::vector<std::shared_ptr<Node>> childNodes(const std::function<bool(const Node&)>& predicate) const;
    // `visit` returns false to stop the walk.
    void enumerateChildNodes(const std::function<bool(const std::shared_ptr<Node>&)>& visit) const;
    // Like enumerateChildNodes, but the node itself first.
    void enumerateHierarchy(const std::function<bool(const std::shared_ptr<Node>&)>& visit);

    // Transform
    const glm::vec3& position() const { return m_position; }
    void setPosition(const glm::vec3& p);
    const glm::quat& orientation() const { return m_orientation; }
    void setOrientation(const glm::quat& q);
    glm::vec3 eulerAngles() const { return m_eulerAngles; }
    void setEulerAngles(const glm::vec3& e);
    glm::vec4 rotation() const;  // axis (x, y, z) and angle (w)
    void setRotation(const glm::vec4& axisAngle);
    const glm::vec3& scale() const { return m_scale; }
    void setScale(const glm::vec3& s);
    const glm::mat4& pivot() const { return m_pivot; }
    void setPivot(const glm::mat4& p);
    glm::mat4 transform() const;  // translate · rotate · scale, without the pivot
    void setTransform(const glm::mat4& m);
    glm::mat4 localMatrix() const;  // transform · inverse(pivot): what the parent applies

    // World transform: parent's world transform · localMatrix.
    const glm::mat4& worldTransform() const;
    void setWorldTransform(const glm::mat4& m);
    glm::vec3 worldPosition() const;
    void setWorldPosition(const glm::vec3& p);
    glm::quat worldOrientation() const;
    // Unit axes of the node in world space.
    glm::vec3 worldFront() const;  // −Z
    glm::vec3 worldUp() const;     // +Y
    glm::vec3 worldRight() const;  // +X
    // Turns the node so that its −Z axis points at a world point, with the given world up.
    void look(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0, 1, 0});

    // Conversions between the spaces of two nodes of one tree; a null node means world space.
    glm::vec3 convertPosition(const glm::vec3& p, const Node* fromNode) const;
    glm::vec3 convertPositionTo(const glm::vec3& p, const Node* toNode) const;
    glm::vec3 convertVector(const glm::vec3& v, const Node* fromNode) const;
    glm::vec3 convertVectorTo(const glm::vec3& v, const Node* toNode) const;
    glm::mat4 convertTransform(const glm::mat4& m, const Node* fromNode) const;
    glm::mat4 convertTransformTo(const glm::mat4& m, const Node* toNode) const;

    // Appearance
    bool isHidden() const { return m_hidden; }
    void setHidden(bool h) { m_hidden = h; }
    double opacity() const { return m_opacity; }
    void setOpacity(double o);
    unsigned categoryBitMask() const { return m_categoryBitMask; }
    void setCategoryBitMask(unsigned m) { m_categoryBitMask = m; }
    int renderingOrder() const { return m_renderingOrder; }
    void setRenderingOrder(int o) { m_renderingOrder = o; }
    bool castsShadow() const { return m_castsShadow; }
    void setCastsShadow(bool c) { m_castsShadow = c; }

    // Attachments
    const std::shared_ptr<Geometry>& geometry() const { return m_geometry; }
    void setGeometry(std::shared_ptr<Geometry> g) { m_geometry = std::move(g); }
    const std::shared_ptr<Camera>& camera() const { return m_camera; }
    void setCamera(std::shared_ptr<Camera> c) { m_camera = std::move(c); }
    const std::shared_ptr<Light>& light() const { return m_light; }
    void setLight(std::shared_ptr<Light> l) { m_light = std::move(l); }
    const std::shared_ptr<Skinner>& skinner() const { return m_skinner; }
    void setSkinner(std::shared_ptr<Skinner> s) { m_skinner = std::move(s); }
    const std::shared_ptr<Morpher>& morpher() const { return m_morpher; }
    void setMorpher(std::shared_ptr<Morpher> m) { m_morpher = std::move(m); }
    // Applied in order by Scene::updateAtTime (Constraint.h); clones share them.
    const std::vector<std::shared_ptr<Constraint>>& constraints() const { return m_constraints; }
    void setConstraints(std::vector<std::shared_ptr<Constraint>> c) { m_constraints = std::move(c); }

    // Copies. clone(): the whole subtree with new nodes that share geometry, materials, cameras,
    // lights, skinners and morphers (and the animation players). deepCopy(): the same, but with
    // copies of geometries (and their materials), cameras and lights, so editing the copy leaves
    // the original alone. Skinner bones that lie inside the copied subtree are remapped.
    std::shared_ptr<Node> clone() const;
    std::shared_ptr<Node> deepCopy() const;

    // Bounds. boundingBox(): the node's geometry and all visible-or-not descendants' geometry, in
    // the node's own space (its transform excluded). geometryBoundingBox(): the geometry alone.
    // worldBoundingBox(): axis-aligned in world space around the same content.
    BoundingBox boundingBox() const;
    BoundingBox geometryBoundingBox() const;
    BoundingBox worldBoundingBox() const;
    BoundingSphere boundingSphere() const;
    BoundingSphere worldBoundingSphere() const;

    // Presentation at an explicit scene time (animations applied). presentationWorldTransform walks
    // the ancestors; Scene::updateAtTime caches the world transforms of a whole tree, read back with
    // cachedPresentationWorldTransform().
    NodePresentation modelPresentation() const;  // the set values, no animations
    NodePresentation presentation(double sceneTime) const;
    glm::mat4 presentationWorldTransform(double sceneTime) const;
    // The value of one key path at a time ("position.x", "eulerAngles", "camera.focusDistance"...);
    // nullopt for an unknown key path or a missing camera or light.
    std::optional<AnimationValue> presentationValue(const std::string& keyPath, double sceneTime) const;
    // The node's camera and light with the animations of both the attachment and the node's
    // "camera." / "light." key paths applied; null when the node has none.
    std::shared_ptr<Camera> presentationCamera(double sceneTime) const;
    std::shared_ptr<Light> presentationLight(double sceneTime) const;
    // Hidden or transparent at a time, counting every ancestor (opacity multiplies down the tree).
    bool isPresentationHidden(double sceneTime) const;
    double presentationWorldOpacity(double sceneTime) const;

    // Cached by Scene::updateAtTime (and Node::updatePresentation for a subtree), constraints
    // included; the on-demand presentation functions above leave constraints out.
    const glm::mat4& cachedPresentationWorldTransform() const { return m_presentationWorld; }
    double cachedPresentationWorldOpacity() const { return m_presentationOpacity; }
    bool cachedPresentationHidden() const { return m_presentationHidden; }
    void updatePresentation(double sceneTime);
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    friend class Scene;
    void markWorldDirty();
    void modelChanged(const char* keyPath, const AnimationValue& from, const AnimationValue& to);
    void updatePresentationRecursive(double sceneTime, const glm::mat4& parentWorld, double parentOpacity,
                                     bool parentHidden, const glm::mat4* pointOfViewWorld);
    std::shared_ptr<Node> copyTree(bool deep) const;

    std::string m_name;
    std::weak_ptr<Node> m_parent;
    std::vector<std::shared_ptr<Node>> m_children;

    glm::vec3 m_position{0};
    glm::quat m_orientation{1, 0, 0, 0};
    glm::vec3 m_eulerAngles{0};
    glm::vec3 m_scale{1};
    glm::mat4 m_pivot{1.0f};
    bool m_hasPivot = false;

    bool m_hidden = false;
    double m_opacity = 1;
    unsigned m_categoryBitMask = 1;
    int m_renderingOrder = 0;
    bool m_castsShadow = true;

    std::shared_ptr<Geometry> m_geometry;
    std::shared_ptr<Camera> m_camera;
    std::shared_ptr<Light> m_light;
    std::shared_ptr<Skinner> m_skinner;
    std::shared_ptr<Morpher> m_morpher;
    std::vector<std::shared_ptr<Constraint>> m_constraints;

    mutable glm::mat4 m_world{1.0f};
    mutable bool m_worldDirty = true;
    glm::mat4 m_presentationWorld{1.0f};
    double m_presentationOpacity = 1;
    bool m_presentationHidden = false;
};

}  // namespace pivora
