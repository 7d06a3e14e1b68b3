// Where the light of a document's scene comes from, and the same choice as the path-traced
// renderers see it on their detached copy of the scene. Plain values, copied freely.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pivora {

enum class SceneLightSource { environment, screens };

// "environment" or "screens".
std::string rawValue(SceneLightSource source);
// nullopt for any text that is not a raw value (letter case matters).
std::optional<SceneLightSource> sceneLightSourceFromRawValue(const std::string& raw);

void to_json(nlohmann::json& json, SceneLightSource source);
// Throws pivora::Error for anything but one of the two raw value strings.
void from_json(const nlohmann::json& json, SceneLightSource& source);

// The lighting of a scene copy: lit by the device screens (the materials named by identity) or by
// its environment. Identities are addresses; they are compared, never dereferenced.
struct CaptureLighting {
    using MaterialIdentity = const void*;

    bool litByScreens = false;
    std::set<MaterialIdentity> materials;  // only meaningful when litByScreens

    static CaptureLighting environment() { return {}; }
    static CaptureLighting screens(std::set<MaterialIdentity> materials) { return {true, std::move(materials)}; }

    // The lighting for a copied scene: each screen material is replaced by its copy; materials
    // without a copy are dropped.
    CaptureLighting remapped(const std::map<MaterialIdentity, MaterialIdentity>& table) const;

    friend bool operator==(const CaptureLighting&, const CaptureLighting&) = default;
};

}  // namespace pivora
