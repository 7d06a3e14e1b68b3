#include "app/PivoraCLICommandServer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/PeerCredentials.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {

Error systemCallError(const std::string& operation, int error) {
    return Error("Pivora CLI " + operation + " failed with errno " + std::to_string(error) + ": " +
                 std::strerror(error));
}

sockaddr_un socketAddress(const std::string& path) {
    sockaddr_un address{};
    if (path.size() + 1 > sizeof(address.sun_path)) {
        throw Error("Pivora CLI socket path is too long: " + path);
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool isServerAnswering(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool answered = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(probe);
    return answered;
}

nlohmann::json failure(const std::string& message) { return {{"ok", false}, {"error", message}}; }

}  // namespace

std::string PivoraCLICommandServer::socketURL(const std::string& bundlePath, const std::string& folder) {
    std::string resolved;
    if (char* real = ::realpath(bundlePath.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    } else {
        resolved = fs::path(bundlePath).lexically_normal().string();
    }
    const std::string digest = sha256Hex(std::vector<uint8_t>(resolved.begin(), resolved.end()));
    return (fs::path(folder) / ("pivora-cli-" + digest.substr(0, 16) + ".sock")).string();
}

PivoraCLICommandServer::PivoraCLICommandServer(std::string socketPath, AgentHandler agentHandler,
                                               SubmitHandler submitHandler)
    : socketPath_(std::move(socketPath)),
      agentHandler_(std::move(agentHandler)),
      submitHandler_(std::move(submitHandler)) {}

PivoraCLICommandServer::~PivoraCLICommandServer() { stop(); }

void PivoraCLICommandServer::start() {
    if (isListening()) return;
    const sockaddr_un address = socketAddress(socketPath_);
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(socketPath_, ignored))) {
        if (isServerAnswering(address)) {
            throw Error("Another Pivora command server is already listening at " + socketPath_ + ".");
        }
        fs::remove(socketPath_, ignored);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw systemCallError("socket", errno);
    auto failWith = [&](const char* operation) {
        const int error = errno;
        ::close(fd);
        fs::remove(socketPath_, ignored);
        return systemCallError(operation, error);
    };
    // The socket file is made owner-only from the start, not only after the chmod below.
    const mode_t previousMask = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::umask(previousMask);
    if (bound != 0) throw failWith("bind");
    if (::chmod(socketPath_.c_str(), 0600) != 0) throw failWith("chmod");
    if (::listen(fd, 8) != 0) throw failWith("listen");
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw failWith("pipe");
    listenFd_ = fd;
    thread_ = std::thread([this] { serve(); });
}

void PivoraCLICommandServer::stop() {
    if (!isListening()) return;
    const char wake = 1;
    [[maybe_unused]] auto written = ::write(wakePipe_[1], &wake, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    listenFd_ = -1;
    wakePipe_[0] = wakePipe_[1] = -1;
    std::error_code ignored;
    fs::remove(socketPath_, ignored);
}

void PivoraCLICommandServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        handleConnection(connection);
    }
}

void PivoraCLICommandServer::handleConnection(int fd) {
    if (!peerIsSameUser(fd)) {
        logDebug("cli: refused a connection from another user");
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return;
    }
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    std::string collected;
    std::optional<nlohmann::json> reply;
    char buffer[2048];
    while (collected.size() <= maximumRequestBytes) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count > 0) {
            collected.append(buffer, size_t(count));
            if (collected.find('\n') != std::string::npos) break;
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            reply = failure(systemCallError("read", errno).message());
            break;
        }
    }
    if (!reply) reply = respond(collected);
    const std::string bytes = reply->dump() + "\n";
    size_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        if (count > 0) {
            offset += size_t(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

nlohmann::json PivoraCLICommandServer::respond(const std::string& requestBytes) {
    if (requestBytes.empty()) return failure("Pivora CLI request was empty.");
    if (requestBytes.size() > maximumRequestBytes) {
        return failure("Pivora CLI request exceeds " + std::to_string(maximumRequestBytes) + " bytes.");
    }
    nlohmann::json request;
    try {
        request = nlohmann::json::parse(requestBytes);
    } catch (const std::exception&) {
        return failure("The data couldn't be read because it isn't in the correct format.");
    }
    if (!request.is_object() || !request.contains("version") || !request["version"].is_number_integer()) {
        return failure("The data couldn't be read because it is missing.");
    }
    const auto action = request.value("action", nlohmann::json()).is_string() ? request["action"].get<std::string>() : "";
    if (action != "ping" && action != "submit" && action != "agent_status" && action != "agent_setup") {
        return failure("The data couldn't be read because it isn't in the correct format.");
    }
    const auto version = request["version"].get<int64_t>();
    if (version != 1) return failure("Unsupported Pivora CLI wire version " + std::to_string(version) + ".");
    if (action == "agent_status" || action == "agent_setup") {
        if (!agentHandler_) return failure("Automatic agent setup is unavailable.");
        nlohmann::json status;
        const bool setup = action == "agent_setup";
        DispatchQueue::main().sync([&] { status = agentHandler_(setup); });
        return {{"ok", true}, {"agent", status}};
    }
    if (action == "submit") {
        const auto job = request.value("job", nlohmann::json());
        if (!job.is_string() || job.get<std::string>().empty() || job.get<std::string>().front() != '/') {
            return failure("A submit request needs an absolute job-file path.");
        }
        const std::string path = fs::path(job.get<std::string>()).lexically_normal().string();
        std::error_code error;
        if (!fs::exists(path, error)) return failure("Pivora CLI job file does not exist: " + path);
        if (submitHandler_) {
            auto handler = submitHandler_;
            DispatchQueue::main().async([handler, path] { handler(path); });
        }
        return {{"ok", true}};
    }
    return {{"ok", true}};
}

}  // namespace pivora
