#include "scene/assembly/SceneCatalogue.h"
#include "scene/lighting/ProceduralSky.h"
#include "scene/lighting/SceneEnvironment.h"

#include <algorithm>
#include <filesystem>

#include "model/catalogue/DeviceSceneStore.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "scene/assembly/CustomScene.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/SceneDownloader.h"
#include "scene/labels/SceneLabelStore.h"
#include "scene/labels/TextOutlines.h"
#include "state/services/StateHooks.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

std::vector<SceneCatalogueEntry> sceneCatalogueEntries() {
    std::vector<SceneCatalogueEntry> entries;
    for (const auto& item : DeviceSceneStore::shared().deviceScenes()) entries.push_back({item.name, item.displayName});
    // Our generated designs by their own names, which documents made before the catalogue use.
    for (const auto& name : builtInDeviceSceneNames()) entries.push_back({name, capitalised(name)});
    std::error_code error;
    std::vector<std::string> downloaded;
    for (fs::directory_iterator it(SceneDownloader::scenesFolderURL(), error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".pivora") downloaded.push_back(it->path().stem().string());
    std::sort(downloaded.begin(), downloaded.end());
    for (const auto& name : downloaded)
        if (!SceneDownloader::isBuiltIn(name)) entries.push_back({name, name});
    return entries;
}

std::shared_ptr<DeviceScene> makeDeviceScene(const std::string& name) {
    if (name == CustomDeviceScene::customModelName) return std::make_shared<CustomDeviceScene>();
    for (const auto& entry : sceneCatalogueEntries())
        if (lowercase(entry.name) == lowercase(name)) return CloudDeviceScene::make(entry.name, entry.displayName);
    return nullptr;
}

void installSceneAssemblyHooks() {
    auto& hooks = StateHooks::shared();
    hooks.deviceSceneNamed = [](const std::string& name) -> std::shared_ptr<StateDeviceScene> { return makeDeviceScene(name); };
    hooks.registerSceneArchiveClasses = [] {
        registerCustomSceneArchiveClass();
        registerSceneLabelArchiveClasses();
    };
    hooks.archiveLabelStore = [](const std::shared_ptr<StateLabelStore>& store) { return archiveSceneLabelStore(store); };
    hooks.unarchiveLabelStore = [](const std::vector<uint8_t>& bytes) { return unarchiveSceneLabelStore(bytes); };
    TextOutlines::install();
    installEnvironmentRenderHook();
    installSkyRenderHook();
}

}  // namespace pivora
