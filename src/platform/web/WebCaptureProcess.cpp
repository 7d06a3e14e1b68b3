#include "platform/web/WebCaptureProcess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>

namespace pivora {

std::string webCaptureExecutable() {
    const QByteArray fromEnvironment = qgetenv("PIVORA_WEBCAPTURE");
    if (!fromEnvironment.isEmpty()) return fromEnvironment.toStdString();
    const QString beside = QCoreApplication::applicationDirPath() + "/pivora-webcapture";
    if (QCoreApplication::instance() && QFileInfo(beside).isExecutable()) return beside.toStdString();
#ifdef PIVORA_WEBCAPTURE_BUILD_PATH
    if (QFileInfo(PIVORA_WEBCAPTURE_BUILD_PATH).isExecutable()) return PIVORA_WEBCAPTURE_BUILD_PATH;
#endif
    const QString onPath = QStandardPaths::findExecutable("pivora-webcapture");
    return onPath.isEmpty() ? std::string("pivora-webcapture") : onPath.toStdString();
}

namespace {

class ProcessWebView final : public QObject, public WebView {
public:
    explicit ProcessWebView(Size size) : m_size(size) {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The helper's diagnostics are the engine's business, not the user's.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] { readLines(); });
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) processEnded(true);
        });
        connect(&m_process, &QProcess::finished, this, [this] { processEnded(false); });
        // The arguments go to the program directly; no shell sees them.
        m_process.start(QString::fromStdString(webCaptureExecutable()),
                        {"--width", QString::number(std::lround(size.width)), "--height",
                         QString::number(std::lround(size.height))});
    }

    ~ProcessWebView() override {
        m_process.disconnect(this);
        stop();
    }

    void load(const std::string& url) override {
        send("load " + QUrl(QString::fromStdString(url)).toEncoded());
    }
    double estimatedProgress() const override { return m_progress; }
    void evaluateScript(const std::string& source) override {
        send("script " + QByteArray::fromStdString(source).toBase64());
    }
    void takeSnapshot(double width, SnapshotHandler handler) override {
        const int id = ++m_lastSnapshotID;
        if (m_ended) {
            // Answered later, like a snapshot the helper answers.
            QMetaObject::invokeMethod(this, [handler = std::move(handler)] { handler(nullptr, std::nullopt); },
                                      Qt::QueuedConnection);
            return;
        }
        m_snapshots.emplace(id, std::move(handler));
        send("snapshot " + QByteArray::number(id) + " " + QByteArray::number(std::max(0.0, width)));
    }
    void stopLoading() override { send("stop"); }
    void close() override { stop(); }
    Size boundsSize() const override { return m_size; }

private:
    void send(const QByteArray& line) {
        // Written while the helper starts too: the process buffers it until then.
        if (m_ended || m_process.state() == QProcess::NotRunning) return;
        m_process.write(line + "\n");
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.kill();
            m_process.waitForFinished(2000);
        }
        m_ended = true;
        answerPendingSnapshots();
    }

    void answerPendingSnapshots() {
        auto pending = std::move(m_snapshots);
        m_snapshots.clear();
        for (auto& [id, handler] : pending) handler(nullptr, std::nullopt);
    }

    void processEnded(bool failedToStart) {
        if (m_ended) return;
        m_ended = true;
        auto delegate = navigationDelegate.lock();
        answerPendingSnapshots();
        if (!delegate) return;
        if (failedToStart)
            delegate->didFailProvisionalNavigation(
                {webEngineErrorDomain, 1, "The web engine could not be started. Check that pivora-webcapture is installed."});
        else
            delegate->webContentProcessDidTerminate();
    }

    void readLines() {
        m_buffer += m_process.readAllStandardOutput();
        int end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            handle(line);
        }
    }

    void handle(const QByteArray& line) {
        const int space = line.indexOf(' ');
        const QByteArray event = space < 0 ? line : line.left(space);
        const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
        auto delegate = navigationDelegate.lock();
        if (event == "started") {
            m_progress = 0;
            if (delegate) delegate->didStartProvisionalNavigation();
        } else if (event == "progress") {
            m_progress = std::clamp(rest.toDouble(), 0.0, 1.0);
        } else if (event == "finished") {
            m_progress = 1;
            if (delegate) delegate->didFinishNavigation();
        } else if (event == "failed") {
            if (delegate)
                delegate->didFailNavigation({webEngineErrorDomain, 1, QByteArray::fromBase64(rest).toStdString()});
        } else if (event == "terminated") {
            if (delegate) delegate->webContentProcessDidTerminate();
        } else if (event == "snapshot" || event == "snapshot-failed") {
            const int split = rest.indexOf(' ');
            const int id = rest.left(split).toInt();
            const QByteArray payload = QByteArray::fromBase64(rest.mid(split + 1));
            auto it = m_snapshots.find(id);
            if (it == m_snapshots.end()) return;
            auto handler = std::move(it->second);
            m_snapshots.erase(it);
            if (event == "snapshot-failed") {
                handler(nullptr, WebCaptureError{webEngineErrorDomain, 3, payload.toStdString()});
                return;
            }
            QImage image;
            image.loadFromData(payload, "PNG");
            handler(image.isNull() ? nullptr : std::make_shared<const QImage>(std::move(image)), std::nullopt);
        }
    }

    Size m_size;
    QProcess m_process;
    QByteArray m_buffer;
    double m_progress = 0;
    bool m_ended = false;
    int m_lastSnapshotID = 0;
    std::map<int, SnapshotHandler> m_snapshots;
};

}  // namespace

std::shared_ptr<WebView> makeProcessWebView(Size size) { return std::make_shared<ProcessWebView>(size); }

}  // namespace pivora
