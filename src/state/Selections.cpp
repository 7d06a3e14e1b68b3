// Selections, the whole lists of timeline items whose replacement is announced by name, and the
// keyframe that presentation mode shows. None of these registers an undo step.
#include "platform/foundation/Log.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"

namespace pivora {

void PivoraState::setSceneEditChromeVisibility(SceneEditChromeVisibility visibility) {
    willChange();
    v_->sceneEditChromeVisibility = visibility;
    if (v_->selectedDevice) v_->selectedDevice->applyShadowCategoryMasks(showsSceneEditChrome());
    postDirect("rs.sceneEditChromeVisibilityChanged", visibility);
}

void PivoraState::setSelectedDevice(const std::shared_ptr<StateDevice>& device) {
    const auto previous = v_->selectedDevice;
    willChange();
    v_->selectedDevice = device;
    const auto& current = v_->selectedDevice;
    auto suggestionsSource = current ? current : (v_->shownDevices.empty() ? nullptr : v_->shownDevices.front());
    if (suggestionsSource) updateScreenColorSuggestions();
    if (previous) previous->applyShadowCategoryMasks(false);
    if (current) current->applyShadowCategoryMasks(showsSceneEditChrome());
    if (current && !v_->selectedText2DUnitIDs.empty()) setSelectedText2DUnitIDs({});
    const bool identityChanged = (previous == nullptr) != (current == nullptr) ||
                                 (previous && current && previous->id() != current->id());
    if (identityChanged) setSelectedDeviceAnimationUnits({});
}

void PivoraState::setResetKeyframe(const std::shared_ptr<Keyframe>& keyframe) {
    willChange();
    v_->resetKeyframe = keyframe;
}

void PivoraState::setKeyframes(KeyframeList keyframes) {
    v_->keyframes = std::move(keyframes);
    keyframesDidChange();
}

void PivoraState::keyframesDidChange() {
    logDebug("rs: Keyframes set");
    stateChanged(true, true);
    logDebug("Keyframe change");
    notify("rs.keyframeschanged", v_->keyframes);
}

void PivoraState::appendTimelineDragDebugInfo(const std::vector<std::string>& lines) {
    auto& log = v_->lastTimelineDragDebugInfo;
    log.push_back("---");
    log.insert(log.end(), lines.begin(), lines.end());
    if (log.size() > 120) log.erase(log.begin(), log.end() - 120);
}

void PivoraState::setSelectedAudioUnitIDs(std::set<Uuid> ids) {
    willChange();
    v_->selectedAudioUnitIDs = std::move(ids);
    notify("rs.selectedAudioUnitsChanged", v_->selectedAudioUnitIDs);
}

void PivoraState::setFocusBlurUnits(std::vector<FocusBlurUnit> units) {
    willChange();
    v_->focusBlurUnits = std::move(units);
    notify("rs.focusBlurUnitsChanged", v_->focusBlurUnits);
}

void PivoraState::setSelectedText2DUnitIDs(std::set<Uuid> ids) {
    willChange();
    v_->selectedText2DUnitIDs = std::move(ids);
    selectedText2DUnitIDsDidChange();
}

void PivoraState::selectedText2DUnitIDsDidChange() {
    if (v_->selectedText2DUnitIDs.empty()) setSelectedText2DUnitKeyframeEdges({});
    notify("rs.selectedText2DUnitsChanged", v_->selectedText2DUnitIDs);
}

void PivoraState::setSelectedText2DUnitKeyframeEdges(std::map<Uuid, std::vector<Text2DUnitKeyframeEdge>> edges) {
    willChange();
    v_->selectedText2DUnitKeyframeEdges = std::move(edges);
}

void PivoraState::setSelectedKeyframes(std::optional<KeyframeList> keyframes) {
    willChange();
    v_->selectedKeyframes = std::move(keyframes);
    logDebug("kf: set selection");
    notify("rs.selectedKeyframesChanged", v_->selectedKeyframes ? std::any(*v_->selectedKeyframes) : std::any());
}

void PivoraState::setSelectedDeviceTransformAnimationUnits(std::optional<TransformUnitsByDevice> units) {
    willChange();
    v_->selectedDeviceTransformAnimationUnits = std::move(units);
    notify("rs.selectedDeviceTransformAnimationUnitsChanged",
           v_->selectedDeviceTransformAnimationUnits ? std::any(*v_->selectedDeviceTransformAnimationUnits) : std::any());
}

void PivoraState::setSelectedDeviceAnimationUnits(TransformUnitsByDevice units) {
    willChange();
    v_->selectedDeviceAnimationUnits = std::move(units);
    notify("rs.selectedDeviceAnimationUnitsChanged", v_->selectedDeviceAnimationUnits);
}

void PivoraState::setSelectedAnimationKeyframes(KeyframeList keyframes) {
    willChange();
    v_->selectedAnimationKeyframes = std::move(keyframes);
    logDebug("kf: selected keyframe change", v_->selectedAnimationKeyframes.size());
    notify("rs.selectedAnimationKeyframesChanged", v_->selectedAnimationKeyframes);
}

void PivoraState::setPresentingKeyframe(const std::shared_ptr<Keyframe>& keyframe) {
    v_->presentingKeyframe = keyframe;
    logDebug("pres: Set presenting");
    notify("rs.presentingKeyframeChanged", keyframe ? std::any(keyframe) : std::any());
}

void PivoraState::setAutoAnimationMode(bool on) {
    willChange();
    v_->autoAnimationMode = on;
}

void PivoraState::setSelectedDeviceLevitationUnitIDs(std::map<std::string, std::set<Uuid>> ids) {
    willChange();
    v_->selectedDeviceLevitationUnitIDs = std::move(ids);
}

void PivoraState::setSelectedDeviceLidRotationUnitIDs(std::map<std::string, std::set<Uuid>> ids) {
    willChange();
    v_->selectedDeviceLidRotationUnitIDs = std::move(ids);
}

void PivoraState::setSelectedDeviceScreenScrollUnitIDs(std::map<std::string, std::set<Uuid>> ids) {
    willChange();
    v_->selectedDeviceScreenScrollUnitIDs = std::move(ids);
}

void PivoraState::setSelectedFocusBlurUnitIDs(std::set<Uuid> ids) {
    willChange();
    v_->selectedFocusBlurUnitIDs = std::move(ids);
}

}  // namespace pivora
