#include "scene/assembly/SceneRefresher.h"

#include <filesystem>

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/assembly/SceneDownloader.h"

namespace pivora {

namespace fs = std::filesystem;

void SceneRefresher::refreshIfNeeded(const std::string& appVersion, UserDefaults& defaults) {
    if (defaults.stringForKey("sceneRefresh") == appVersion) return;
    refresh(appVersion, defaults);
}

void SceneRefresher::refresh(const std::string& appVersion, UserDefaults& defaults) {
    const fs::path folder = SceneDownloader::scenesFolderURL();
    std::error_code error;
    std::vector<fs::path> files;
    fs::directory_iterator it(folder, error);
    if (error) {
        logDebug("sr: " + error.message());
        return;
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            logDebug("sr: " + error.message());
            return;
        }
        const auto name = it->path().filename().string();
        if (!name.empty() && name[0] != '.' && it->path().extension() == ".pivora") files.push_back(it->path());
    }
    for (const auto& file : files) {
        logDebug("sr: removing", file.string());
        if (!fs::remove(file, error) || error) {
            logDebug("sr: " + (error ? error.message() : std::string("the file could not be removed")));
            return;
        }
    }
    fs::remove_all(folder, error);
    if (error) {
        logDebug("sr: " + error.message());
        return;
    }
    defaults.setString("sceneRefresh", appVersion);
}

}  // namespace pivora
