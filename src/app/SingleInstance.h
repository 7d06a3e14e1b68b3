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

    // Hands urls to the running instance; true when one took them (this process should then exit).
    bool handOverToRunningInstance(const std::vector<std::string>& urls, int timeoutMs = 3000);
    // Becomes the running instance; handler receives what later launches hand over. False when the
    // socket cannot be made (the application then runs on alone).
    bool listen(OpenHandler handler);

private:
    void readConnection();
    std::string serverPath_;
    QLocalServer* server_ = nullptr;
    OpenHandler handler_;
};

}  // namespace pivora
