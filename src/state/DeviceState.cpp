#include "state/DeviceState.h"

#include <algorithm>

#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"
#include "state/services/StateHooks.h"

namespace pivora {

namespace {

template <class T>
nlohmann::json coded(const T& value) {
    return toJSON(value);
}

template <class T>
T decoded(const nlohmann::json& json) {
    return fromJSON<T>(json);
}

// The list under the current key, else under the older key, else empty.
template <class T>
std::vector<T> unitList(const nlohmann::json& json, const char* key, const char* olderKey) {
    for (const char* k : {key, olderKey}) {
        if (!k) continue;
        auto it = json.find(k);
        if (it != json.end() && !it->is_null()) return decoded<std::vector<T>>(*it);
    }
    return {};
}

}  // namespace

std::vector<std::optional<std::string>> DeviceState::allScreenIDs() const {
    std::vector<std::optional<std::string>> ids{std::nullopt};
    for (const auto& [id, screen] : additionalScreens) ids.emplace_back(id);  // std::map keeps them ascending
    return ids;
}

std::vector<DeviceScreenContentUnit> DeviceState::screenContentUnits(const std::optional<std::string>& screenID) const {
    if (!screenID) return screenContentAnimationUnits;
    auto it = additionalScreens.find(*screenID);
    return it == additionalScreens.end() ? std::vector<DeviceScreenContentUnit>{} : it->second.contentUnits;
}

void DeviceState::setScreenContentUnits(std::vector<DeviceScreenContentUnit> units,
                                        const std::optional<std::string>& screenID) {
    if (!screenID) screenContentAnimationUnits = std::move(units);
    else additionalScreens[*screenID].contentUnits = std::move(units);
}

void DeviceState::setBaseScroll(std::optional<double> scroll, const std::optional<std::string>& screenID) {
    if (!screenID) baseScreenScroll = scroll;
    else additionalScreens[*screenID].baseScroll = scroll.value_or(0);
}

void DeviceState::setScreenScrollUnits(std::vector<DeviceScreenScrollUnit> units,
                                       const std::optional<std::string>& screenID) {
    if (!screenID) screenScrollAnimationUnits = std::move(units);
    else additionalScreens[*screenID].scrollUnits = std::move(units);
}

int64_t DeviceState::quarterTurns(const std::optional<std::string>& screenID) const {
    auto it = screenQuarterTurns.find(screenID.value_or(primaryScreenKey));
    return it == screenQuarterTurns.end() ? 0 : it->second;
}

void to_json(nlohmann::json& json, const DeviceScreenState& state) {
    json = nlohmann::json::object();
    json["contentUnits"] = coded(state.contentUnits);
    json["baseScroll"] = state.baseScroll;
    json["scrollUnits"] = coded(state.scrollUnits);
}

void from_json(const nlohmann::json& json, DeviceScreenState& state) {
    if (!json.is_object()) throw Error("A device screen in the document could not be read because it is not an object.");
    for (const char* key : {"contentUnits", "baseScroll", "scrollUnits"})
        if (!json.contains(key)) throw Error(std::string("A device screen in the document lacks \"") + key + "\" and cannot be read.");
    DeviceScreenState r;
    r.contentUnits = decoded<std::vector<DeviceScreenContentUnit>>(json.at("contentUnits"));
    if (!json.at("baseScroll").is_number()) throw Error("A device screen's \"baseScroll\" is not a number.");
    r.baseScroll = json.at("baseScroll").get<double>();
    r.scrollUnits = decoded<std::vector<DeviceScreenScrollUnit>>(json.at("scrollUnits"));
    state = std::move(r);
}

void to_json(nlohmann::json& json, const DeviceState& s) {
    json = nlohmann::json::object();
    json["id"] = s.id;
    json["metadata"] = coded(s.metadata);
    json["screenContents"] = coded(s.screenContents);
    if (s.propSurface) json["propSurface"] = *s.propSurface;
    if (s.caseColorHex) json["caseColorHex"] = *s.caseColorHex;
    if (s.bandColorHex) json["bandColorHex"] = *s.bandColorHex;
    if (s.clayEnabled) json["clayEnabled"] = *s.clayEnabled;
    if (s.showGlass) json["showGlass"] = *s.showGlass;
    auto units = nlohmann::json::array();
    for (const auto& unit : s.transformAnimationUnits) units.push_back(toJSON(unit));
    json["transformAnimationUnits"] = std::move(units);
    if (s.baseLevitation) json["baseLevitation"] = *s.baseLevitation;
    json["levitationAnimationUnits"] = coded(s.levitationAnimationUnits);
    if (s.baseLidRotation) json["baseLidRotation"] = *s.baseLidRotation;
    json["lidRotationAnimationUnits"] = coded(s.lidRotationAnimationUnits);
    if (s.openingEffectEnabled) json["openingEffectEnabled"] = *s.openingEffectEnabled;
    if (s.baseScreenScroll) json["baseScreenScroll"] = *s.baseScreenScroll;
    json["screenScrollAnimationUnits"] = coded(s.screenScrollAnimationUnits);
    json["screenContentAnimationUnits"] = coded(s.screenContentAnimationUnits);
    auto screens = nlohmann::json::object();
    for (const auto& [id, screen] : s.additionalScreens) screens[id] = screen;
    json["additionalScreens"] = std::move(screens);
    auto desktops = nlohmann::json::object();
    for (const auto& [id, desktop] : s.desktopScreens) desktops[id] = coded(desktop);
    json["desktopScreens"] = std::move(desktops);
    if (s.browser) json["browser"] = coded(*s.browser);
    if (s.poseCentersBody) json["poseCentersBody"] = *s.poseCentersBody;
    if (s.usesExplicitPoses) json["usesExplicitPoses"] = *s.usesExplicitPoses;
    json["screenQuarterTurns"] = s.screenQuarterTurns;
    if (s.labelStore) {
        auto& hooks = StateHooks::shared();
        if (!hooks.archiveLabelStore)
            throw Error("The device's labels cannot be saved because label archiving is not available.");
        json["labelStoreData"] = base64Encode(hooks.archiveLabelStore(s.labelStore));
    }
}

void from_json(const nlohmann::json& json, DeviceState& s) {
    if (!json.is_object()) throw Error("A device state in the document could not be read because it is not an object.");
    for (const char* key : {"id", "metadata", "screenContents"})
        if (!json.contains(key) || json.at(key).is_null())
            throw Error(std::string("A device state in the document lacks \"") + key + "\" and cannot be read.");
    auto optionalOf = [&](const char* key) -> const nlohmann::json* {
        auto it = json.find(key);
        return it == json.end() || it->is_null() ? nullptr : &*it;
    };
    DeviceState r;
    if (!json.at("id").is_string()) throw Error("A device state's \"id\" is not text.");
    r.id = json.at("id").get<std::string>();
    r.metadata = decoded<DeviceMetadata>(json.at("metadata"));
    r.screenContents = decoded<DeviceScreenContentType>(json.at("screenContents"));
    if (auto v = optionalOf("propSurface")) r.propSurface = v->get<ScenePropSurface>();
    if (auto v = optionalOf("caseColorHex")) r.caseColorHex = v->get<std::string>();
    if (auto v = optionalOf("bandColorHex")) r.bandColorHex = v->get<std::string>();
    if (auto v = optionalOf("clayEnabled")) r.clayEnabled = v->get<bool>();
    if (auto v = optionalOf("showGlass")) r.showGlass = v->get<bool>();
    const nlohmann::json* transform = optionalOf("transformAnimationUnits");
    if (!transform) transform = optionalOf("transformUnits");
    if (transform) {
        if (!transform->is_array()) throw Error("A device state's transform units are not a list.");
        for (const auto& unit : *transform) r.transformAnimationUnits.push_back(fromJSON<DeviceTransformAnimationUnitRef>(unit));
    }
    if (auto v = optionalOf("baseLevitation")) r.baseLevitation = v->get<double>();
    r.levitationAnimationUnits = unitList<DeviceLevitationUnit>(json, "levitationAnimationUnits", nullptr);
    if (auto v = optionalOf("baseLidRotation")) r.baseLidRotation = v->get<double>();
    r.lidRotationAnimationUnits = unitList<DeviceLidRotationUnit>(json, "lidRotationAnimationUnits", "lidRotationUnits");
    if (auto v = optionalOf("openingEffectEnabled")) r.openingEffectEnabled = v->get<bool>();
    if (auto v = optionalOf("baseScreenScroll")) r.baseScreenScroll = v->get<double>();
    r.screenScrollAnimationUnits = unitList<DeviceScreenScrollUnit>(json, "screenScrollAnimationUnits", "screenScrollUnits");
    r.screenContentAnimationUnits =
        unitList<DeviceScreenContentUnit>(json, "screenContentAnimationUnits", "screenContentUnits");
    if (auto v = optionalOf("additionalScreens"))
        for (const auto& [id, screen] : v->items()) r.additionalScreens[id] = screen.get<DeviceScreenState>();
    if (auto v = optionalOf("desktopScreens"))
        for (const auto& [id, desktop] : v->items()) r.desktopScreens.emplace(id, decoded<DesktopScreenSettings>(desktop));
    if (auto v = optionalOf("browser")) r.browser = decoded<BrowserDeviceSettings>(*v);
    if (auto v = optionalOf("poseCentersBody")) r.poseCentersBody = v->get<bool>();
    if (auto v = optionalOf("usesExplicitPoses")) r.usesExplicitPoses = v->get<bool>();
    if (auto v = optionalOf("screenQuarterTurns"))
        for (const auto& [id, turns] : v->items()) r.screenQuarterTurns[id] = turns.get<int64_t>();
    if (auto v = optionalOf("labelStoreData"); v && v->is_string()) {
        // A label store that cannot be read is dropped; the rest of the state still opens.
        auto& hooks = StateHooks::shared();
        auto bytes = base64Decode(v->get<std::string>());
        if (bytes && hooks.unarchiveLabelStore) {
            try {
                r.labelStore = hooks.unarchiveLabelStore(*bytes);
            } catch (const std::exception&) {
                r.labelStore.reset();
            }
        }
    }
    s = std::move(r);
}

}  // namespace pivora
