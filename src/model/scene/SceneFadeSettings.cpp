#include "model/scene/SceneFadeSettings.h"

#include "platform/foundation/Error.h"

#include <nlohmann/json.hpp>

namespace pivora {

void to_json(nlohmann::json& j, const SceneFadeSettings& v) {
    j = {{"isEnabled", v.isEnabled}, {"focusX", v.focusX}, {"focusY", v.focusY}, {"direction", v.direction},
         {"start", v.start},         {"length", v.length}, {"width", v.width},   {"height", v.height},
         {"softness", v.softness},   {"blur", v.blur}};
}

void from_json(const nlohmann::json& j, SceneFadeSettings& v) {
    if (!j.is_object()) throw Error("The document's scene fade could not be read because it is not an object.");
    SceneFadeSettings r;
    r.isEnabled = j.at("isEnabled").get<bool>();
    r.focusX = j.at("focusX").get<double>();
    r.focusY = j.at("focusY").get<double>();
    r.direction = j.at("direction").get<double>();
    r.start = j.at("start").get<double>();
    r.length = j.at("length").get<double>();
    r.width = j.at("width").get<double>();
    r.height = j.at("height").get<double>();
    r.softness = j.at("softness").get<double>();
    r.blur = j.at("blur").get<double>();
    v = r;
}

}  // namespace pivora
