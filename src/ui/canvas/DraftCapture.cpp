#include "ui/canvas/DraftCapture.h"

#include "document/Shared.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/media/VideoPlayer.h"
#include "platform/media/VideoWriter.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/shell/ShellAnalytics.h"

#include <QDateTime>
#include <QStandardPaths>

#include <cstring>

namespace pivora {

DraftCaptureRecorder::DraftCaptureRecorder(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000 / 60);
    connect(&timer_, &QTimer::timeout, this, &DraftCaptureRecorder::captureFrame);
}

DraftCaptureRecorder::~DraftCaptureRecorder() {
    timer_.stop();
    if (writer_) writer_->cancel();
}

std::filesystem::path DraftCaptureRecorder::defaultDestination() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString name =
        "Pivora Draft " + QDateTime::currentDateTime().toString("yyyy-MM-dd 'at' HH.mm.ss") + ".mp4";
    return std::filesystem::path(folder.toStdString()) / name.toStdString();
}

void DraftCaptureRecorder::start(const std::shared_ptr<Shared>& shared, FrameSource frames,
                                 const std::filesystem::path& destination) {
    if (writer_) {
        timer_.stop();
        writer_->cancel();
        writer_.reset();
    }
    logDebug("Restarting videos");
    if (auto state = shared ? shared->pivoraState() : nullptr) {
        for (const auto& shown : state->values().shownDevices) {
            auto* device = dynamic_cast<Device*>(shown.get());
            if (!device || !device->videoPlayer) continue;
            device->videoPlayer->seek(MediaTime{0, 600});
            device->videoPlayer->play();
        }
    }
    logDebug("dc: Starting recording");
    const QImage first = frames ? frames() : QImage();
    if (first.isNull() || first.width() < 2 || first.height() < 2)
        throw Error("The canvas shows nothing to record yet. Open a document with a device and try again.");
    // H.264 wants even sides.
    size_ = QSize(first.width() & ~1, first.height() & ~1);
    VideoWriterSettings settings;
    settings.width = size_.width();
    settings.height = size_.height();
    settings.frameRateNumerator = 60;
    settings.frameRateDenominator = 1;
    settings.codec = VideoWriterCodec::h264;
    settings.container = VideoWriterContainer::mp4;
    std::filesystem::create_directories(destination.parent_path());
    writer_ = std::make_unique<VideoWriter>(destination, settings);
    destination_ = destination;
    source_ = std::move(frames);
    frames_ = 0;
    logDebug("dc: wincords", size_.width(), size_.height());
    ShellAnalytics::track("draft_capture_start");
    captureFrame();
    timer_.start();
}

void DraftCaptureRecorder::captureFrame() {
    if (!writer_ || !source_) return;
    QImage frame = source_();
    if (frame.isNull()) return;
    if (frame.size() != size_)
        frame = frame.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    frame = frame.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> rgba(std::size_t(size_.width()) * size_.height() * 4);
    const std::size_t row = std::size_t(size_.width()) * 4;
    for (int y = 0; y < size_.height(); ++y) std::memcpy(rgba.data() + row * y, frame.constScanLine(y), row);
    try {
        writer_->append(std::move(rgba));
        ++frames_;
    } catch (const Error& error) {
        timer_.stop();
        writer_->cancel();
        writer_.reset();
        emit failed(QString::fromStdString(error.what()));
    }
}

std::optional<std::filesystem::path> DraftCaptureRecorder::stop() {
    logDebug("Stopping recording");
    timer_.stop();
    if (!writer_) return std::nullopt;
    auto writer = std::move(writer_);
    return writer->finish();
}

}  // namespace pivora
