#include "document/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Error.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& path) { return "“" + fs::path(path).filename().string() + "”"; }

std::string reason(int error) {
    if (error == ENOSPC || error == EDQUOT) return "the disk is full";
    if (error == EFBIG) return "the file is too large for this disk";
    return std::strerror(error);
}

// Closes the descriptor and removes the temporary file unless it was handed over.
struct TemporaryFile {
    int fd = -1;
    std::string path;
    bool committed = false;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!committed && !path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

void replaceFileContents(const std::string& requested, const void* bytes, size_t size, bool followLink) {
    std::string path = requested;
    std::error_code error;
    if (followLink && fs::is_symlink(path, error)) {
        const fs::path target = fs::canonical(path, error);
        if (!error) path = target.string();
    }
    auto fail = [&](int code) {
        return Error("The document " + quoted(requested) + " couldn't be saved because " + reason(code) +
                     ". The previous file was kept; free some space or choose another place and save again.");
    };
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    TemporaryFile temporary;
    std::string pattern = (folder / ("." + target.filename().string() + ".saving-XXXXXX")).string();
    temporary.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (temporary.fd < 0) throw fail(errno);
    temporary.path = pattern;

    // mkostemp makes an owner-only file: give it the mode the target has, or a new file's usual one.
    struct stat existing {};
    mode_t mode;
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(temporary.fd, mode) != 0) throw fail(errno);

    const auto* data = static_cast<const char*>(bytes);
    size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(temporary.fd, data + written, size - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw fail(errno);
        }
        if (count == 0) throw fail(ENOSPC);
        written += size_t(count);
    }
    // The data must be on the disk before the name points at it.
    if (::fsync(temporary.fd) != 0) throw fail(errno);
    const int fd = std::exchange(temporary.fd, -1);
    if (::close(fd) != 0) throw fail(errno);
    if (::rename(temporary.path.c_str(), path.c_str()) != 0) throw fail(errno);
    temporary.committed = true;
    // Make the new name itself durable; a failure here no longer risks the contents.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

std::vector<uint8_t> readRegularFile(const std::string& path, uint64_t maximumBytes) {
    const std::string name = quoted(path);
    // Opening without waiting: a pipe named like a document must not hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT) throw Error("The file " + name + " couldn't be opened because there is no such file.");
        if (code == EACCES) throw Error("The file " + name + " couldn't be opened because you don't have permission to view it.");
        throw Error("The file " + name + " couldn't be opened: " + std::strerror(code) + ".");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw Error("The file " + name + " couldn't be opened: " + std::strerror(errno) + ".");
    }
    if (S_ISDIR(info.st_mode)) throw Error("The file " + name + " couldn't be opened because it is a folder, not a file.");
    if (!S_ISREG(info.st_mode)) {
        throw Error("The file " + name +
                    " couldn't be opened because it is not a regular file (it is a device, a pipe or a socket).");
    }
    if (uint64_t(info.st_size) > maximumBytes) {
        throw Error("The file " + name + " couldn't be opened because it is larger than " +
                    std::to_string(maximumBytes / (1024 * 1024)) + " MB, the most Pivora reads.");
    }
    // A plain file never blocks; clear the flag anyway so that short reads mean the end.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::vector<uint8_t> data(size_t(info.st_size));
    size_t total = 0;
    for (;;) {
        if (total == data.size()) {
            // The file may have grown since fstat; read on, within the limit.
            if (data.size() >= maximumBytes) {
                uint8_t probe;
                const ssize_t more = ::read(fd, &probe, 1);
                if (more > 0) {
                    throw Error("The file " + name + " couldn't be opened because it is larger than " +
                                std::to_string(maximumBytes / (1024 * 1024)) + " MB, the most Pivora reads.");
                }
                break;
            }
            data.resize(std::min<uint64_t>(maximumBytes, data.size() + 65536));
        }
        const ssize_t count = ::read(fd, data.data() + total, data.size() - total);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw Error("The file " + name + " couldn't be read: " + std::strerror(errno) + ".");
        }
        if (count == 0) break;
        total += size_t(count);
    }
    data.resize(total);
    return data;
}

}  // namespace pivora
