// The command socket through which the terminal command and the agent queries of another process reach
// the running application: one newline-terminated JSON request per connection ("ping", "submit" with an
// absolute job-file path, "agent_status", "agent_setup"), one compact JSON reply line, then the
// connection closes.
//
// The socket lives in the per-user runtime folder, is readable and writable by its owner only, and a
// peer that runs as another user is dropped without a reply. The server's own thread serves every
// connection at once without blocking on any of them: a client gets a limited time to send its request
// and to take the reply, each peer process may hold only a few connections and the server only a
// bounded number, so that slow, idle or greedy clients can neither stall other requests nor use up the
// process's descriptors. The submit handler is handed to the main queue; the agent handler runs on the
// main queue and its answer goes back to the waiting connection. Nothing on the server's thread waits for
// the main thread, so stopping the server from the main thread never waits on itself.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace pivora {

// Connections the command server holds at once, in all and by one peer process; more are closed at
// once. A client has requestTimeout from connecting to the end of its request, and again to take its
// reply.
struct CommandServerLimits {
    size_t maximumConnections = 64;
    size_t maximumConnectionsPerPeer = 8;
    std::chrono::milliseconds requestTimeout{5000};
};

class PivoraCLICommandServer {
public:
    using SubmitHandler = std::function<void(const std::string& jobPath)>;
    // Answers the agent status record; the flag is true for "agent_setup".
    using AgentHandler = std::function<nlohmann::json(bool setup)>;

    static constexpr size_t maximumRequestBytes = 16384;
    using Limits = CommandServerLimits;

    // "pivora-cli-" + 16 hex digits of the SHA-256 of the bundle's real path + ".sock" in folder.
    static std::string socketURL(const std::string& bundlePath, const std::string& folder);

    PivoraCLICommandServer(std::string socketPath, AgentHandler agentHandler, SubmitHandler submitHandler,
                           CommandServerLimits limits = CommandServerLimits{});
    const Limits& limits() const { return limits_; }
    ~PivoraCLICommandServer();
    PivoraCLICommandServer(const PivoraCLICommandServer&) = delete;
    PivoraCLICommandServer& operator=(const PivoraCLICommandServer&) = delete;

    // Begins listening; throws pivora::Error with the server's sentence. Does nothing while listening.
    void start();
    // Closes every connection and the socket. Safe on the main thread while requests wait for it.
    void stop();
    bool isListening() const { return listenFd_ >= 0; }
    const std::string& socketPath() const { return socketPath_; }

    // The reply to one request's bytes (what a connection receives), handlers included. Runs the agent
    // handler directly: call it on the main thread.
    nlohmann::json respond(const std::string& requestBytes);

private:
    struct Connection;
    struct Mailbox;
    enum class Parsed { reply, agent };
    // Checks a request; answers the reply, or asks for the agent handler (setup set accordingly).
    Parsed parse(const std::string& requestBytes, nlohmann::json& reply, bool& setup);
    void serve();

    std::string socketPath_;
    AgentHandler agentHandler_;
    SubmitHandler submitHandler_;
    Limits limits_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::shared_ptr<Mailbox> mailbox_;
    std::thread thread_;
};

}  // namespace pivora
