#include "platform/foundation/Locations.h"

#include "platform/foundation/Error.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace pivora::Locations {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "pivora";

fs::path fromQt(const QString& path) { return fs::path(path.toStdString()); }

// An XDG base folder: the variable when it holds an absolute path, else the fallback under home.
fs::path xdgBase(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable)) {
        fs::path p(value);
        if (p.is_absolute()) return p;
    }
    return homeDirectory() / fallbackUnderHome;
}

fs::path ensure(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir))
        throw Error("The folder " + dir.string() + " could not be created (" + ec.message() +
                    "). Check that the parent folder is writable.");
    return dir;
}

fs::path standardOrHome(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) return homeDirectory();
    const fs::path p = fromQt(path);
    std::error_code ec;
    return fs::is_directory(p, ec) ? p : homeDirectory();
}

}  // namespace

fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    return fromQt(QDir::homePath());
}

fs::path temporaryDirectory() { return fromQt(QDir::tempPath()); }

fs::path applicationSupportDirectory() { return ensure(xdgBase("XDG_DATA_HOME", ".local/share") / kFolderName); }
fs::path cachesDirectory() { return ensure(xdgBase("XDG_CACHE_HOME", ".cache") / kFolderName); }
fs::path configDirectory() { return ensure(xdgBase("XDG_CONFIG_HOME", ".config") / kFolderName); }

fs::path userDefaultsFile(const std::string& domain) {
    if (domain.empty() || domain.find('/') != std::string::npos || domain == "." || domain == "..")
        throw Error("The settings domain \"" + domain + "\" is not a valid name.");
    return configDirectory() / (domain + ".json");
}

fs::path downloadsDirectory() { return standardOrHome(QStandardPaths::DownloadLocation); }
fs::path moviesDirectory() { return standardOrHome(QStandardPaths::MoviesLocation); }
fs::path picturesDirectory() { return standardOrHome(QStandardPaths::PicturesLocation); }
fs::path desktopDirectory() { return standardOrHome(QStandardPaths::DesktopLocation); }

fs::path commandSocketDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        // Only a runtime folder that is really this user's own and closed to everybody else.
        fs::path p(runtime);
        struct stat info {};
        if (p.is_absolute() && ::lstat(p.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
            (info.st_mode & 0777) == 0700) {
            return p;
        }
    }
    // The shared temporary folder is writable by everyone, so our own folder in it must be made by
    // us, be a real folder (not a link planted by someone else) and admit nobody else.
    const fs::path dir = temporaryDirectory() / ("pivora-" + std::to_string(::getuid()));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error("The folder " + dir.string() + " for the command socket could not be created.");
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw Error("The folder " + dir.string() +
                    " for the command socket is not a folder owned by you. Remove it and try again.");
    if ((info.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        throw Error("The folder " + dir.string() + " for the command socket could not be made private.");
    return dir;
}

}  // namespace pivora::Locations
