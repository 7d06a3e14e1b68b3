#include "model/catalogue/CatalogueDesigns.h"

#include "model/catalogue/DeviceSceneStore.h"
#include "model/devices/BuiltInDeviceScenes.h"

#include <algorithm>
#include <map>

namespace pivora {

namespace {

using C = DeviceSceneCategory;

// Scenes whose design their categories do not tell.
const std::map<std::string, std::string>& namedDesigns() {
    // Left alive at exit: pictures of devices may still be made on a worker then.
    static const auto& designs = *new std::map<std::string, std::string>{
        {"Galaxy Z Fold8", "foldable"},     {"Galaxy Z Fold8 Ultra", "foldable"}, {"Galaxy Z Flip8", "foldable"},
        {"iPhone Duo", "foldable"},         {"Safari on macOS 27", "browser"},   {"Studio Display", "monitor"},
        {"XDR 2019", "monitor"},            {"iMac 24", "all-in-one"},           {"FrameTv", "television"},
        {"Apple Device Family", "laptop"},  {"Universal", "phone"},              {"Simple Universal", "phone"},
    };
    return designs;
}

std::string designFor(const DeviceSceneStoreItem& item) {
    if (auto it = namedDesigns().find(item.name); it != namedDesigns().end()) return it->second;
    if (item.name.find("Macbook") != std::string::npos || item.hasCategory(C::laptop)) return "laptop";
    if (item.hasCategory(C::homeview)) return "homeview";
    if (item.hasCategory(C::watch)) return "watch";
    if (item.hasCategory(C::tablet)) return "tablet";
    if (item.hasCategory(C::android)) return "phone-punch";
    if (item.hasCategory(C::generic)) return "phone";
    if (item.hasCategory(C::iphone))
        return item.homeModelDate.value_or(0) >= 202200 || item.homeModelDate == std::nullopt ? "phone-island" : "phone-notch";
    if (item.hasCategory(C::desktop)) return "monitor";
    return "phone";
}

}  // namespace

std::optional<std::string> builtInDesignForScene(const std::string& sceneName) {
    const auto& designs = builtInDeviceSceneNames();
    if (std::find(designs.begin(), designs.end(), sceneName) != designs.end()) return sceneName;
    if (auto entry = DeviceSceneStore::shared().sceneEntryNamed(sceneName)) return designFor(*entry);
    return std::nullopt;
}

std::vector<std::string> builtInDesignsForScene(const std::string& sceneName) {
    const auto design = builtInDesignForScene(sceneName);
    if (!design) return {};
    auto entry = DeviceSceneStore::shared().sceneEntryNamed(sceneName);
    if (!entry || !entry->hasCategory(C::multi)) return {*design};
    // A family of devices: each kind the entry names, the laptop first.
    if (entry->hasCategory(C::laptop) && entry->hasCategory(C::watch)) return {"laptop", "tablet", "phone-island", "watch"};
    const std::string phone = design->starts_with("phone") ? *design : "phone-island";
    // A phone with a laptop.
    if (entry->name.find("Macbook") != std::string::npos) return {"laptop", phone};
    // Two or three phones, as the name counts them.
    const std::string text = entry->name + " " + entry->displayName;
    const bool three = text.find("Triple") != std::string::npos || text.find("3 ") != std::string::npos ||
                       text.find(" 3") != std::string::npos;
    return three ? std::vector<std::string>{phone, phone, phone} : std::vector<std::string>{phone, phone};
}

std::string canonicalSceneName(const std::string& sceneName) {
    const auto& designs = builtInDeviceSceneNames();
    if (std::find(designs.begin(), designs.end(), sceneName) != designs.end()) return sceneName;
    if (auto entry = DeviceSceneStore::shared().sceneEntryNamed(sceneName)) return entry->name;
    return sceneName;
}

}  // namespace pivora
