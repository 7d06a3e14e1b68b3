#include "scene/devices/DeviceReplacement.h"

#include "model/screens/DeviceScreenContentPresentationMode.h"
#include "platform/scenegraph/Node.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"

#include <algorithm>

namespace pivora {

std::shared_ptr<MultiSceneRemovedDevice> removeDeviceFromMultiScene(const std::shared_ptr<Device>& device,
                                                                    PivoraState& state) {
    auto deviceNode = device ? device->deviceNode() : nullptr;
    auto transformNode = deviceNode ? deviceNode->parent() : nullptr;
    auto transformParent = transformNode ? transformNode->parent() : nullptr;
    auto devices = state.values().shownDevices;
    auto listed = std::find(devices.begin(), devices.end(), std::static_pointer_cast<StateDevice>(device));
    if (!transformParent || listed == devices.end()) throw MultiSceneError(MultiSceneError::deviceNotOnScene);

    const auto& siblings = transformParent->childNodes();
    const auto nodeIndex = std::find(siblings.begin(), siblings.end(), transformNode) - siblings.begin();
    const std::string id = device->id();
    auto removed = std::make_shared<MultiSceneRemovedDevice>(
        transformNode, transformParent, device, std::make_shared<const DeviceState>(state.currentDeviceState(id).deepCopy()),
        state.screenScrollMaximum(id), int64_t(listed - devices.begin()), int64_t(nodeIndex),
        state.values().legacyLabelAnimationDeviceID == id);

    transformNode->removeFromParentNode();
    devices.erase(listed);
    state.setShownDevices(std::move(devices));
    state.removeDeviceState(*device);
    if (state.values().selectedDevice == device) state.setSelectedDevice(nullptr);
    return removed;
}

void restoreRemovedDevice(const MultiSceneRemovedDevice& removed, PivoraState& state) {
    const auto& parent = removed.transformNodeParent;
    if (parent && removed.transformNode) {
        const size_t count = parent->childNodes().size();
        parent->insertChildNode(removed.transformNode, std::min(size_t(std::max<int64_t>(removed.transformNodeIndex, 0)), count));
    }
    auto devices = state.values().shownDevices;
    const size_t index = std::min(size_t(std::max<int64_t>(removed.deviceIndex, 0)), devices.size());
    devices.insert(devices.begin() + std::ptrdiff_t(index), removed.device);
    state.setShownDevices(std::move(devices));
    if (removed.documentState) state.restoreDeviceState(removed.documentState->deepCopy());
    const std::string id = removed.device->id();
    if (removed.screenScrollMaximum) state.mutableValues().deviceScreenScrollMaxes[id] = *removed.screenScrollMaximum;
    if (removed.wasLegacyLabelAnimationOwner) state.mutableValues().legacyLabelAnimationDeviceID = id;
}

namespace {

// The labels of the removed device move to its replacement: a copy of its attachment root takes
// the place of the new device's own root.
void carryLabelAttachmentOver(const Device& removedDevice, Device& newDevice) {
    auto oldRoot = removedDevice.labelAttachmentRoot();
    auto newParent = newDevice.deviceNode() ? newDevice.deviceNode()->parent() : nullptr;
    if (!oldRoot || !newParent) return;
    auto copy = oldRoot->clone();
    auto ownRoot = newDevice.labelAttachmentRoot();
    if (ownRoot && ownRoot->parent() == newParent) newParent->replaceChildNode(ownRoot, copy);
    else newParent->addChildNode(copy);
    newDevice.adoptExistingLabelAttachment();
}

}  // namespace

void replaceDevice(const std::shared_ptr<Device>& device, const std::string& sceneName, DeviceDelegate& canvas,
                   const DeviceSceneLoader& loader, const DeviceReplacementCompletion& completion) {
    if (!device || device->metadata().propKind) return;
    auto transformNode = device->deviceNode() ? device->deviceNode()->parent() : nullptr;
    if (!transformNode) return;
    const glm::vec3 rotation = transformNode->eulerAngles();
    const glm::vec3 position = transformNode->position();
    const glm::vec3 scale = transformNode->scale();
    const DeviceScreenContentType contents = device->screenContents();

    // The replacement is one undo step, "Replace Device": taking the device out and loading its
    // replacement leave no steps of their own (undoing those as well would take the replacement
    // out twice).
    struct UndoPause {
        std::shared_ptr<PivoraState> state;
        explicit UndoPause(std::shared_ptr<PivoraState> s) : state(std::move(s)) {
            if (state) state->suspendUndoRegistration();
        }
        ~UndoPause() {
            if (state) state->resumeUndoRegistration();
        }
    };
    auto pause = std::make_unique<UndoPause>(canvas.documentState());
    auto removed = canvas.multiSceneDeleteDevice(device);
    if (!removed) throw MultiSceneError(MultiSceneError::missingDependency);
    // The scene must never be left without the device: every failure from here on puts it back.
    auto restore = [&] {
        canvas.restoreRemovedDevice(removed);
        canvas.selectDevice(removed->device);
    };
    // Only a device the load added can be the replacement: the devices already shown stay theirs.
    std::vector<std::shared_ptr<StateDevice>> before;
    if (auto state = canvas.documentState()) before = state->values().shownDevices;
    try {
        if (loader) loader();
        else canvas.loadDeviceScene(sceneName);
    } catch (...) {
        restore();
        throw;
    }

    pause.reset();
    auto state = canvas.documentState();
    std::shared_ptr<Device> newDevice;
    if (state && !state->values().shownDevices.empty())
        newDevice = std::dynamic_pointer_cast<Device>(state->values().shownDevices.back());
    if (newDevice && std::find(before.begin(), before.end(), std::static_pointer_cast<StateDevice>(newDevice)) != before.end())
        newDevice = nullptr;
    if (!newDevice || newDevice == device) {
        restore();
        throw MultiSceneError(MultiSceneError::missingReplacement);
    }

    if (auto newTransform = newDevice->deviceNode() ? newDevice->deviceNode()->parent() : nullptr) {
        newTransform->setEulerAngles(rotation);
        newTransform->setPosition(position);
        newTransform->setScale(scale);
    }

    if (state) {
        const DeviceState newState = removed->documentState
                                         ? removed->documentState->retargeted(newDevice->id(), newDevice->metadata(),
                                                                              contents, 0, 0, 0)
                                         : state->currentDeviceState(newDevice->id());
        state->storeDeviceState(newState);
        state->scheduleAudioPlaybackUpdate();
        state->applyDeviceAppearance(newState, std::nullopt);
        state->notify("rs.sceneAppearanceChanged");

        carryLabelAttachmentOver(*removed->device, *newDevice);
        canvas.attachAllSceneLabels();
        if (removed->wasLegacyLabelAnimationOwner) state->mutableValues().legacyLabelAnimationDeviceID = newDevice->id();

        auto& hooks = StateHooks::shared();
        if (hooks.reloadScreenContentTimelines) hooks.reloadScreenContentTimelines(*state, newDevice->id());
        state->notify("rs.deviceTransformAnimationUnitsChanged", state->transformAnimationUnitsByDevice());
        const double time = state->sceneTime();
        state->applyLidRotation(time);
        state->applyScreenContents({newDevice}, time, DeviceScreenContentPresentationMode::previewScrubbing);
        state->applyScreenScroll(time);
    }

    canvas.selectDevice(newDevice);
    canvas.updateTransformGizmoPlacement();

    const bool hadContentUnits = removed->documentState && !removed->documentState->screenContentAnimationUnits.empty();
    if (!contents.asPlaceholder() && !hadContentUnits) newDevice->setScreenContents(contents, 0, true, false);

    if (completion) completion(removed, newDevice);
    else canvas.registerReplaceDeviceUndo(newDevice, removed);
}

void selectLastDevice(DeviceDelegate& canvas) {
    auto state = canvas.documentState();
    if (!state || state->values().shownDevices.empty()) return;
    auto last = std::dynamic_pointer_cast<Device>(state->values().shownDevices.back());
    if (!last) return;
    canvas.selectDevice(last);
    canvas.updateTransformGizmoPlacement();
}

}  // namespace pivora
