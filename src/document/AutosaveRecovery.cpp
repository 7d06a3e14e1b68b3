#include "document/AutosaveRecovery.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include <nlohmann/json.hpp>

#include "document/SafeFile.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"

namespace pivora::AutosaveRecovery {

namespace fs = std::filesystem;

fs::path folder() {
    const fs::path path = Locations::applicationSupportDirectory() / "Autosave Information";
    std::error_code ignored;
    fs::create_directories(path, ignored);
    return path;
}

fs::path originFile(const std::string& autosaveFile) { return fs::path(autosaveFile + ".origin"); }

void noteAutosave(const std::string& autosaveFile, const std::optional<std::string>& fileURL,
                  const std::string& displayName) {
    nlohmann::json record = {{"displayName", displayName}};
    if (fileURL) record["fileURL"] = *fileURL;
    const std::string text = record.dump();
    try {
        replaceFileContents(originFile(autosaveFile).string(), text.data(), text.size());
    } catch (const std::exception& error) {
        logDebug("doc: autosave record not written:", std::string(error.what()));
    }
}

void remove(const std::string& autosaveFile) {
    std::error_code ignored;
    fs::remove(autosaveFile, ignored);
    fs::remove(originFile(autosaveFile), ignored);
}

std::vector<AutosavedVersion> versionsToOffer(const fs::path& folder, const std::set<std::string>& inUse) {
    // Grouped by document: its file, or, for an untitled document, the autosave file itself.
    std::map<std::string, std::vector<AutosavedVersion>> byDocument;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const fs::path path = entry.path();
        const std::string extension = path.extension().string();
        if (extension != ".pivora" && extension != ".pivoratemplate") continue;
        if (!entry.is_regular_file(error) || inUse.count(path.string())) continue;
        AutosavedVersion version;
        version.autosaveFile = path.string();
        version.savedAt = entry.last_write_time(error);
        version.displayName = path.stem().string();
        std::ifstream in(originFile(version.autosaveFile));
        if (in) {
            try {
                const auto record = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
                if (record.contains("displayName") && record["displayName"].is_string()) {
                    version.displayName = record["displayName"].get<std::string>();
                }
                if (record.contains("fileURL") && record["fileURL"].is_string()) {
                    version.fileURL = record["fileURL"].get<std::string>();
                }
            } catch (const std::exception&) {
                logDebug("doc: unreadable autosave record for", version.autosaveFile);
            }
        }
        const std::string key = version.fileURL ? "file:" + *version.fileURL : "autosave:" + version.autosaveFile;
        byDocument[key].push_back(std::move(version));
    }
    std::vector<AutosavedVersion> offered;
    for (auto& [key, versions] : byDocument) {
        std::sort(versions.begin(), versions.end(),
                  [](const AutosavedVersion& a, const AutosavedVersion& b) { return a.savedAt > b.savedAt; });
        for (size_t i = 1; i < versions.size(); ++i) remove(versions[i].autosaveFile);
        offered.push_back(std::move(versions.front()));
    }
    std::sort(offered.begin(), offered.end(),
              [](const AutosavedVersion& a, const AutosavedVersion& b) { return a.savedAt < b.savedAt; });
    return offered;
}

}  // namespace pivora::AutosaveRecovery
