// A small HTTP/1.1 server on 127.0.0.1 for download tests: each path answers with a scripted
// response; every request is recorded. It answers on the test's own thread, so the code under test
// must wait in an event loop (as the downloaders do).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

namespace pivora::test {

class LoopbackServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        std::optional<qint64> announcedLength;  // Content-Length when it differs from the body
        QByteArray digest;                      // "sha-256=..." or empty
        bool stall = false;                     // send half the body, then wait
        bool honoursRange = true;
    };
    static Response respond(int status, QByteArray body, std::optional<qint64> announcedLength = std::nullopt,
                            QByteArray digest = {}, bool stall = false, bool honoursRange = true) {
        return Response{status, std::move(body), announcedLength, std::move(digest), stall, honoursRange};
    }
    LoopbackServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (auto* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()); }

    std::map<std::string, Response> routes;
    std::vector<std::string> requests;  // "GET path range"

private:
    void answer(QTcpSocket* socket) {
        buffers[socket] += socket->readAll();
        const QByteArray& request = buffers[socket];
        if (!request.contains("\r\n\r\n")) return;
        const QList<QByteArray> lines = request.split('\n');
        const QByteArray path = lines.front().split(' ').value(1);
        qint64 from = 0;
        for (const auto& line : lines)
            if (line.toLower().startsWith("range: bytes=")) from = line.mid(13).split('-').front().trimmed().toLongLong();
        requests.push_back(path.toStdString() + " " + std::to_string(from));
        buffers.erase(socket);
        auto it = routes.find(QByteArray::fromPercentEncoding(path).toStdString());
        Response response = it != routes.end() ? it->second : respond(404, "missing");
        QByteArray body = response.body;
        int status = response.status;
        if (status == 200 && from > 0 && response.honoursRange) {
            body = body.mid(from);
            status = 206;
        }
        const qint64 length = response.announcedLength.value_or(body.size());
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status < 300 ? " OK" : " Not Found") + "\r\n";
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        if (!response.digest.isEmpty()) head += "Digest: " + response.digest + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (response.stall) {
            socket->write(body.left(body.size() / 2));
            socket->flush();
            return;  // the rest never comes
        }
        socket->write(body);
        socket->flush();
        socket->disconnectFromHost();
    }
    QTcpServer server;
    std::map<QTcpSocket*, QByteArray> buffers;
};

}  // namespace pivora::test
