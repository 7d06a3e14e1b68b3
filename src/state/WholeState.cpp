// Announcing the whole state after a scene assembly or a revert, tearing the scene down when the
// document closes, and installing an incoming design.
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"

namespace pivora {

void PivoraState::setCustomScene(const std::shared_ptr<StateCustomScene>& scene) {
    willChange();
    v_->customScene = scene;
    if (scene) scene->setSharedDelegate(delegate_);
}

void PivoraState::setDeviceScene(const std::shared_ptr<StateDeviceScene>& scene) {
    willChange();
    v_->deviceScene = scene;
}

void PivoraState::setShownDevices(std::vector<std::shared_ptr<StateDevice>> devices) {
    willChange();
    v_->shownDevices = std::move(devices);
}

void PivoraState::notifyAllChanged() {
    auto& hooks = StateHooks::shared();
    if (hooks.migrateKeyframeLevitationToUnits) hooks.migrateKeyframeLevitationToUnits(*this);
    if (hooks.migrateKeyframeLidRotationToUnits) hooks.migrateKeyframeLidRotationToUnits(*this);
    if (hooks.migrateLegacyScreenScroll) hooks.migrateLegacyScreenScroll(*this);
    for (const auto& [id, state] : v_->deviceStates)
        if (state.labelStore) notify("rs.labelStoreUpdated", state.labelStore);
    applyBaseLidRotations();
    const double time = sceneTime();
    if (hooks.applyLevitation) hooks.applyLevitation(*this, time);
    if (hooks.applyLidRotation) hooks.applyLidRotation(*this, time);
    if (hooks.applyScreenScroll) hooks.applyScreenScroll(*this, time);
    inferScreenCornerRadiusIfNeeded();
    notify("rs.keyframeschanged", v_->keyframes);
    notify("rs.deviceTransformAnimationUnitsChanged", transformAnimationUnitsByDevice());
    notify("rs.deviceLevitationAnimationUnitsChanged", levitationUnitsByDevice());
    notify("rs.deviceLidRotationAnimationUnitsChanged", lidRotationUnitsByDevice());
    notify("rs.deviceScreenScrollAnimationUnitsChanged", screenScrollUnitsByDevice());
    notify("rs.deviceScreenContentAnimationUnitsChanged", screenContentUnitsByDevice());
    notify("rs.text2DUnitsChanged", v_->text2DUnits);
    notify("rs.selectedKeyframesChanged", v_->selectedKeyframes ? std::any(*v_->selectedKeyframes) : std::any());
    notify("rs.selectedAnimationKeyframesChanged", v_->selectedAnimationKeyframes);
    notify("rs.selectedDeviceAnimationUnitsChanged", v_->selectedDeviceAnimationUnits);
    notify("rs.scenesetupdidfinish");
    std::any viewport;
    if (v_->viewportCamera) viewport = v_->viewportCamera;
    else if (!v_->keyframes.empty()) viewport = v_->keyframes.front();
    notify("rs.viewportwantstorestore", viewport);
}

void PivoraState::tearDownScene() {
    if (v_->overlayMedia) v_->overlayMedia->close();
    setPlayersActive(false, allPlayerKeys());
    v_->players.clear();
    for (const auto& device : v_->shownDevices) device->releaseResources();
    setSelectedDevice(nullptr);
    v_->deviceStates.clear();
    scheduleAudioPlaybackUpdate();
    setShownDevices({});
    updateScreenColorSuggestions();
    if (v_->videoBackgroundGenerator) v_->videoBackgroundGenerator->cancelAllImageGeneration();
    v_->videoBackgroundGenerator.reset();
    v_->videoBackgroundGeneratorURL.reset();
}

void PivoraState::applyArtboard(const SketchArtboard& design, const ImageRef& image, Size imageSize,
                                bool showOnDevice) {
    if (!showOnDevice) {
        setArtboard(design);
    } else {
        for (const auto& device : v_->shownDevices) {
            if (device->metadata().propKind) continue;
            if (image) {
                auto content = DeviceScreenContentType::ImageContent::make(image, std::nullopt, true, false, imageSize);
                device->setScreenContents(DeviceScreenContentType::image(std::move(content)), 0, true, true);
            }
            break;
        }
    }
    refreshSimpleLighting();
}

void PivoraState::setArtboard(const std::optional<SketchArtboard>& artboard) {
    const auto previous = v_->artboard;
    willChange();
    v_->artboard = artboard;
    registerUndo(
        "Apply Artboard", [previous](PivoraState& s) { s.setArtboard(previous); },
        [artboard](PivoraState& s) { s.setArtboard(artboard); });
    stateChanged(true, true);
}

}  // namespace pivora
