#include "state/screencontent/DesktopPresetEdits.h"

#include "platform/foundation/UndoManager.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {

constexpr const char* kActionName = "Customize Desktop";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

void storePresets(PivoraState& state, const std::vector<DesktopNamedPreset>& presets) {
    state.objectWillChange.send();
    state.mutableValues().desktopPresets = presets;
    state.notify("rs.desktopPresetsChanged");
}

}  // namespace

DesktopScreenSettings settingsFromSavedPreset(const DesktopNamedPreset& preset, const DesktopScreenSettings& previous) {
    DesktopScreenSettings settings = preset.settings;
    settings.preset = DesktopScreenPreset::custom;
    settings.customPresetID = preset.id;
    for (const auto& [name, icon] : previous.customDockIcons) settings.customDockIcons.try_emplace(name, icon);
    return settings;
}

void setDesktopPresets(PivoraState& state, const std::vector<DesktopNamedPreset>& presets, const std::string& actionName) {
    const auto before = state.values().desktopPresets;
    if (before == presets) return;
    storePresets(state, presets);
    state.registerUndo(
        actionName, [before](PivoraState& s) { storePresets(s, before); },
        [presets](PivoraState& s) { storePresets(s, presets); });
}

bool customizeDesktop(PivoraState& state, const std::string& deviceID, const std::optional<std::string>& screenID,
                      const DesktopScreenSettings& settings, const Uuid& presetID, const std::string& name) {
    if (!state.values().deviceStates.count(deviceID)) return false;
    auto presets = state.values().desktopPresets;
    auto saved = std::find_if(presets.begin(), presets.end(), [&](const DesktopNamedPreset& p) { return p.id == presetID; });
    std::string presetName = trimmed(name);
    if (presetName.empty()) presetName = saved != presets.end() ? saved->name : DesktopNamedPreset::nextCustomName(presets);
    DesktopNamedPreset preset{presetID, presetName, settings};
    preset.settings.isEnabled = true;
    preset.settings.preset = DesktopScreenPreset::custom;
    preset.settings.customPresetID = presetID;
    if (saved != presets.end()) *saved = preset;
    else presets.push_back(preset);

    // Every screen linked to the preset, and the edited one.
    struct Target {
        std::string deviceID;
        std::optional<std::string> screenID;
        DesktopScreenSettings previous;
    };
    std::vector<Target> targets;
    const std::string editedKey = screenID.value_or(DeviceState::primaryScreenKey);
    for (const auto& [id, deviceState] : state.values().deviceStates)
        for (const auto& [key, screen] : deviceState.desktopScreens) {
            const bool edited = id == deviceID && key == editedKey;
            if (!edited && screen.customPresetID != presetID) continue;
            targets.push_back({id, key == DeviceState::primaryScreenKey ? std::nullopt : std::optional(key), screen});
        }
    const auto& device = state.values().deviceStates.at(deviceID);
    if (!device.desktopScreens.count(editedKey)) targets.push_back({deviceID, screenID, settings});

    const auto undo = state.undoManager();
    if (undo) undo->beginUndoGrouping();
    bool changed = false;
    for (const auto& target : targets) {
        // The edited screen takes the edit's own custom icons; the others keep theirs beside the preset's.
        const auto& keep = target.deviceID == deviceID && target.screenID == screenID ? settings : target.previous;
        changed |= state.setDesktopScreenSettings(target.deviceID, target.screenID,
                                                  settingsFromSavedPreset(preset, keep), kActionName);
    }
    if (presets != state.values().desktopPresets) {
        setDesktopPresets(state, presets, kActionName);
        changed = true;
    }
    if (undo) {
        if (changed) undo->setActionName(kActionName);
        undo->endUndoGrouping();
    }
    return changed;
}

}  // namespace pivora
