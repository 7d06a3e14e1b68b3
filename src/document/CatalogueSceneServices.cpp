#include "document/CatalogueSceneServices.h"

#include <filesystem>

#include <QString>

#include "document/Document.h"
#include "document/DocumentArchiveSnapshot.h"
#include "document/DocumentServices.h"
#include "document/SafeFile.h"
#include "model/catalogue/DeviceSceneStore.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/assembly/SceneDownloader.h"
#include "scene/assembly/SceneRefresher.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/assembly/DeviceScene.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace fs = std::filesystem;

std::vector<CatalogueSceneEntry> catalogueSceneEntries() {
    std::vector<CatalogueSceneEntry> entries;
    const auto& store = DeviceSceneStore::shared();
    for (const auto& entry : sceneCatalogueEntries()) {
        CatalogueSceneEntry scene{entry.name, entry.displayName, {}, std::nullopt, true};
        // The family the start window groups a scene under: its first category ("iphone", "tablet", …).
        if (auto item = store.sceneEntryNamed(entry.name); item && !item->categories.empty())
            scene.category = QString::fromStdString(name(item->categories.front())).toLower().toStdString();
        entries.push_back(std::move(scene));
    }
    return entries;
}

void fetchCatalogueScene(const std::string& name, const std::function<void(double)>& progress) {
    SceneDownloader::shared().downloadScene(name, false, progress);
    if (SceneDownloader::hasLocalScene(name)) return;
    // A built-in scene: its document is made here and kept like a downloaded one.
    auto state = loadCloudSceneState(name);
    if (!state) throw Error("The scene " + name + " could not be made. Choose another scene.");
    // Opened as a document, the file names its catalogue scene like every document made from one.
    if (!state->values().deviceScene) state->setDeviceScene(makeDeviceScene(name));
    const auto bytes = Document::compressArchive(DocumentArchiveSnapshot(state).archivedData());
    std::error_code error;
    fs::create_directories(SceneDownloader::scenesFolderURL(), error);
    replaceFileContents(SceneDownloader::localSceneFile(name), bytes);
}

std::shared_ptr<PivoraState> loadCatalogueSceneFile(const std::string& file) {
    // Scenes of the scenes folder are read through the catalogue's cache (built-in ones made when
    // their file is missing).
    const fs::path path(file);
    if (path.parent_path() == fs::path(SceneDownloader::scenesFolderURL()) && path.extension() == ".pivora")
        return loadCloudSceneState(path.stem().string());
    try {
        return PivoraState::unarchive(readRegularFile(file, SceneDownloader::maximumSceneSize));
    } catch (const std::exception& failure) {
        logDebug("cloud: can't load scene file " + file + ": " + failure.what());
        return nullptr;
    }
}

void installCatalogueSceneServices(const std::string& applicationVersion) {
    // Downloaded scenes are fetched afresh once after each update of the application.
    DeviceSceneStore::sceneRefresh() = [version = applicationVersion.empty() ? std::string("0") : applicationVersion] {
        SceneRefresher::refreshIfNeeded(version, UserDefaults::standard());
    };
    auto& hooks = DocumentServiceHooks::shared();
    hooks.catalogueScenes = [] { return catalogueSceneEntries(); };
    hooks.scenesFolderURL = [] { return SceneDownloader::scenesFolderURL(); };
    hooks.loadCloudSceneState = [](const std::string& file) { return loadCatalogueSceneFile(file); };
    hooks.downloadScene = [](const std::string& name, std::function<void(double)> progress,
                             std::function<void(std::exception_ptr)> completion) {
        std::exception_ptr failure;
        try {
            fetchCatalogueScene(name, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        DispatchQueue::main().async([completion = std::move(completion), failure] { completion(failure); });
    };
}

}  // namespace pivora
