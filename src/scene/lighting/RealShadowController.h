// The real shadow of one scene: a plane that shows nothing but shadow (a floor under the devices or
// a wall behind them) and a directional light whose shadow map of the devices falls on it. The
// controller adds both nodes to the scene's root ("Custom Shadow Receiver", category 8, and
// "Custom Shadow Light", light category 13), keeps labels, baked shadow planes and tags from
// casting, places plane and light from the document's RealShadowSettings and fades the shadow out
// with the distance from each device's footprint through shader hooks on the plane's material.
//
// Made by the shadow coordinator the first time the custom look is applied to a scene; releasing
// it puts back the casters it switched off and removes its two nodes. Main thread, except the fade
// constraint, which the renderer evaluates while it draws.
#pragma once

#include "state/ShadowAppearance.h"

#include <glm/vec3.hpp>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Device;
class Node;
class Scene;

class RealShadowController : public std::enable_shared_from_this<RealShadowController> {
public:
    struct CasterMesh {
        std::shared_ptr<Node> node;
        glm::vec3 minimum;
        glm::vec3 maximum;
    };

    static constexpr unsigned receiverCategory = 8;
    static constexpr unsigned lightCategory = 13;
    static constexpr unsigned nonCasterCategory = 2;
    static constexpr int maximumFadeRectangles = 64;

    static std::shared_ptr<RealShadowController> make(const std::shared_ptr<Scene>& scene);
    explicit RealShadowController(const std::shared_ptr<Scene>& scene);
    ~RealShadowController();
    RealShadowController(const RealShadowController&) = delete;
    RealShadowController& operator=(const RealShadowController&) = delete;

    const std::shared_ptr<Node>& receiverNode() const { return m_receiverNode; }
    const std::shared_ptr<Node>& lightNode() const { return m_lightNode; }

    void activate();
    void deactivate();
    // Switches off castsShadow of every node that must not cast (labels, tags, baked shadows, the
    // devices' own shadow nodes, category 2, and everything below them) and records them.
    void excludeNonCasters(const Scene& scene, const std::vector<std::shared_ptr<Device>>& devices);
    void restoreExcludedCasters();
    void apply(const RealShadowSettings& settings, double rearZ, double bottomY);
    void updateFade(const RealShadowSettings& settings, bool usePresentation);

    static std::vector<CasterMesh> casterMeshes(const Scene& scene);
    static std::optional<ShadowPlaneAnchors> computePlaneAnchors(const std::vector<CasterMesh>& meshes);
    static std::shared_ptr<Node> visibleCustomShadowReceiver(const Scene* scene);
    static const std::array<std::string, 4>& shadowFadeUniformNames();

private:
    void removeFade();

    std::weak_ptr<Scene> m_scene;
    std::shared_ptr<Node> m_receiverNode;
    std::shared_ptr<Node> m_lightNode;
    std::map<const Node*, std::weak_ptr<Node>> m_excludedCasters;
};

}  // namespace pivora
