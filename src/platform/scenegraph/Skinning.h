// Skinning and morphing of a node's geometry. A `Skinner` deforms the base geometry by joints
// (bones): each vertex follows up to four joints with weights, through the joints' inverse bind
// matrices. A `Morpher` blends the base geometry with target geometries by weights. The renderer
// and hit tests read the deformed positions through `deformedPositions`.
#pragma once

#include "platform/archive/KeyedCodable.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Geometry.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <vector>

namespace pivora {

class Node;

class Skinner : public KeyedCodable {
public:
    Skinner() = default;
    static std::shared_ptr<Skinner> make() { return std::make_shared<Skinner>(); }

    std::shared_ptr<Geometry> baseGeometry;           // usually the node's own geometry
    glm::mat4 baseGeometryBindTransform{1.0f};         // world transform of the mesh when bound
    std::vector<glm::mat4> boneInverseBindTransforms;  // one per bone
    GeometrySource boneWeights;                        // per vertex, up to 4 weights
    GeometrySource boneIndices;                        // per vertex, up to 4 indices into bones

    // Joints are held weakly: they live in the node tree, which may also own the skinned node.
    std::vector<std::shared_ptr<Node>> bones() const;
    void setBones(const std::vector<std::shared_ptr<Node>>& bones);
    std::shared_ptr<Node> skeleton() const { return m_skeleton.lock(); }
    void setSkeleton(const std::shared_ptr<Node>& n) { m_skeleton = n; }

    // Vertex positions in the skinned node's space at a scene time (presentation transforms), or
    // the base positions when a bone is gone.
    std::vector<glm::vec3> deformedPositions(const Node& skinnedNode, double sceneTime) const;
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    std::vector<std::weak_ptr<Node>> m_bones;
    std::weak_ptr<Node> m_skeleton;
};

// Animatable key paths: "weights[i]" (scalar).
class Morpher : public Animatable, public KeyedCodable {
public:
    enum class CalculationMode { Normalized, Additive };

    Morpher() = default;
    static std::shared_ptr<Morpher> make() { return std::make_shared<Morpher>(); }

    std::vector<std::shared_ptr<Geometry>> targets;
    std::vector<double> weights;  // one per target; missing weights are 0
    CalculationMode calculationMode = CalculationMode::Normalized;
    bool unifiesNormals = false;

    std::vector<double> presentationWeights(double sceneTime) const;
    // Base positions blended with the targets' positions by the weights at a scene time.
    std::vector<glm::vec3> morphedPositions(const Geometry& base, double sceneTime) const;
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

}  // namespace pivora
