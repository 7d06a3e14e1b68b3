// Saving a screen's desktop as a named preset of the document, and choosing presets. Customising
// stores the settings on the screen (switched on, preset "custom", linked to the preset's id),
// saves them under the trimmed name (an empty name keeps the saved one, else takes the next
// "Custom N") and brings every other screen linked to the preset along, each keeping its own custom
// dock icons beside the preset's: all of it one undo step "Customize Desktop". Main thread only.
#pragma once

#include "model/screens/DesktopNamedPreset.h"

#include <optional>
#include <string>
#include <vector>

namespace pivora {

class PivoraState;

// Whether anything changed; nothing happens for a device without a device state.
bool customizeDesktop(PivoraState& state, const std::string& deviceID, const std::optional<std::string>& screenID,
                      const DesktopScreenSettings& settings, const Uuid& presetID, const std::string& name);

// The preset's settings for a screen whose settings were `previous`: linked to the preset, preset
// "custom", with the screen's custom dock icons kept where the preset has none of that name.
DesktopScreenSettings settingsFromSavedPreset(const DesktopNamedPreset& preset, const DesktopScreenSettings& previous);

// Replaces the document's saved presets, one undo step under the action name.
void setDesktopPresets(PivoraState& state, const std::vector<DesktopNamedPreset>& presets, const std::string& actionName);

}  // namespace pivora
