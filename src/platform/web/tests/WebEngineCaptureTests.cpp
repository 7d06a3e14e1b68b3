// Captures through the real web engine helper: a page from a file and one from a loopback server,
// with known colours checked in the final picture, and a host that cannot be resolved.
#include "platform/web/WebCaptureProcess.h"
#include "platform/web/WebViewCaptureSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pivora {
namespace {

struct Capture {
    ImageRef finalImage;
    int previews = 0;
    std::shared_ptr<WebViewCaptureSession> session;
};

Capture capture(const std::string& url, Size size, double snapshotWidth) {
    Capture result;
    result.session = WebViewCaptureSession::make(size);
    result.session->webView()->load(url);
    auto sequence = WebViewSnapshotSequence::make(result.session, 0.1, snapshotWidth);
    bool over = false;
    std::function<void(std::optional<WebViewSnapshot>)> step = [&](std::optional<WebViewSnapshot> snapshot) {
        if (!snapshot) {
            over = true;
            return;
        }
        if (snapshot->isFinal) {
            result.finalImage = snapshot->image;
            over = true;
            return;
        }
        ++result.previews;
        sequence->next(step);
    };
    sequence->next(step);
    QElapsedTimer clock;
    clock.start();
    while (!over && clock.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(over) << "the capture of " << url << " did not end";
    return result;
}

// Pages of two bands: the top 100 CSS pixels in one colour, the rest in another.
QByteArray bandsPage(const char* top, const char* rest) {
    return QByteArray("<html><body style='margin:0;background:") + rest +
           "'><div style='height:100px;background:" + top + "'></div></body></html>";
}

void expectPixel(const QImage& image, int x, int y, QRgb expected) {
    const QRgb got = image.pixel(x, y);
    EXPECT_NEAR(qRed(got), qRed(expected), 8) << x << "," << y;
    EXPECT_NEAR(qGreen(got), qGreen(expected), 8) << x << "," << y;
    EXPECT_NEAR(qBlue(got), qBlue(expected), 8) << x << "," << y;
}

TEST(WebEngineCapture, PageFromAFileLandsInTheFinalPictureAtTheSnapshotWidth) {
    QTemporaryDir folder;
    QFile page(folder.filePath("page.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(bandsPage("#0000ff", "#ff0000"));
    page.close();
    const Capture result = capture("file://" + page.fileName().toStdString(), {400, 300}, 800);
    ASSERT_TRUE(result.finalImage) << (result.session->failure() ? result.session->failure()->localizedDescription : "");
    EXPECT_GE(result.previews, 4);  // five settled polls; the page may still be loading on the first
    EXPECT_EQ(result.finalImage->width(), 800);
    EXPECT_EQ(result.finalImage->height(), 600);
    // Twice the page's size: the 100-point band is 200 pixels high.
    expectPixel(*result.finalImage, 20, 20, qRgb(0, 0, 255));
    expectPixel(*result.finalImage, 20, 400, qRgb(255, 0, 0));
}

TEST(WebEngineCapture, PageFromALoopbackServerIsCapturedWithFixedBarsRemoved) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray body = "<html><body style='margin:0;background:#00ff00'>"
                            "<div style='position:fixed;top:0;left:0;width:100%;height:50px;background:#000000'></div>"
                            "</body></html>";
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (auto* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/";
    const Capture result = capture(url, {320, 240}, 320);
    ASSERT_TRUE(result.finalImage) << (result.session->failure() ? result.session->failure()->localizedDescription : "");
    // The fixed black bar was taken out before the picture.
    expectPixel(*result.finalImage, 10, 10, qRgb(0, 255, 0));
    expectPixel(*result.finalImage, 300, 200, qRgb(0, 255, 0));
}

TEST(WebEngineCapture, HostThatCannotBeResolvedEndsWithANavigationFailure) {
    const Capture result = capture("http://no-such-host.invalid/", {320, 240}, 320);
    EXPECT_FALSE(result.finalImage);
    ASSERT_TRUE(result.session->failure());
    EXPECT_EQ(result.session->failureStage(), WebViewCaptureSession::FailureStage::navigation);
    EXPECT_NE(result.session->failure()->localizedDescription.find("no-such-host.invalid"), std::string::npos)
        << result.session->failure()->localizedDescription;
}

}  // namespace
}  // namespace pivora
