#include "scene/assembly/DocumentSceneHost.h"

#include "model/devices/DeviceModel.h"
#include "model/devices/DeviceSceneMetadata.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/assembly/CustomScene.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/SceneDownloader.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Uuid.h"
#include "scene/devices/Device.h"
#include "scene/labels/SceneLabelCanvas.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

std::shared_ptr<DocumentSceneHost> DocumentSceneHost::make(const std::shared_ptr<PivoraState>& state,
                                                           std::shared_ptr<Scene> masterScene) {
    return std::make_shared<DocumentSceneHost>(state, std::move(masterScene));
}

DocumentSceneHost::DocumentSceneHost(const std::shared_ptr<PivoraState>& state, std::shared_ptr<Scene> masterScene)
    : m_state(state), m_masterScene(std::move(masterScene)), m_labels(SceneLabelCanvas::make(state)) {
    if (m_masterScene) return;
    m_masterScene = Scene::make();
    m_masterScene->rootNode()->addChildNode(Node::make(SceneNodeNames::deviceScene));
}

void DocumentSceneHost::assemble(bool isAddingToScene) {
    auto state = m_state.lock();
    if (!state) return;
    auto deviceScene = std::dynamic_pointer_cast<DeviceScene>(state->values().deviceScene);
    if (!deviceScene) throw ModelLoadingError::verbatim("The document names no device scene.");
    std::optional<DeviceMetadata> legacy;
    if (auto custom = std::dynamic_pointer_cast<CustomScene>(state->values().customScene); custom && custom->metadata)
        legacy = custom->metadata->legacyFirstDeviceMetadata;
    SceneAssembler::make(weak_from_this())->assemble(state, deviceScene, m_masterScene, legacy, isAddingToScene);
    m_labels->adoptSceneLabelStores();
    m_labels->attachAllSceneLabels();
}

void DocumentSceneHost::downloadAndLoadDeviceScene(const std::string& name, std::shared_ptr<PivoraState> cloudState,
                                                   const std::function<void()>& prepare) {
    auto state = pivoraState();
    if (!state) throw MultiSceneError(MultiSceneError::missingScene);
    if (!cloudState) {
        std::weak_ptr<DocumentSceneHost> weak = weak_from_this();
        SceneDownloader::shared().downloadScene(name, false, [weak](double fraction) {
            DispatchQueue::main().async([weak, fraction] {
                if (auto self = weak.lock())
                    if (auto state = self->pivoraState())
                        state->mutableValues().sceneAssemblyProgress = SceneAssemblyProgress::downloading(fraction);
            });
        });
        cloudState = loadCloudSceneState(name);
        if (!cloudState) throw ModelLoadingError::invalidPivoraState();
    }
    if (prepare) prepare();
    state->suspendUndoRegistration();
    struct Resume {
        PivoraState& state;
        ~Resume() { state.resumeUndoRegistration(); }
    } resume{*state};

    auto cloudScene = std::dynamic_pointer_cast<CustomScene>(cloudState->values().customScene);
    if (!cloudScene) {
        logDebug("beep");
        throw MultiSceneError(MultiSceneError::sceneUnavailable);
    }
    std::optional<DeviceMetadata> legacy;
    if (cloudScene->metadata) legacy = cloudScene->metadata->legacyFirstDeviceMetadata;
    auto sceneCopy = cloudScene->currentScene();
    const auto newDevices = shownDevicesOf(*cloudState);
    std::shared_ptr<SceneLabelStore> labelTemplate;
    if (!newDevices.empty())
        labelTemplate = std::dynamic_pointer_cast<SceneLabelStore>(cloudState->labelStore(newDevices.front()->id()));
    for (const auto& device : newDevices) {
        device->duplicationSource = newDevices.size() == 1 ? DeviceDuplicationSource::fromSingleDeviceScene(name)
                                                            : DeviceDuplicationSource{};
        device->regenerateIdentity();
    }
    auto list = state->values().shownDevices;
    list.insert(list.end(), newDevices.begin(), newDevices.end());
    state->setShownDevices(std::move(list));
    state->updateScreenColorSuggestions();
    if (auto own = std::dynamic_pointer_cast<CustomScene>(state->values().customScene)) own->replaceStoredScene(sceneCopy);

    auto deviceScene = std::dynamic_pointer_cast<DeviceScene>(state->values().deviceScene);
    if (!deviceScene || !m_masterScene) throw MultiSceneError(MultiSceneError::missingScene);
    SceneAssembler::make(weak_from_this())->assemble(state, deviceScene, m_masterScene, legacy, true);
    m_labels->adoptSceneLabelStores();
    m_labels->attachAllSceneLabels();
    // The scene document's labels go to the first new device.
    if (labelTemplate && !newDevices.empty()) {
        const auto& target = newDevices.front();
        target->adoptExistingLabelAttachment();
        if (!target->labelContainerNode() && target->deviceNode()) target->labelContainer(target->deviceNode()->parent());
        if (target->labelContainerNode()) {
            state->setLabelStore(labelTemplate->duplicateStore(), target->id());
            m_labels->attachSceneLabels(target);
        }
    }

}

std::shared_ptr<Device> DocumentSceneHost::deviceForNode(const std::shared_ptr<Node>& node,
                                                         const std::vector<std::shared_ptr<Device>>& devices) {
    for (auto current = node; current; current = current->parent())
        for (const auto& device : devices)
            if (device->deviceNode() == current) return device;
    return nullptr;
}

void DocumentSceneHost::sceneAssemblyProgressChanged(const SceneAssemblyProgress& progress) {
    std::weak_ptr<DocumentSceneHost> weak = weak_from_this();
    DispatchQueue::main().async([weak, progress] {
        auto self = weak.lock();
        if (!self) return;
        if (auto state = self->pivoraState()) state->mutableValues().sceneAssemblyProgress = progress;
    });
}

void DocumentSceneHost::sceneSetupDidFinish() {
    if (auto state = pivoraState()) state->notify("canvas.changedScene", m_masterScene, {}, true);
}

void DocumentSceneHost::setUndoRegistrationEnabled(bool enabled) {
    auto state = pivoraState();
    if (!state) return;
    if (enabled) state->resumeUndoRegistration();
    else state->suspendUndoRegistration();
}

std::shared_ptr<Node> DocumentSceneHost::deviceSceneNode() const {
    if (auto node = m_masterScene->rootNode()->childNode(SceneNodeNames::deviceScene, true)) return node;
    return Node::make();
}

std::vector<std::shared_ptr<Node>> DocumentSceneHost::lidHingeNodes() const {
    std::vector<std::shared_ptr<Node>> hinges;
    if (auto state = pivoraState())
        for (const auto& device : shownDevicesOf(*state))
            if (device->hasHingeNode()) hinges.push_back(device->deviceModel()->nodes->hinge);
    return hinges;
}

}  // namespace pivora
