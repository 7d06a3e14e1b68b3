#include "model/screens/DesktopNamedPreset.h"

#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace pivora {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

std::string DesktopNamedPreset::nextCustomName(const std::vector<DesktopNamedPreset>& presets) {
    for (int n = 1;; ++n) {
        const std::string name = "Custom " + std::to_string(n);
        const bool taken = std::any_of(presets.begin(), presets.end(),
                                       [&](const DesktopNamedPreset& p) { return lowered(p.name) == lowered(name); });
        if (!taken) return name;
    }
}

void to_json(nlohmann::json& j, const DesktopNamedPreset& v) {
    j = nlohmann::json::object();
    j["id"] = v.id.uuidString();
    j["name"] = v.name;
    j["settings"] = toJSON(v.settings);
}

void from_json(const nlohmann::json& j, DesktopNamedPreset& v) {
    if (!j.is_object()) throw Error("The document's desktop preset could not be read because it is not an object.");
    const auto id = Uuid::fromString(j.at("id").get<std::string>());
    if (!id) throw Error("The document's desktop preset could not be read because its id is not a UUID.");
    v = DesktopNamedPreset{*id, j.at("name").get<std::string>(), fromJSON<DesktopScreenSettings>(j.at("settings"))};
}

}  // namespace pivora
