#include "state/screencontent/DesktopPresentationEdits.h"

#include "model/screens/DesktopScreenSettings.h"
#include "platform/foundation/UndoManager.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {

std::optional<DeviceScreenContentUnit> storedClip(const PivoraState& state, const DeviceScreenContentUnit& clip) {
    const auto& states = state.values().deviceStates;
    const auto it = states.find(clip.deviceID);
    if (it == states.end()) return std::nullopt;
    for (const auto& unit : it->second.screenContentUnits(clip.screenID))
        if (unit.id == clip.id) return unit;
    return std::nullopt;
}

}  // namespace

ScreenVideoPresentation effectiveDesktopPresentation(const DeviceScreenContentUnit& clip) {
    const auto p = clip.desktopPresentation.value_or(clip.videoPresentation.value_or(ScreenVideoPresentation::neutral()));
    return ScreenVideoPresentation::clamped(p.mode, p.placement.scale, p.placement.offsetX, p.placement.offsetY);
}

bool setScreenPresentation(PivoraState& state, ScreenVideoPresentation::Mode mode, double scale, double offsetX,
                           double offsetY, const DeviceScreenContentUnit& clip) {
    const auto stored = storedClip(state, clip);
    if (!stored) return false;
    const auto wanted = ScreenVideoPresentation::clamped(mode, scale, offsetX, offsetY);
    if (wanted == effectiveDesktopPresentation(*stored)) return false;
    const auto undo = state.undoManager();
    if (undo) undo->beginUndoGrouping();
    const auto& states = state.values().deviceStates;
    if (const auto it = states.find(clip.deviceID); it != states.end()) {
        const auto desktop = it->second.desktopScreens.find(clip.screenID.value_or(DeviceState::primaryScreenKey));
        if (desktop != it->second.desktopScreens.end() && desktop->second.followsImportedMedia) {
            auto settings = desktop->second;
            settings.isEnabled = mode == ScreenVideoPresentation::Mode::window;
            settings.followsImportedMedia = false;
            state.setDesktopScreenSettings(clip.deviceID, clip.screenID, settings, "Change Desktop");
        }
    }
    const auto old = stored->desktopPresentation;
    applyClipDesktopPresentation(state, wanted, *stored);
    state.registerUndo(
        "Change Screen Presentation", [old, clip = *stored](PivoraState& s) { applyClipDesktopPresentation(s, old, clip); },
        [wanted, clip = *stored](PivoraState& s) { applyClipDesktopPresentation(s, wanted, clip); });
    if (undo) undo->endUndoGrouping();
    return true;
}

void applyClipDesktopPresentation(PivoraState& state, const std::optional<ScreenVideoPresentation>& presentation,
                                  const DeviceScreenContentUnit& clip) {
    auto& states = state.mutableValues().deviceStates;
    const auto it = states.find(clip.deviceID);
    if (it == states.end()) return;
    auto units = it->second.screenContentUnits(clip.screenID);
    bool found = false;
    for (auto& unit : units) {
        if (unit.id != clip.id) continue;
        unit.desktopPresentation = presentation;
        found = true;
    }
    if (!found) return;
    DeviceState updated = it->second;
    updated.setScreenContentUnits(std::move(units), clip.screenID);
    states.insert_or_assign(clip.deviceID, std::move(updated));
    state.scheduleAudioPlaybackUpdate();
    state.reloadScreenContentTimelines(clip.deviceID);
    state.objectWillChange.send();
}

}  // namespace pivora
