// The autosaved versions a previous run left behind. Every autosave file in the autosave folder has a
// small record beside it ("<file>.origin", JSON) naming the document it belongs to; a document that
// saves or closes removes both. Whatever is left when Pivora starts was left by a run that ended
// without closing its documents: the newest version of each document is offered back to the user,
// older ones are removed. Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pivora {

struct AutosavedVersion {
    std::string autosaveFile;            // the autosaved contents
    std::optional<std::string> fileURL;  // the document's own file; none for an untitled document
    std::string displayName;             // the document's name when it was autosaved
    std::filesystem::file_time_type savedAt;
};

namespace AutosaveRecovery {

// The folder autosaves go to (created when missing).
std::filesystem::path folder();
// The record that names an autosave file's document.
std::filesystem::path originFile(const std::string& autosaveFile);
// Writes the record for an autosave just written; failures are logged, never thrown.
void noteAutosave(const std::string& autosaveFile, const std::optional<std::string>& fileURL,
                  const std::string& displayName);
// Removes an autosave file and its record.
void remove(const std::string& autosaveFile);
// The newest autosaved version of each document in folder, oldest document first, skipping the files
// in inUse (autosaves of documents open now). Older versions of the same document are removed.
std::vector<AutosavedVersion> versionsToOffer(const std::filesystem::path& folder, const std::set<std::string>& inUse);

}  // namespace AutosaveRecovery

}  // namespace pivora
