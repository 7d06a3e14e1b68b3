// pivora-webcapture: the web engine behind website capture, in a process of its own so that the
// application starts without loading the engine and a crashing page cannot take the document down.
//
// It hosts one page in an invisible view of the given size and speaks a line protocol:
//   in:  "load <encoded url>", "script <base64 source>", "snapshot <id> <width>", "stop"
//   out: "ready", "started", "progress <0..1>", "finished", "failed <base64 message>",
//        "terminated", "snapshot <id> <base64 png>", "snapshot-failed <id> <base64 message>"
// The process ends when its standard input closes.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTextStream>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {

void send(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A sentence for the user from the engine's network error.
QString navigationErrorText(const QWebEngineLoadingInfo& info) {
    const QString host = info.url().host();
    switch (info.errorCode()) {
    case -105:  // name not resolved
        return QStringLiteral("A server with the name “%1” could not be found.").arg(host);
    case -102:  // connection refused
        return QStringLiteral("Could not connect to the server “%1”.").arg(host);
    case -106:  // internet disconnected
        return QStringLiteral("The Internet connection appears to be offline.");
    case -7:
    case -118:  // timed out
        return QStringLiteral("The request timed out.");
    case -6:  // file not found
        return QStringLiteral("The file “%1” could not be found.").arg(info.url().fileName());
    default:
        break;
    }
    const QString detail = info.errorString();
    return detail.isEmpty() ? QStringLiteral("The website could not be loaded.")
                            : QStringLiteral("The website could not be loaded (%1).").arg(detail);
}

}  // namespace

int main(int argc, char** argv) {
    // Never shown: the page is painted for snapshots only, whatever display the application uses.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --disable-gpu --disable-gpu-compositing";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // The engine's sandbox refuses to start for the root user; everyone else keeps it.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    int width = 1440, height = 808;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--width") width = qBound(1, args[i + 1].toInt(), 16384);
        if (args[i] == "--height") height = qBound(1, args[i + 1].toInt(), 16384);
    }

    QWebEngineProfile profile;  // off the record: nothing of a capture stays on disk
    QWebEnginePage page(&profile);
    page.settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    QWebEngineView view;
    view.setPage(&page);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(width, height);
    view.show();

    QObject::connect(&page, &QWebEnginePage::loadingChanged, [](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus: send("started"); break;
        case QWebEngineLoadingInfo::LoadSucceededStatus: send("finished"); break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            send("failed " + navigationErrorText(info).toUtf8().toBase64());
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus: break;
        }
    });
    QObject::connect(&page, &QWebEnginePage::loadProgress,
                     [](int percent) { send("progress " + QByteArray::number(qBound(0, percent, 100) / 100.0)); });
    QObject::connect(&page, &QWebEnginePage::renderProcessTerminated,
                     [](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                         if (status != QWebEnginePage::NormalTerminationStatus) send("terminated");
                     });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, n);
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            const int space = line.indexOf(' ');
            const QByteArray command = space < 0 ? line : line.left(space);
            const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
            if (command == "load") {
                page.load(QUrl::fromEncoded(rest, QUrl::StrictMode));
            } else if (command == "script") {
                page.runJavaScript(QString::fromUtf8(QByteArray::fromBase64(rest)));
            } else if (command == "stop") {
                page.triggerAction(QWebEnginePage::Stop);
            } else if (command == "snapshot") {
                const QList<QByteArray> parts = rest.split(' ');
                const QByteArray id = parts.value(0);
                const double snapshotWidth = parts.value(1).toDouble();
                QImage image = view.grab().toImage();
                if (image.isNull()) {
                    send("snapshot-failed " + id + " " + QByteArray("The page could not be drawn.").toBase64());
                    continue;
                }
                if (snapshotWidth >= 1 && qRound(snapshotWidth) != image.width())
                    image = image.scaledToWidth(qRound(snapshotWidth), Qt::SmoothTransformation);
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
                send("snapshot " + id + " " + png.toBase64());
            }
        }
    });
    send("ready");
    return app.exec();
}
