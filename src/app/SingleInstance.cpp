#include "app/SingleInstance.h"

#include <filesystem>

#include <QLocalServer>
#include <QLocalSocket>
#include <nlohmann/json.hpp>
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

bool SingleInstance::handOverToRunningInstance(const std::vector<std::string>& urls, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(serverPath_));
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Only hand files to an instance that runs as this user.
    if (!peerIsSameUser(int(socket.socketDescriptor()))) return false;
    const std::string line = nlohmann::json{{"open", urls}}.dump() + "\n";
    socket.write(line.data(), qint64(line.size()));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running instance answers once it has taken the list.
    if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readAll().startsWith("ok");
}

bool SingleInstance::listen(OpenHandler handler) {
    handler_ = std::move(handler);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = QString::fromStdString(serverPath_);
    if (!server_->listen(path)) {
        // A file left by a process that died: nobody answered the hand-over, so it is stale.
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
            if (handler_) handler_(urls);
        });
    }
}

}  // namespace pivora
