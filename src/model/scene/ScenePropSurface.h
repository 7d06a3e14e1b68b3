// The look of a prop (a floor or box): its colour as hex text and how much it reflects. Stored in a
// prop's device state under "propSurface" with its field names as JSON keys.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pivora {

struct ScenePropSurface {
    std::string colorHex;
    double reflectivity = 0.2;
    friend bool operator==(const ScenePropSurface&, const ScenePropSurface&) = default;
};

void to_json(nlohmann::json& json, const ScenePropSurface& value);
void from_json(const nlohmann::json& json, ScenePropSurface& value);

}  // namespace pivora
