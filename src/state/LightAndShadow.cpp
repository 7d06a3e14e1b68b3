#include <cmath>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "state/SceneLightSource.h"
#include "state/ShadowAppearance.h"

namespace pivora {

namespace {

Error decodingError(const std::string& what) {
    return Error("The document's shadow settings could not be read (" + what + "). Save the document again to repair them.");
}

double finiteNumber(double value, const char* key) {
    if (!std::isfinite(value))
        throw Error(std::string("The shadow value \"") + key + "\" is not a finite number and cannot be saved. Enter a finite value.");
    return value;
}

double readNumber(const nlohmann::json& json, const char* key) {
    const auto& value = json.at(key);
    if (!value.is_number()) throw decodingError(std::string("\"") + key + "\" is not a number");
    return value.get<double>();
}

double optionalNumber(const nlohmann::json& json, const char* key, double fallback) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return fallback;
    if (!it->is_number()) throw decodingError(std::string("\"") + key + "\" is not a number");
    return it->get<double>();
}

const nlohmann::json& required(const nlohmann::json& json, const char* key) {
    if (!json.is_object()) throw decodingError("an object was expected");
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) throw decodingError(std::string("\"") + key + "\" is missing");
    return *it;
}

}  // namespace

std::string rawValue(SceneLightSource source) {
    return source == SceneLightSource::screens ? "screens" : "environment";
}

std::optional<SceneLightSource> sceneLightSourceFromRawValue(const std::string& raw) {
    if (raw == "environment") return SceneLightSource::environment;
    if (raw == "screens") return SceneLightSource::screens;
    return std::nullopt;
}

void to_json(nlohmann::json& json, SceneLightSource source) { json = rawValue(source); }

void from_json(const nlohmann::json& json, SceneLightSource& source) {
    if (!json.is_string()) throw decodingError("the light source is not text");
    auto value = sceneLightSourceFromRawValue(json.get<std::string>());
    if (!value) throw decodingError("unknown light source \"" + json.get<std::string>() + "\"");
    source = *value;
}

CaptureLighting CaptureLighting::remapped(const std::map<MaterialIdentity, MaterialIdentity>& table) const {
    if (!litByScreens) return environment();
    std::set<MaterialIdentity> copies;
    for (auto material : materials) {
        auto it = table.find(material);
        if (it != table.end()) copies.insert(it->second);
    }
    return screens(std::move(copies));
}

RealShadowSettings RealShadowSettings::placementDefaults(Placement placement) {
    RealShadowSettings s;
    if (placement == Placement::behind) {
        s.opacity = 0.3;
        s.softness = 64;
        s.horizontalAngle = 0;
        s.verticalAngle = -5.1;
    } else {
        s.opacity = 0.2;
        s.softness = 18;
        s.horizontalAngle = -0.3;
        s.verticalAngle = 2.0;
    }
    s.fadeDistance = 0;
    s.placement = placement;
    s.rearPlaneZOffset = 0;
    s.bottomPlaneYOffset = 0;
    return s;
}

void ShadowAppearance::setCustomSettings(const RealShadowSettings& settings) {
    bool changed = !(settings == customSettings);
    customSettings = settings;
    if (changed) usesPlacementDefaults = false;
}

void ShadowAppearance::replaceCustomSettings(const RealShadowSettings& settings) {
    customSettings = settings;
    usesPlacementDefaults = false;
}

void ShadowAppearance::selectCustom(RealShadowSettings::Placement placement) {
    const auto defaults = RealShadowSettings::placementDefaults(customSettings.placement);
    const auto& s = customSettings;
    bool untouched = usesPlacementDefaults == true && s.opacity == defaults.opacity &&
                     s.softness == defaults.softness && s.horizontalAngle == defaults.horizontalAngle &&
                     s.verticalAngle == defaults.verticalAngle && s.fadeDistance == 0 && s.rearPlaneZOffset == 0 &&
                     s.bottomPlaneYOffset == 0;
    if (untouched) {
        setCustomSettings(RealShadowSettings::placementDefaults(placement));
        usesPlacementDefaults = true;
    } else {
        usesPlacementDefaults = false;
        auto moved = customSettings;
        moved.placement = placement;
        setCustomSettings(moved);
    }
    mode = Mode::custom;
}

void ShadowAppearance::applyCompositionDefaults() {
    auto step = [this](auto change) {
        auto s = customSettings;
        change(s);
        setCustomSettings(s);
    };
    step([](RealShadowSettings& s) { s.placement = RealShadowSettings::Placement::behind; });
    step([](RealShadowSettings& s) { s.opacity = 0.3; });
    step([](RealShadowSettings& s) { s.softness = 64; });
    step([](RealShadowSettings& s) { s.horizontalAngle = 0; });
    step([](RealShadowSettings& s) { s.verticalAngle = -5.1; });
    usesPlacementDefaults = customSettings == RealShadowSettings::placementDefaults(RealShadowSettings::Placement::behind);
    mode = Mode::custom;
}

std::vector<CustomShadowPreset> CustomShadowPreset::uniquedByID(const std::vector<CustomShadowPreset>& presets) {
    std::unordered_set<std::string> seen;
    std::vector<CustomShadowPreset> result;
    for (const auto& preset : presets)
        if (seen.insert(preset.id).second) result.push_back(preset);
    return result;
}

std::string rawValue(ShadowAppearance::Mode mode) {
    switch (mode) {
    case ShadowAppearance::Mode::none: return "none";
    case ShadowAppearance::Mode::baked: return "baked";
    case ShadowAppearance::Mode::custom: return "custom";
    }
    return "baked";
}

std::string rawValue(RealShadowSettings::Placement placement) {
    return placement == RealShadowSettings::Placement::bottom ? "bottom" : "behind";
}

void to_json(nlohmann::json& json, ShadowAppearance::Mode mode) { json = rawValue(mode); }

void from_json(const nlohmann::json& json, ShadowAppearance::Mode& mode) {
    if (!json.is_string()) throw decodingError("the shadow mode is not text");
    const auto text = json.get<std::string>();
    if (text == "none") mode = ShadowAppearance::Mode::none;
    else if (text == "baked") mode = ShadowAppearance::Mode::baked;
    else if (text == "custom") mode = ShadowAppearance::Mode::custom;
    else throw decodingError("unknown shadow mode \"" + text + "\"");
}

void to_json(nlohmann::json& json, RealShadowSettings::Placement placement) { json = rawValue(placement); }

void from_json(const nlohmann::json& json, RealShadowSettings::Placement& placement) {
    if (!json.is_string()) throw decodingError("the shadow placement is not text");
    const auto text = json.get<std::string>();
    if (text == "behind") placement = RealShadowSettings::Placement::behind;
    else if (text == "bottom") placement = RealShadowSettings::Placement::bottom;
    else throw decodingError("unknown shadow placement \"" + text + "\"");
}

void to_json(nlohmann::json& json, const RealShadowSettings& s) {
    json = nlohmann::json::object();
    json["opacity"] = finiteNumber(s.opacity, "opacity");
    json["softness"] = finiteNumber(s.softness, "softness");
    json["fadeDistance"] = finiteNumber(s.fadeDistance, "fadeDistance");
    json["horizontalAngle"] = finiteNumber(s.horizontalAngle, "horizontalAngle");
    json["verticalAngle"] = finiteNumber(s.verticalAngle, "verticalAngle");
    json["placement"] = rawValue(s.placement);
    json["rearPlaneZOffset"] = finiteNumber(s.rearPlaneZOffset, "rearPlaneZOffset");
    json["bottomPlaneYOffset"] = finiteNumber(s.bottomPlaneYOffset, "bottomPlaneYOffset");
}

void from_json(const nlohmann::json& json, RealShadowSettings& s) {
    if (!json.is_object()) throw decodingError("the custom shadow settings are not an object");
    RealShadowSettings r;  // the reading defaults
    r.opacity = optionalNumber(json, "opacity", r.opacity);
    r.softness = optionalNumber(json, "softness", r.softness);
    r.fadeDistance = optionalNumber(json, "fadeDistance", r.fadeDistance);
    r.horizontalAngle = optionalNumber(json, "horizontalAngle", r.horizontalAngle);
    r.verticalAngle = optionalNumber(json, "verticalAngle", r.verticalAngle);
    if (auto it = json.find("placement"); it != json.end() && !it->is_null()) from_json(*it, r.placement);
    r.rearPlaneZOffset = optionalNumber(json, "rearPlaneZOffset", r.rearPlaneZOffset);
    r.bottomPlaneYOffset = optionalNumber(json, "bottomPlaneYOffset", r.bottomPlaneYOffset);
    s = r;
}

void to_json(nlohmann::json& json, const ShadowAppearance& a) {
    json = nlohmann::json::object();
    json["mode"] = rawValue(a.mode);
    if (a.bakedName) json["bakedName"] = *a.bakedName;
    nlohmann::json settings;
    to_json(settings, a.customSettings);
    json["customSettings"] = std::move(settings);
    if (a.usesPlacementDefaults) json["usesPlacementDefaults"] = *a.usesPlacementDefaults;
}

void from_json(const nlohmann::json& json, ShadowAppearance& a) {
    ShadowAppearance r;
    from_json(required(json, "mode"), r.mode);
    r.bakedName.reset();
    if (auto it = json.find("bakedName"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) throw decodingError("\"bakedName\" is not text");
        r.bakedName = it->get<std::string>();
    }
    from_json(required(json, "customSettings"), r.customSettings);
    r.usesPlacementDefaults.reset();
    if (auto it = json.find("usesPlacementDefaults"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean()) throw decodingError("\"usesPlacementDefaults\" is not a Boolean");
        r.usesPlacementDefaults = it->get<bool>();
    }
    a = r;
}

void to_json(nlohmann::json& json, const ShadowPlaneAnchors& anchors) {
    json = nlohmann::json::object();
    json["rearZ"] = finiteNumber(anchors.rearZ, "rearZ");
    json["bottomY"] = finiteNumber(anchors.bottomY, "bottomY");
}

void from_json(const nlohmann::json& json, ShadowPlaneAnchors& anchors) {
    required(json, "rearZ");
    required(json, "bottomY");
    anchors = ShadowPlaneAnchors{readNumber(json, "rearZ"), readNumber(json, "bottomY")};
}

void to_json(nlohmann::json& json, const CustomShadowPreset& preset) {
    json = nlohmann::json::object();
    json["id"] = preset.id;
    json["name"] = preset.name;
    nlohmann::json settings;
    to_json(settings, preset.settings);
    json["settings"] = std::move(settings);
}

void from_json(const nlohmann::json& json, CustomShadowPreset& preset) {
    const auto& id = required(json, "id");
    const auto& name = required(json, "name");
    if (!id.is_string() || !name.is_string()) throw decodingError("a preset's id or name is not text");
    CustomShadowPreset r;
    r.id = id.get<std::string>();
    r.name = name.get<std::string>();
    from_json(required(json, "settings"), r.settings);
    preset = r;
}

}  // namespace pivora
