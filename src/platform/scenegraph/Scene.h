// A scene: one node tree under a root node, plus the background drawn behind it and the lighting
// environment that lights it. The scene is a reference type held by whoever shows it (the canvas, an
// offscreen renderer, a detached copy). `updateAtTime` evaluates every animation of the tree at an
// explicit scene time and caches the nodes' presentation world transforms for the renderer.
#pragma once

#include "platform/archive/KeyedCodable.h"
#include "platform/scenegraph/Material.h"

#include <memory>
#include <string>

namespace pivora {

class Node;

class Scene : public KeyedCodable {
public:
    Scene();
    static std::shared_ptr<Scene> make() { return std::make_shared<Scene>(); }

    const std::shared_ptr<Node>& rootNode() const { return m_root; }

    // Drawn behind everything: a colour or an equirectangular image (an HDR float image for skies).
    const std::shared_ptr<MaterialProperty>& background() const { return m_background; }
    // Image-based lighting; its intensity scales the environment's light.
    const std::shared_ptr<MaterialProperty>& lightingEnvironment() const { return m_lightingEnvironment; }

    bool isPaused() const { return m_paused; }
    void setPaused(bool p) { m_paused = p; }

    // Linear fog between the two distances from the point of view; colour and distances in scene units.
    Color fogColor = Color::white(1);
    double fogStartDistance = 0;
    double fogEndDistance = 0;  // 0: no fog
    double fogDensityExponent = 1;

    // Evaluates the whole tree at a scene time (see Node::updatePresentation). Constraints are
    // applied; billboards face `pointOfView` (a node of this scene with a camera) when one is given.
    void updateAtTime(double sceneTime, const Node* pointOfView = nullptr);
    double lastUpdateTime() const { return m_lastUpdateTime; }

    // A node anywhere in the tree by name (depth first), or null.
    std::shared_ptr<Node> findNode(const std::string& name) const;
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    std::shared_ptr<Node> m_root;
    std::shared_ptr<MaterialProperty> m_background;
    std::shared_ptr<MaterialProperty> m_lightingEnvironment;
    bool m_paused = false;
    double m_lastUpdateTime = 0;
};

}  // namespace pivora
