#include "app/SingleInstance.h"

#include <cstring>
#include <filesystem>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/PeerCredentials.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"

namespace pivora {

SingleInstance::SingleInstance(std::string serverPath, QObject* parent)
    : QObject(parent), serverPath_(std::move(serverPath)) {}

SingleInstance::~SingleInstance() = default;

std::string SingleInstance::defaultServerPath() {
    return (Locations::commandSocketDirectory() / ("pivora-instance-" + std::to_string(::getuid()) + ".sock")).string();
}

namespace {

// Whether something accepts connections at path: a file that refuses them was left by a process that
// died. A busy instance still accepts (the system queues the connection), so it is never taken for dead.
bool socketAcceptsConnections(const std::string& path) {
    sockaddr_un address{};
    if (path.size() + 1 > sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool accepted = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(probe);
    return accepted;
}

}  // namespace

SingleInstance::HandOver SingleInstance::handOverToRunningInstance(const std::vector<std::string>& urls,
                                                                   int answerTimeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(serverPath_));
    if (!socket.waitForConnected(3000)) {
        const auto error = socket.error();
        // Refused or missing: there is no instance. A connection that neither completes nor fails in
        // time means one is there but swamped.
        if (error == QLocalSocket::SocketTimeoutError) return HandOver::noAnswer;
        return HandOver::noInstance;
    }
    // Only hand files to an instance that runs as this user.
    if (!peerIsSameUser(int(socket.socketDescriptor()))) return HandOver::noInstance;
    const std::string line = nlohmann::json{{"open", urls}}.dump() + "\n";
    socket.write(line.data(), qint64(line.size()));
    if (!socket.waitForBytesWritten(answerTimeoutMs)) return HandOver::noAnswer;
    // The running instance answers once it has taken the list; a busy one answers late.
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(answerTimeoutMs)) break;
        answer += socket.readAll();
    }
    if (answer.startsWith("ok")) return HandOver::handedOver;
    return answer.isEmpty() ? HandOver::noAnswer : HandOver::noInstance;
}

bool SingleInstance::listen(OpenHandler handler) {
    handler_ = std::move(handler);
    // Only a file that refuses connections was left by a process that died; a live instance keeps its
    // socket however long it takes to answer. (Listening would replace the file without asking.)
    if (socketAcceptsConnections(serverPath_)) {
        logDebug("app: another instance still listens; not taking its socket");
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = QString::fromStdString(serverPath_);
    if (!server_->listen(path)) {
        QLocalServer::removeServer(path);
        if (!server_->listen(path)) {
            logDebug("app: single instance socket failed:", server_->errorString().toStdString());
            return false;
        }
    }
    std::error_code ignored;
    std::filesystem::permissions(serverPath_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 ignored);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::readConnection);
    return true;
}

void SingleInstance::readConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(int(socket->socketDescriptor()))) {
            logDebug("app: refused a hand-over from another user");
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 65536) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine();
            std::vector<std::string> urls;
            try {
                const auto message = nlohmann::json::parse(line.toStdString());
                for (const auto& url : message.at("open")) urls.push_back(url.get<std::string>());
            } catch (const std::exception&) {
                socket->write("error\n");
                socket->disconnectFromServer();
                return;
            }
            socket->write("ok\n");
            socket->flush();
            // The files are served once the socket's work is done: whatever they bring up (an alert, a
            // window) must not run inside this handler, whose socket may be gone when it returns.
            QPointer<SingleInstance> self = this;
            QTimer::singleShot(0, this, [self, urls] {
                if (self && self->handler_) self->handler_(urls);
            });
        });
    }
}

}  // namespace pivora
