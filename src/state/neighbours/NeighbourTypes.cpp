#include "state/neighbours/NeighbourTypes.h"

#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

namespace pivora {

namespace {
template <class T>
void readOptional(const nlohmann::json& json, const char* key, std::optional<T>& field) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) field.reset();
    else field = it->get<T>();
}
void requireObject(const nlohmann::json& json, const char* what) {
    if (!json.is_object()) throw Error(std::string("The document's ") + what + " could not be read because it is not an object.");
}
}  // namespace

Text2DKeyframeEdit Text2DKeyframeEdit::resolve(const Text2DUnit& proposed, const Text2DUnit* stored,
                                               bool keyframeEditsApply) {
    // Without the keyframed-property table of the overlay model every edit is stored as authored;
    // previews appear once the overlay model supplies the split.
    (void)stored;
    (void)keyframeEditsApply;
    return Text2DKeyframeEdit{proposed, std::nullopt};
}

void to_json(nlohmann::json& j, const TemplateAnalyticsContext& v) {
    j = {{"type", v.type}};
    if (v.id) j["id"] = *v.id;
    if (v.name) j["name"] = *v.name;
    if (v.filename) j["filename"] = *v.filename;
}

void from_json(const nlohmann::json& j, TemplateAnalyticsContext& v) {
    requireObject(j, "template context");
    TemplateAnalyticsContext r;
    r.type = j.at("type").get<std::string>();
    static const char* const kTypes[] = {"device", "inApp", "purchased", "custom", "unknown"};
    if (std::find(std::begin(kTypes), std::end(kTypes), r.type) == std::end(kTypes))
        throw Error("The document's template context has an unknown type.");
    readOptional(j, "id", r.id);
    readOptional(j, "name", r.name);
    readOptional(j, "filename", r.filename);
    v = r;
}

void to_json(nlohmann::json& j, const SketchArtboard& v) {
    j = nlohmann::json::object();
    if (v.width) j["width"] = *v.width;
    if (v.height) j["height"] = *v.height;
    j["layers"] = v.layers;
    if (v.backgroundColor) j["backgroundColor"] = *v.backgroundColor;
    j["scale"] = v.scale;
}

void from_json(const nlohmann::json& j, SketchArtboard& v) {
    requireObject(j, "artboard");
    SketchArtboard r;
    readOptional(j, "width", r.width);
    readOptional(j, "height", r.height);
    r.layers = j.at("layers");
    readOptional(j, "backgroundColor", r.backgroundColor);
    r.scale = j.at("scale").get<double>();
    v = r;
}

}  // namespace pivora
