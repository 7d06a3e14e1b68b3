// Small file helpers: a free name beside an existing file, directory checks and listings, finding
// a media file that has moved, and coding under a lock.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

// The path itself when nothing exists there; otherwise the first of "<base> 1.<ext>",
// "<base> 2.<ext>", ... in the same folder that names no existing file. The full stop is always
// written, so "notes" becomes "notes 1.".
std::filesystem::path uniqueFileURL(const std::filesystem::path& path);

// True only for a directory itself (a link to one is not followed); false when it cannot be read.
bool isDirectory(const std::filesystem::path& path);

// Everything below the folder (the path itself when it is a directory, else its parent), hidden
// entries and subfolders included, each folder before its contents; empty when the folder cannot
// be listed. Unreadable subfolders are skipped.
std::vector<std::filesystem::path> folderContentURLs(const std::filesystem::path& path);

// Where a media file lies now. `resolve` answers where the library's asset resolution finds it
// (nothing when it finds none); `ask` lets the user point at it (the file name and the allowed
// types in, nothing when the user cancels). `changed` tells whether the result differs from path.
struct LocatedFile {
    std::optional<std::filesystem::path> path;
    bool changed = false;
};
using ResolveFileLocation = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;
using AskForFileLocation = std::function<std::optional<std::filesystem::path>(
    const std::string& fileName, const std::optional<std::vector<std::string>>& allowedFileTypes)>;
LocatedFile locateMovedFile(const std::filesystem::path& path,
                            const std::optional<std::vector<std::string>>& allowedFileTypes,
                            const ResolveFileLocation& resolve, const AskForFileLocation& ask);

// Encodes object under key while holding lock; the lock is released also when encoding throws.
template <class Coder, class Object, class Lock>
void encodeObjectWhileLocked(Coder& coder, const Object& object, const std::string& key, Lock& lock) {
    std::lock_guard<Lock> guard(lock);
    coder.encode(key, object);
}

// The value limited to [lower, upper]: the smaller of value and upper, then the larger of that and
// lower. Unlike std::clamp it has no precondition on the bounds.
template <class T>
T clamped(const T& value, const T& lower, const T& upper) {
    const T& atMostUpper = upper < value ? upper : value;
    return atMostUpper < lower ? lower : atMostUpper;
}

}  // namespace pivora
