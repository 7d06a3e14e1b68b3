// The document's shadow look: which kind of shadow is shown (none, a baked variant of the device
// scene, or a custom real-time shadow), the custom shadow's parameters, where its planes sit, and
// the named custom shadows a device model offers. Plain values; their coded JSON forms are what
// documents store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pivora {

struct RealShadowSettings {
    enum class Placement { behind, bottom };

    double opacity = 0.6;
    double softness = 4;
    double fadeDistance = 0;
    double horizontalAngle = 15;
    double verticalAngle = -15;
    Placement placement = Placement::behind;
    double rearPlaneZOffset = 0;
    double bottomPlaneYOffset = 0;

    static RealShadowSettings placementDefaults(Placement placement);

    // Floating-point comparison of all eight fields: a NaN makes two values unequal.
    friend bool operator==(const RealShadowSettings&, const RealShadowSettings&) = default;
};

struct ShadowAppearance {
    enum class Mode { none, baked, custom };

    Mode mode = Mode::baked;
    std::optional<std::string> bakedName;
    RealShadowSettings customSettings = RealShadowSettings::placementDefaults(RealShadowSettings::Placement::behind);
    std::optional<bool> usesPlacementDefaults = true;

    // Stores the settings; a change of any field clears usesPlacementDefaults, an equal value leaves
    // the flag as it was.
    void setCustomSettings(const RealShadowSettings& settings);
    // Stores the settings and clears usesPlacementDefaults without comparing.
    void replaceCustomSettings(const RealShadowSettings& settings);
    // Switches to the custom shadow with the placement; untouched defaults follow the placement,
    // settings the user changed keep their values.
    void selectCustom(RealShadowSettings::Placement placement);
    // The custom shadow with the look used when a scene holds several devices.
    void applyCompositionDefaults();

    friend bool operator==(const ShadowAppearance&, const ShadowAppearance&) = default;
};

struct ShadowPlaneAnchors {
    double rearZ = 0;
    double bottomY = 0;
    friend bool operator==(const ShadowPlaneAnchors&, const ShadowPlaneAnchors&) = default;
};

struct CustomShadowPreset {
    std::string id;
    std::string name;
    RealShadowSettings settings;

    // The list without presets whose id occurred earlier; the first of each id wins.
    static std::vector<CustomShadowPreset> uniquedByID(const std::vector<CustomShadowPreset>& presets);

    friend bool operator==(const CustomShadowPreset&, const CustomShadowPreset&) = default;
};

std::string rawValue(ShadowAppearance::Mode mode);
std::string rawValue(RealShadowSettings::Placement placement);

// Coded forms. Writing throws pivora::Error when a number is not finite; reading throws
// pivora::Error when a required key is missing, a value has the wrong JSON type or an enumeration
// string is unknown.
void to_json(nlohmann::json& json, ShadowAppearance::Mode mode);
void from_json(const nlohmann::json& json, ShadowAppearance::Mode& mode);
void to_json(nlohmann::json& json, RealShadowSettings::Placement placement);
void from_json(const nlohmann::json& json, RealShadowSettings::Placement& placement);
void to_json(nlohmann::json& json, const RealShadowSettings& settings);
void from_json(const nlohmann::json& json, RealShadowSettings& settings);
void to_json(nlohmann::json& json, const ShadowAppearance& appearance);
void from_json(const nlohmann::json& json, ShadowAppearance& appearance);
void to_json(nlohmann::json& json, const ShadowPlaneAnchors& anchors);
void from_json(const nlohmann::json& json, ShadowPlaneAnchors& anchors);
void to_json(nlohmann::json& json, const CustomShadowPreset& preset);
void from_json(const nlohmann::json& json, CustomShadowPreset& preset);

}  // namespace pivora
