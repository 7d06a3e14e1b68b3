#include "model/scene/ScenePropSurface.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

namespace pivora {

void to_json(nlohmann::json& j, const ScenePropSurface& v) { j = {{"colorHex", v.colorHex}, {"reflectivity", v.reflectivity}}; }

void from_json(const nlohmann::json& j, ScenePropSurface& v) {
    if (!j.is_object() || !j.contains("colorHex") || !j.contains("reflectivity") || !j.at("colorHex").is_string() ||
        !j.at("reflectivity").is_number())
        throw Error("The document's prop surface could not be read because it is not a colour and a reflectivity.");
    v = ScenePropSurface{j.at("colorHex").get<std::string>(), j.at("reflectivity").get<double>()};
}

}  // namespace pivora
