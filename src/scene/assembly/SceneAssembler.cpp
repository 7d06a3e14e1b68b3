#include "scene/assembly/SceneAssembler.h"

#include <functional>
#include <map>
#include "scene/lighting/MultiShadowsController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"
#include "model/devices/DeviceDuplicationSource.h"
#include "model/devices/DeviceModel.h"
#include "model/devices/DeviceSceneMetadata.h"
#include "scene/assembly/CustomModelLoader.h"
#include "scene/assembly/CustomScene.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/SceneDownloader.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/Device.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace N = SceneNodeNames;

namespace {

// Files saved while a device added to a document was left out of the document's scene hold fewer
// device models than devices. Every device then takes its model again from the scene it came from:
// a device added from a one-device scene names that scene, a copy shares the model of an earlier
// device of the same name, and the others come from the document's own scene in turn. The stored
// scene stays as it is when any device cannot be placed so.
std::shared_ptr<Scene> withMissingDeviceModels(const std::shared_ptr<Scene>& embedded, const std::string& documentSceneName,
                                               const PivoraState& state,
                                               const std::function<std::shared_ptr<Scene>(const std::string&)>& loadScene) {
    const auto& shown = state.values().shownDevices;
    if (!embedded || deviceCandidateNodes(*embedded->rootNode()).size() >= shown.size()) return embedded;
    std::map<std::string, std::shared_ptr<Scene>> loaded;
    const auto candidatesOf = [&](const std::string& name) {
        auto& scene = loaded[name];
        if (!scene) {
            try {
                scene = loadScene(name);
            } catch (const std::exception&) {
            }
        }
        return scene ? deviceCandidateNodes(*scene->rootNode()) : std::vector<std::shared_ptr<Node>>{};
    };
    size_t nextOfDocumentScene = 0;
    std::map<std::string, std::shared_ptr<Node>> byModelName;
    auto rebuilt = Scene::make();
    for (const auto& shownDevice : shown) {
        const auto device = std::dynamic_pointer_cast<Device>(shownDevice);
        if (!device || device->metadata().propKind) return embedded;
        const auto& modelName = device->metadata().model;
        std::shared_ptr<Node> model;
        if (device->duplicationSource && device->duplicationSource->singleDeviceScene) {
            const auto candidates = candidatesOf(*device->duplicationSource->singleDeviceScene);
            if (!candidates.empty()) model = candidates.front();
        } else if (auto it = modelName ? byModelName.find(*modelName) : byModelName.end(); it != byModelName.end()) {
            model = it->second;
        } else {
            const auto candidates = candidatesOf(documentSceneName);
            if (nextOfDocumentScene < candidates.size()) model = candidates[nextOfDocumentScene++];
        }
        if (!model) return embedded;
        if (modelName) byModelName.emplace(*modelName, model);
        rebuilt->rootNode()->addChildNode(model->clone());
    }
    if (auto props = embedded->rootNode()->childNode(N::props, false)) rebuilt->rootNode()->addChildNode(props->clone());
    logDebug("assd: took the models of devices missing from the stored scene from their scenes");
    return rebuilt;
}

}  // namespace

std::vector<std::shared_ptr<Device>> shownDevicesOf(const PivoraState& state) {
    std::vector<std::shared_ptr<Device>> devices;
    for (const auto& shown : state.values().shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown)) devices.push_back(device);
    return devices;
}

void SceneAssembler::report(const SceneAssemblyProgress& progress) {
    if (auto d = delegate.lock()) d->sceneAssemblyProgressChanged(progress);
}

void SceneAssembler::reenableUndo() {
    if (auto d = delegate.lock()) d->setUndoRegistrationEnabled(true);
}

void SceneAssembler::throwIfCancelled() {
    if (cancelled && cancelled()) throw CancellationError();
}

void SceneAssembler::assemble(const std::shared_ptr<PivoraState>& state, const std::shared_ptr<DeviceScene>& deviceScene,
                              const std::shared_ptr<Scene>& masterScene,
                              const std::optional<DeviceMetadata>& legacyMetadata, bool isAddingToScene) {
    logDebug("assd: starting");
    if (auto d = delegate.lock()) {
        if (auto hubState = d->pivoraState()) hubState->suspendUndoRegistration();
        report(SceneAssemblyProgress::didStart);
    }
    // Undo registration comes back on every way out once it was suspended.
    struct Reenable {
        SceneAssembler* self;
        ~Reenable() { self->reenableUndo(); }
    } reenable{this};

    auto customScene = std::dynamic_pointer_cast<CustomScene>(state->values().customScene);
    const auto loadedRoot = loadDeviceSceneNode(deviceScene, customScene, state, isAddingToScene);

    const auto deviceSceneNode = masterScene->rootNode()->childNode(N::deviceScene, true);
    if (!deviceSceneNode) throw ModelLoadingError::noDeviceScene();

    const auto existing = deviceSceneNode->childNode(N::devices, true);
    bool merged = false;
    if ((!existing || existing->childNodes().empty()) && !isAddingToScene) {
        deviceSceneNode->addChildNode(loadedRoot);
        deviceScene->prepareToAppear(loadedRoot);
        loadedRoot->setName(deviceScene->name().value_or(""));
    } else {
        if (auto loadedDevices = loadedRoot->childNode(N::devices, true); loadedDevices && existing) {
            const auto children = loadedDevices->childNodes();
            for (const auto& child : children) existing->addChildNode(child);
        }
        if (existing) deviceScene->prepareToAppear(existing);
        else logDebug("assd: can't call prepare to appear");
        merged = true;
    }
    adoptSceneShadowName(*state, *deviceScene);
    report(SceneAssemblyProgress::didAddDeviceScene);

    connectShownDevices(state, legacyMetadata, merged);
    report(SceneAssemblyProgress::didAddShownDevices);
    logDebug("assd: done adding shown devices");

    if (auto d = delegate.lock())
        if (auto hubState = d->pivoraState()) hubState->notifyAllChanged();
    resetPlaceholderScreens(shownDevicesOf(*state), *state);
    publishLidRotation(state);
    if (auto d = delegate.lock()) d->sceneSetupDidFinish();
    report(SceneAssemblyProgress::didFinish);
}

std::shared_ptr<Node> SceneAssembler::loadDeviceSceneNode(const std::shared_ptr<DeviceScene>& deviceScene,
                                                          std::shared_ptr<CustomScene> customScene,
                                                          const std::shared_ptr<PivoraState>& state,
                                                          bool isAddingToScene) {
    const auto name = deviceScene->name();
    if (!name) throw ModelLoadingError::verbatim("No name for this scene");
    if (!deviceScene->sceneUrl)
        throw ModelLoadingError::verbatim("The stage of the scene " + *name + " is not installed with the application.");
    auto base = loadScene(*deviceScene->sceneUrl);

    if (!customScene) {
        // A document whose own scene could not be read says so instead of fetching another one.
        if (const auto& failure = state->values().customSceneReadError) throw ModelLoadingError::verbatim(*failure);
        std::shared_ptr<PivoraState> sceneState;
        customScene = downloadEmbeddedScene(*name, &sceneState);
        state->setCustomScene(customScene);
        // A new document names its scene but has no devices yet. It takes the scene document's own
        // devices and their stored states, as a document made from that scene does; devices made
        // afresh for the models would lack their metadata (name, screens, sizes).
        if (!isAddingToScene && sceneState && state->values().shownDevices.empty()) {
            for (const auto& device : sceneState->values().shownDevices)
                if (auto it = sceneState->values().deviceStates.find(device->id());
                    it != sceneState->values().deviceStates.end())
                    state->storeDeviceState(it->second);
            state->setShownDevices(sceneState->values().shownDevices);
        }
    }
    if (auto d = delegate.lock()) customScene->setCanvas(d);

    std::shared_ptr<Scene> embedded;
    if (customScene->hasArchiveSnapshot()) {
        try {
            embedded = customScene->makeSceneCopy();
        } catch (const std::exception&) {
            embedded = nullptr;
        }
    }
    if (!embedded) embedded = customScene->storedScene;
    if (!isAddingToScene)
        embedded = withMissingDeviceModels(embedded, *name, *state, [this](const std::string& sceneName) {
            return downloadEmbeddedScene(sceneName)->currentScene();
        });

    std::set<int> animated;
    if (!isAddingToScene) {
        const auto& shown = state->values().shownDevices;
        const auto& states = state->values().deviceStates;
        for (size_t i = 0; i < shown.size(); ++i)
            if (auto it = states.find(shown[i]->id()); it != states.end() && !it->second.transformAnimationUnits.empty())
                animated.insert(int(i));
    }
    auto installed = CustomModelLoader::installModel(*embedded, base, animated);
    if (!installed) throw ModelLoadingError::verbatim("No scene exists for " + *name);
    return installed->rootNode();
}

std::shared_ptr<CustomScene> SceneAssembler::downloadEmbeddedScene(const std::string& name,
                                                                   std::shared_ptr<PivoraState>* sceneState) {
    SceneDownloader downloader;
    std::weak_ptr<SceneAssembler> weak = weak_from_this();
    downloader.downloadScene(name, false, [weak](double fraction) {
        DispatchQueue::main().async([weak, fraction] {
            if (auto self = weak.lock()) self->report(SceneAssemblyProgress::downloading(fraction));
        });
    });
    auto cloudState = loadCloudSceneState(name);
    if (!cloudState) throw ModelLoadingError::invalidPivoraState();
    auto scene = std::dynamic_pointer_cast<CustomScene>(cloudState->values().customScene);
    if (!scene) throw ModelLoadingError::verbatim("No embedded scene for " + name);
    if (sceneState) *sceneState = cloudState;
    return scene;
}

void SceneAssembler::adoptSceneShadowName(PivoraState& state, const DeviceScene& deviceScene) {
    if (state.values().shadowAppearance.bakedName) return;
    const auto& controller = deviceScene.shadowsController;
    if (!controller) return;
    // The controller shows its default plane ("Long And Smooth", else the first) when it is made.
    auto name = controller->visibleShadowName();
    if (!name) {
        const auto fallback = controller->defaultShadowNode();
        if (!fallback || fallback->name().empty()) return;
        name = MultiShadowsController::displayName(fallback->name());
    }
    state.setBakedShadowName(name);
    controller->showShadow(*name);
}

void SceneAssembler::resetPlaceholderScreens(const std::vector<std::shared_ptr<Device>>& devices, PivoraState& state) {
    for (const auto& device : shownDevicesOf(state))
        if (!device->screenContents().asPlaceholder()) return;
    for (const auto& device : devices)
        if (!device->metadata().propKind)
            device->setScreenContents(DeviceScreenContentType::placeholder(), 0, true, false);
}

void SceneAssembler::publishLidRotation(const std::shared_ptr<PivoraState>& state) {
    std::weak_ptr<SceneAssembler> weak = weak_from_this();
    std::weak_ptr<PivoraState> weakState = state;
    DispatchQueue::main().async([weak, weakState] {
        auto self = weak.lock();
        auto state = weakState.lock();
        if (!self || !state) return;
        std::optional<double> value;
        if (auto d = self->delegate.lock()) {
            const auto hinges = d->lidHingeNodes();
            if (!hinges.empty()) value = hinges.front()->eulerAngles().x;
        }
        state->setLidRotation(value);
    });
}

// MARK: - Shown device connection

void SceneAssembler::connectShownDevices(const std::shared_ptr<PivoraState>& state,
                                         const std::optional<DeviceMetadata>& legacyMetadata, bool merged) {
    auto d = delegate.lock();
    std::shared_ptr<Node> devicesNode;
    if (d) devicesNode = d->deviceSceneNode()->childNode(N::devices, true);
    if (!d || !devicesNode) throw ModelLoadingError::verbatim("No 'devices' node");
    logDebug("assd: asd: calling connectShown devices");

    logDebug("assd: csd: connect starting");
    auto hubState = d->pivoraState();
    if (!hubState) throw ModelLoadingError::verbatim("Can't get shared for device");
    logDebug("assd: csd: survived guards");

    const auto wrappers = deviceCandidateNodes(*devicesNode);
    // The shown devices, read once and kept in step with the devices appended below.
    auto shown = shownDevicesOf(*state);
    for (size_t i = 0; i < wrappers.size(); ++i) {
        const auto& wrapper = wrappers[i];
        std::shared_ptr<Node> modelNode;
        for (const auto& child : wrapper->childNodes())
            if (!nodeNameStartsWith(*child, N::labelAttachmentPrefix)) {
                modelNode = child;
                break;
            }
        if (!modelNode) throw ModelLoadingError::verbatim("Device wrapper has no model node");
        logDebug("assd: csd: doing device " + std::to_string(i));
        if (modelNode->childNode(N::hinge, true)) logDebug("lid: returning a lidrotatable");
        const auto model = deviceModelForNode(modelNode);
        logDebug("assd: csd: created device model for later");

        logDebug("assd: csd: got shown devices?", i < shown.size());
        if (i < shown.size()) {
            const auto& device = shown[i];
            if (merged && device->deviceIsSetup() && device->deviceNode() == modelNode) continue;
            throwIfCancelled();
            if (state->values().newDevicesUseExplicitPoses || merged) ensureExplicitPoseState(*device, *state);
            device->setUp(modelNode, model, d->deviceDelegate(), hubState, true);
            state->applyDeviceAppearance(state->makeDeviceState(device->id(), &device->metadata(), &device->screenContents()),
                                         std::nullopt);
            logDebug("assd: csd: connected " + std::to_string(i));
        } else {
            throwIfCancelled();
            auto device = Device::make();
            if (legacyMetadata) applyLegacyMetadata(legacyMetadata, *device);
            else applyLegacyMetadata(std::nullopt, *device);
            device->setUp(modelNode, model, d->deviceDelegate(), hubState, true);
            auto list = state->values().shownDevices;
            list.push_back(device);
            state->setShownDevices(std::move(list));
            shown.push_back(device);
            state->updateScreenColorSuggestions();
            if (state->values().newDevicesUseExplicitPoses || merged) ensureExplicitPoseState(*device, *state);
            state->applyDeviceAppearance(state->makeDeviceState(device->id(), &device->metadata(), &device->screenContents()),
                                         std::nullopt);
            logDebug("assd: csd: CREATED and connected " + std::to_string(i));
        }
    }
    if (!merged) state->inferDevicesHaveBeenUserTransformed();
}

void SceneAssembler::applyLegacyMetadata(const std::optional<DeviceMetadata>& metadata, Device& device) {
    if (metadata) device.publishedMetadata = *metadata;
    auto d = delegate.lock();
    std::shared_ptr<Node> config;
    if (d) config = CustomModelLoader::configNode(d->deviceSceneNode());
    if (config && !device.metadata().orientationConfig) {
        if (auto orientation = CustomModelLoader::orientationConfig(*config)) {
            auto updated = device.metadata();
            updated.orientationConfig = *orientation;
            device.publishedMetadata = updated;
        }
    }
    if (!device.metadata().lidConfig && d) {
        if (auto lid = CustomModelLoader::lidSettings(*d->deviceSceneNode())) {
            auto updated = device.metadata();
            updated.lidConfig = *lid;
            device.publishedMetadata = updated;
        }
    }
    logDebug("legdev: applied legacy metadata");
}

void SceneAssembler::ensureExplicitPoseState(const Device& device, PivoraState& state) {
    if (device.metadata().propKind) return;
    auto deviceState = state.makeDeviceState(device.id(), &device.metadata(), &device.screenContents());
    if (!deviceState.usesExplicitPoses) {
        deviceState.usesExplicitPoses = true;
        deviceState.screenQuarterTurns["primary"] = 0;
    }
    state.storeDeviceState(deviceState);
    state.scheduleAudioPlaybackUpdate();
}

}  // namespace pivora
