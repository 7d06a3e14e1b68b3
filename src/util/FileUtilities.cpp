#include "util/FileUtilities.h"

namespace pivora {

namespace fs = std::filesystem;

fs::path uniqueFileURL(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error)) return path;
    const fs::path folder = path.parent_path();
    const std::string base = path.stem().string();
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);  // without its full stop
    for (unsigned long n = 1;; ++n) {
        const fs::path candidate = folder / (base + " " + std::to_string(n) + "." + extension);
        if (!fs::exists(candidate, error)) return candidate;
    }
}

bool isDirectory(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::is_directory(status);
}

std::vector<fs::path> folderContentURLs(const fs::path& path) {
    const fs::path folder = isDirectory(path) ? path : path.parent_path();
    std::vector<fs::path> contents;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return contents;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        contents.push_back(it->path());
    }
    return contents;
}

LocatedFile locateMovedFile(const fs::path& path, const std::optional<std::vector<std::string>>& allowedFileTypes,
                            const ResolveFileLocation& resolve, const AskForFileLocation& ask) {
    std::optional<fs::path> found = resolve ? resolve(path) : std::nullopt;
    if (!found) {
        std::optional<fs::path> chosen = ask ? ask(path.filename().string(), allowedFileTypes) : std::nullopt;
        return LocatedFile{std::move(chosen), true};
    }
    const bool changed = *found != path;
    return LocatedFile{std::move(found), changed};
}

}  // namespace pivora
