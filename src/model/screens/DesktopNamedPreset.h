// A desktop the user saved in the document under a name: its id (which the settings of every screen
// made from it carry as `customPresetID`), the name shown in the preset popup and the complete
// settings. The document keeps them in order under "desktopPresets"; the coded form is
// {"id": canonical UUID text, "name", "settings"}, every key required, other keys ignored.
#pragma once

#include "model/screens/DesktopScreenSettings.h"
#include "platform/foundation/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace pivora {

struct DesktopNamedPreset {
    Uuid id;
    std::string name;
    DesktopScreenSettings settings;
    friend bool operator==(const DesktopNamedPreset&, const DesktopNamedPreset&) = default;

    // "Custom N" with the smallest N from 1 that no saved preset is named, ignoring case.
    static std::string nextCustomName(const std::vector<DesktopNamedPreset>& presets);
};

void to_json(nlohmann::json& json, const DesktopNamedPreset& value);
void from_json(const nlohmann::json& json, DesktopNamedPreset& value);

}  // namespace pivora
