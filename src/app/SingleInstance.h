// One running Pivora per user: the first process listens on a local socket in the per-user runtime
// folder (owner-only, peers checked to run as the same user); a later launch hands its files and URLs to
// it over that socket and exits.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

class QLocalServer;

namespace pivora {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    using OpenHandler = std::function<void(const std::vector<std::string>& urls)>;

    explicit SingleInstance(std::string serverPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket path for this user's instance, in the command-socket folder.
    static std::string defaultServerPath();

    enum class HandOver {
        handedOver,  // the running instance took the list: this process should exit
        noInstance,  // nobody listens (or only a stale file is left): this process is the instance
        noAnswer     // an instance accepted the connection but never answered in time
    };
    // Hands urls to the running instance. A busy instance (its main thread working) is waited for up to
    // answerTimeoutMs; only a socket that refuses connections counts as no instance.
    HandOver handOverToRunningInstance(const std::vector<std::string>& urls, int answerTimeoutMs = 30000);
    // Becomes the running instance; handler receives what later launches hand over, on a later turn of
    // the main queue (never inside the socket's own handlers). False when the socket cannot be made, or
    // when another instance still answers on it (its socket is never taken over).
    bool listen(OpenHandler handler);

private:
    void readConnection();
    std::string serverPath_;
    QLocalServer* server_ = nullptr;
    OpenHandler handler_;
};

}  // namespace pivora
