// The document's choice of stage. A `DeviceScene` names a scene, points at its scene file among the
// application's resources and keeps the nodes it finds once the scene is placed in the document
// scene (`prepareToAppear`): the shadow planes and the reflection probe. `CustomDeviceScene` is the
// stage of a user's own model ("Custom Model"); `CloudDeviceScene` is a catalogue entry whose
// devices come from a scene document (downloaded, or built in) while its stage is the custom one.
//
// Held by the document state (`PivoraState.deviceScene`); main thread only, except the cloud
// thumbnail fetch, which hands its image back on the main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/ImageRef.h"
#include "state/services/StateServices.h"

namespace pivora {

class MultiShadowsController;
class Node;

class DeviceScene : public StateDeviceScene, public std::enable_shared_from_this<DeviceScene> {
public:
    struct Nodes {
        std::optional<std::vector<std::shared_ptr<Node>>> sceneShadows;
        std::shared_ptr<Node> rootNode;
        std::shared_ptr<Node> reflectionProbe;
        std::shared_ptr<Node> masterSceneNode;
    };

    DeviceScene(std::string name, std::optional<std::string> displayName, bool isCustom);
    ~DeviceScene() override = default;

    std::optional<std::string> name() const override { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    std::optional<std::string> sceneUrl;  // a local file path
    std::string keywords;
    Nodes nodes;
    // The baked shadow planes of the "Shadows" groups found by prepareToAppear; null when the scene
    // has none.
    std::shared_ptr<MultiShadowsController> shadowsController;
    bool useReflectionProbe = false;
    double reflectionProbeIntensity = 200;
    ImageRef image;
    std::optional<std::string> displayName;
    bool isCustom = false;

    // Finds the shadow planes under the placed scene node and the reflection probe under the master
    // scene node (the placed node's grandparent).
    void prepareToAppear(const std::shared_ptr<Node>& sceneNode);

    bool hasMultiShadowsController() const override { return shadowsController != nullptr; }
    std::optional<std::string> visibleShadowName() const override;

private:
    std::string m_name;
};

class CustomDeviceScene : public DeviceScene {
public:
    static constexpr const char* customModelName = "Custom Model";
    CustomDeviceScene() : DeviceScene(customModelName, std::nullopt, true) {}
};

class CloudDeviceScene : public CustomDeviceScene {
public:
    // Starts the thumbnail fetch for the name; the image arrives later on the main queue.
    static std::shared_ptr<CloudDeviceScene> make(const std::string& name, const std::string& displayName);
    CloudDeviceScene(const std::string& name, const std::string& displayName);
};

}  // namespace pivora
