#include "app/PivoraCLICommandServer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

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

struct PivoraCLICommandServer::Mailbox {
    std::mutex mutex;
    bool closed = false;
    int wakeFd = -1;
    std::map<uint64_t, nlohmann::json> answers;  // agent replies by connection id
};

struct PivoraCLICommandServer::Connection {
    enum class Phase { reading, waitingForAgent, writing };
    int fd = -1;
    uint64_t id = 0;
    pid_t peer = 0;
    Phase phase = Phase::reading;
    std::chrono::steady_clock::time_point deadline;
    std::string request;
    std::string reply;
    size_t sent = 0;
};

PivoraCLICommandServer::PivoraCLICommandServer(std::string socketPath, AgentHandler agentHandler,
                                               SubmitHandler submitHandler, Limits limits)
    : socketPath_(std::move(socketPath)),
      agentHandler_(std::move(agentHandler)),
      submitHandler_(std::move(submitHandler)),
      limits_(limits) {}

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
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
    if (::listen(fd, 64) != 0) throw failWith("listen");
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw failWith("pipe");
    listenFd_ = fd;
    mailbox_ = std::make_shared<Mailbox>();
    mailbox_->wakeFd = wakePipe_[1];
    thread_ = std::thread([this] { serve(); });
}

void PivoraCLICommandServer::stop() {
    if (!isListening()) return;
    {
        // Agent answers that arrive from now on are dropped instead of written to a closed pipe.
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->closed = true;
    }
    const char wake = 1;
    [[maybe_unused]] auto written = ::write(wakePipe_[1], &wake, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    listenFd_ = -1;
    wakePipe_[0] = wakePipe_[1] = -1;
    mailbox_.reset();
    std::error_code ignored;
    fs::remove(socketPath_, ignored);
}

void PivoraCLICommandServer::serve() {
    using Clock = std::chrono::steady_clock;
    std::vector<std::unique_ptr<Connection>> connections;
    uint64_t nextId = 1;
    auto closeConnection = [](Connection& connection) {
        ::shutdown(connection.fd, SHUT_RDWR);
        ::close(connection.fd);
        connection.fd = -1;
    };
    auto answer = [this](Connection& connection, const nlohmann::json& reply) {
        connection.reply = reply.dump() + "\n";
        connection.sent = 0;
        connection.phase = Connection::Phase::writing;
        connection.deadline = Clock::now() + limits_.requestTimeout;
    };
    auto finishRequest = [&](Connection& connection) {
        nlohmann::json reply;
        bool setup = false;
        if (parse(connection.request, reply, setup) == Parsed::reply) {
            answer(connection, reply);
            return;
        }
        // The agent handler runs on the main thread; its answer comes back through the mailbox.
        connection.phase = Connection::Phase::waitingForAgent;
        connection.deadline = Clock::now() + 6 * limits_.requestTimeout;
        auto mailbox = mailbox_;
        auto handler = agentHandler_;
        const uint64_t id = connection.id;
        DispatchQueue::main().async([mailbox, handler, id, setup] {
            {
                std::lock_guard lock(mailbox->mutex);
                if (mailbox->closed) return;
            }
            nlohmann::json status = handler(setup);
            std::lock_guard lock(mailbox->mutex);
            if (mailbox->closed) return;
            mailbox->answers[id] = {{"ok", true}, {"agent", std::move(status)}};
            const char wake = 1;
            [[maybe_unused]] auto written = ::write(mailbox->wakeFd, &wake, 1);
        });
    };

    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({wakePipe_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        auto earliest = Clock::time_point::max();
        for (const auto& connection : connections) {
            short events = 0;
            if (connection->phase == Connection::Phase::reading) events = POLLIN;
            if (connection->phase == Connection::Phase::writing) events = POLLOUT;
            fds.push_back({connection->fd, events, 0});
            earliest = std::min(earliest, connection->deadline);
        }
        int timeout = -1;
        if (earliest != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - Clock::now()).count();
            timeout = int(std::clamp<long long>(left + 1, 0, 60000));
        }
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0) {
            if (errno == EINTR) continue;
            logDebug("cli: command server poll failed:", std::string(std::strerror(errno)));
            break;
        }

        if (fds[0].revents) {
            char drain[64];
            while (::read(wakePipe_[0], drain, sizeof(drain)) > 0) {
            }
            std::map<uint64_t, nlohmann::json> answers;
            {
                std::lock_guard lock(mailbox_->mutex);
                if (mailbox_->closed) break;
                answers.swap(mailbox_->answers);
            }
            for (auto& connection : connections) {
                auto it = answers.find(connection->id);
                if (it != answers.end() && connection->phase == Connection::Phase::waitingForAgent) {
                    answer(*connection, it->second);
                }
            }
        }

        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = *connections[i];
            const short revents = fds[i + 2].revents;
            if (connection.phase == Connection::Phase::reading && (revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t count = ::recv(connection.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                if (count > 0) {
                    connection.request.append(buffer, size_t(count));
                    if (connection.request.find('\n') != std::string::npos ||
                        connection.request.size() > maximumRequestBytes) {
                        finishRequest(connection);
                    }
                } else if (count == 0) {
                    finishRequest(connection);
                } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                    closeConnection(connection);
                }
            } else if (connection.phase == Connection::Phase::writing && (revents & (POLLOUT | POLLHUP | POLLERR))) {
                const ssize_t count = ::send(connection.fd, connection.reply.data() + connection.sent,
                                             connection.reply.size() - connection.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (count > 0) connection.sent += size_t(count);
                if ((count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) ||
                    connection.sent == connection.reply.size()) {
                    closeConnection(connection);
                }
            }
            if (connection.fd >= 0 && Clock::now() >= connection.deadline) {
                if (connection.phase == Connection::Phase::waitingForAgent) {
                    answer(connection, failure("Pivora did not answer in time. Try again."));
                } else {
                    // Too slow to send its request or to take its reply: the connection is dropped so
                    // that it holds nothing.
                    logDebug("cli: dropped a connection that was too slow");
                    closeConnection(connection);
                }
            }
        }
        std::erase_if(connections, [](const auto& connection) { return connection->fd < 0; });

        if (fds[1].revents & POLLIN) {
            // Take every waiting connection; those beyond the limits are closed at once.
            for (;;) {
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                if (!peerIsSameUser(fd)) {
                    logDebug("cli: refused a connection from another user");
                    ::shutdown(fd, SHUT_RDWR);
                    ::close(fd);
                    continue;
                }
                ucred credentials{};
                socklen_t length = sizeof(credentials);
                ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length);
                const size_t fromPeer = size_t(std::count_if(connections.begin(), connections.end(), [&](const auto& each) {
                    return each->peer == credentials.pid;
                }));
                if (connections.size() >= limits_.maximumConnections || fromPeer >= limits_.maximumConnectionsPerPeer) {
                    logDebug("cli: refused a connection over the limit");
                    ::shutdown(fd, SHUT_RDWR);
                    ::close(fd);
                    continue;
                }
                auto connection = std::make_unique<Connection>();
                connection->fd = fd;
                connection->id = nextId++;
                connection->peer = credentials.pid;
                connection->deadline = Clock::now() + limits_.requestTimeout;
                connections.push_back(std::move(connection));
            }
        }
    }
    for (auto& connection : connections) {
        if (connection->fd >= 0) closeConnection(*connection);
    }
}

PivoraCLICommandServer::Parsed PivoraCLICommandServer::parse(const std::string& requestBytes, nlohmann::json& reply,
                                                             bool& setup) {
    if (requestBytes.empty()) {
        reply = failure("Pivora CLI request was empty.");
        return Parsed::reply;
    }
    if (requestBytes.size() > maximumRequestBytes) {
        reply = failure("Pivora CLI request exceeds " + std::to_string(maximumRequestBytes) + " bytes.");
        return Parsed::reply;
    }
    nlohmann::json request;
    try {
        request = nlohmann::json::parse(requestBytes);
    } catch (const std::exception&) {
        reply = failure("The data couldn't be read because it isn't in the correct format.");
        return Parsed::reply;
    }
    if (!request.is_object() || !request.contains("version") || !request["version"].is_number_integer()) {
        reply = failure("The data couldn't be read because it is missing.");
        return Parsed::reply;
    }
    const auto action = request.value("action", nlohmann::json()).is_string() ? request["action"].get<std::string>() : "";
    if (action != "ping" && action != "submit" && action != "agent_status" && action != "agent_setup") {
        reply = failure("The data couldn't be read because it isn't in the correct format.");
        return Parsed::reply;
    }
    const auto version = request["version"].get<int64_t>();
    if (version != 1) {
        reply = failure("Unsupported Pivora CLI wire version " + std::to_string(version) + ".");
        return Parsed::reply;
    }
    if (action == "agent_status" || action == "agent_setup") {
        if (!agentHandler_) {
            reply = failure("Automatic agent setup is unavailable.");
            return Parsed::reply;
        }
        setup = action == "agent_setup";
        return Parsed::agent;
    }
    if (action == "submit") {
        const auto job = request.value("job", nlohmann::json());
        if (!job.is_string() || job.get<std::string>().empty() || job.get<std::string>().front() != '/') {
            reply = failure("A submit request needs an absolute job-file path.");
            return Parsed::reply;
        }
        const std::string path = fs::path(job.get<std::string>()).lexically_normal().string();
        std::error_code error;
        if (!fs::exists(path, error)) {
            reply = failure("Pivora CLI job file does not exist: " + path);
            return Parsed::reply;
        }
        if (submitHandler_) {
            auto handler = submitHandler_;
            DispatchQueue::main().async([handler, path] { handler(path); });
        }
    }
    reply = {{"ok", true}};
    return Parsed::reply;
}

nlohmann::json PivoraCLICommandServer::respond(const std::string& requestBytes) {
    nlohmann::json reply;
    bool setup = false;
    if (parse(requestBytes, reply, setup) == Parsed::agent) return {{"ok", true}, {"agent", agentHandler_(setup)}};
    return reply;
}

}  // namespace pivora
