#include "app/CLIJobFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QUrl>
#include <QUrlQuery>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/SafeFile.h"
#include "platform/foundation/Error.h"

namespace pivora::CLIJobFiles {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 8> kCommands = {"open", "create", "render", "compose",
                                                   "inspect", "frame", "frames", "contact-sheet"};

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the folder itself (not a link to one) and checks it belongs to this user and admits nobody else.
int openPrivateFolder(const fs::path& folder, const std::string& what) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw Error("The " + what + " folder " + folder.string() + " cannot be opened: " + std::strerror(errno) + ".");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        ::close(fd);
        throw Error("The " + what + " folder " + folder.string() +
                    " must belong to you and be closed to other users (mode 700); the job was refused.");
    }
    return fd;
}

}  // namespace

std::optional<std::string> linkCommand(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().toLower() != "pivora") return std::nullopt;
    const std::string host = parsed.host().toLower().toStdString();
    if (std::find(kCommands.begin(), kCommands.end(), host) == kCommands.end()) return std::nullopt;
    return host;
}

bool isPlainAbsolutePath(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
    if (path.size() > 1 && path.back() == '/') return false;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string linkJobPath(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid()) throw Error("Invalid Pivora CLI URL: " + url);
    const QString rawQuery = parsed.query(QUrl::FullyEncoded);
    // Percent-encoded NUL would cut the path short where the system reads it.
    if (rawQuery.contains("%00")) throw Error("Pivora CLI URL has an unusable job path: " + url);
    const QUrlQuery query(parsed);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first != "job") continue;
        const std::string path = item.second.toStdString();
        if (path.empty()) break;
        if (!isPlainAbsolutePath(path)) throw Error("Pivora CLI URL has an unusable job path: " + url);
        return path;
    }
    throw Error("Pivora CLI URL is missing the job path: " + url);
}

std::string readJobFile(const std::string& path) {
    if (!isPlainAbsolutePath(path)) throw Error("The job file path " + path + " is not a plain absolute path.");
    const fs::path file(path);
    Descriptor folder{openPrivateFolder(file.parent_path(), "job")};
    Descriptor job;
    // Not through a link, and without waiting: a pipe would otherwise hold the application.
    job.fd = ::openat(folder.fd, file.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (job.fd < 0) throw Error("The job file " + path + " cannot be read: " + std::strerror(errno) + ".");
    struct stat info {};
    if (::fstat(job.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw Error("The job file " + path + " is not a regular file; the job was refused.");
    }
    if (info.st_uid != ::geteuid()) throw Error("The job file " + path + " does not belong to you; the job was refused.");
    if (uint64_t(info.st_size) > maximumJobFileBytes) {
        throw Error("The job file " + path + " is larger than " + std::to_string(maximumJobFileBytes) + " bytes.");
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(job.fd, buffer, sizeof(buffer));
        if (count < 0) {
            if (errno == EINTR) continue;
            throw Error("The job file " + path + " cannot be read: " + std::strerror(errno) + ".");
        }
        if (count == 0) break;
        bytes.append(buffer, size_t(count));
        if (bytes.size() > maximumJobFileBytes) {
            throw Error("The job file " + path + " is larger than " + std::to_string(maximumJobFileBytes) + " bytes.");
        }
    }
    return bytes;
}

void writeJobOutputFile(const std::string& path, const std::string& bytes) {
    if (!isPlainAbsolutePath(path)) throw Error("The path " + path + " is not a plain absolute path; nothing was written.");
    const fs::path file(path);
    Descriptor folder;
    folder.fd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) throw Error("The folder of " + path + " cannot be opened: " + std::strerror(errno) + ".");
    struct stat folderInfo {};
    if (::fstat(folder.fd, &folderInfo) != 0) throw Error("The folder of " + path + " cannot be read.");
    // Where the job's owner could write: a folder of theirs, or one open to everybody's new files.
    const bool ownFolder = folderInfo.st_uid == ::geteuid();
    const bool sharedFolder = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    if (!ownFolder && !sharedFolder) throw Error("Pivora writes job files only into your own folders; " + path + " was refused.");
    struct stat existing {};
    if (::fstatat(folder.fd, file.filename().c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(existing.st_mode) || existing.st_uid != ::geteuid()) {
            throw Error("The file " + path + " is not a regular file of yours; nothing was written.");
        }
    } else if (errno != ENOENT) {
        throw Error("The file " + path + " cannot be checked: " + std::strerror(errno) + ".");
    }
    // The whole file is replaced by name, so a link or pipe put there after the check is replaced too,
    // never written through.
    replaceFileContents(path, bytes.data(), bytes.size(), false);
}

}  // namespace pivora::CLIJobFiles
