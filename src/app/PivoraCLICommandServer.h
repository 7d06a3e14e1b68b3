// The command socket through which the terminal command and the agent queries of another process reach
// the running application: one newline-terminated JSON request per connection ("ping", "submit" with an
// absolute job-file path, "agent_status", "agent_setup"), one compact JSON reply line, then the
// connection closes.
//
// The socket lives in the per-user runtime folder, is readable and writable by its owner only, and a
// peer that runs as another user is dropped without a reply. Connections are served one at a time on the
// server's own thread; the submit handler is handed to the main queue, the agent handler runs on the main
// queue while the connection waits.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace pivora {

class PivoraCLICommandServer {
public:
    using SubmitHandler = std::function<void(const std::string& jobPath)>;
    // Answers the agent status record; the flag is true for "agent_setup".
    using AgentHandler = std::function<nlohmann::json(bool setup)>;

    static constexpr size_t maximumRequestBytes = 16384;

    // "pivora-cli-" + 16 hex digits of the SHA-256 of the bundle's real path + ".sock" in folder.
    static std::string socketURL(const std::string& bundlePath, const std::string& folder);

    PivoraCLICommandServer(std::string socketPath, AgentHandler agentHandler, SubmitHandler submitHandler);
    ~PivoraCLICommandServer();
    PivoraCLICommandServer(const PivoraCLICommandServer&) = delete;
    PivoraCLICommandServer& operator=(const PivoraCLICommandServer&) = delete;

    // Begins listening; throws pivora::Error with the server's sentence. Does nothing while listening.
    void start();
    void stop();
    bool isListening() const { return listenFd_ >= 0; }
    const std::string& socketPath() const { return socketPath_; }

    // The reply to one request's bytes (what a connection receives), handlers included.
    nlohmann::json respond(const std::string& requestBytes);

private:
    void serve();
    void handleConnection(int fd);

    std::string socketPath_;
    AgentHandler agentHandler_;
    SubmitHandler submitHandler_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace pivora
