#include "scene/devices/DeviceScreenSupport.h"

#include "model/materials/MaterialContentsApplying.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/Log.h"
#include "platform/media/VideoPlayer.h"

#include <QImage>
#include <QUrl>

#include <algorithm>

namespace pivora {

ImageRef fittedToMaxTextureSize(const ImageRef& image, int maxSide) {
    if (!image || maxSide <= 0) return image;
    const int largest = std::max(image->width(), image->height());
    if (largest <= maxSide) return image;
    return makeImageRef(image->scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

Size imageSize(const ImageRef& image) {
    if (!image) return {};
    return {double(image->width()), double(image->height())};
}

std::string localPathFromURL(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    if (parsed.isLocalFile()) return parsed.toLocalFile().toStdString();
    return url;
}

std::string describeScreenContents(const DeviceScreenContentType& contents) {
    if (const auto* video = contents.asVideo()) return "video(" + video->videoURL + ")";
    if (const auto* image = contents.asImage()) {
        const Size size = imageSize(image->image);
        return "image(" + shortestDoubleText(size.width) + " x " + shortestDoubleText(size.height) + ")";
    }
    switch (contents.asPlaceholder()->type.kind) {
    case PlaceholderType::Kind::standard: return "placeholder(standard)";
    case PlaceholderType::Kind::onboardingStep1: return "placeholder(onboardingStep1)";
    case PlaceholderType::Kind::onboardingCustomized: return "placeholder(onboardingCustomized)";
    }
    return "placeholder";
}

PlayerFrameSource::PlayerFrameSource(std::shared_ptr<VideoPlayer> player, Size size)
    : m_player(std::move(player)), m_size(size) {}

namespace {
thread_local const PlayerFrameSource::ExportFrames* t_exportFrames = nullptr;
}  // namespace

void PlayerFrameSource::setThreadExportFrames(const ExportFrames* frames) { t_exportFrames = frames; }

std::shared_ptr<const ImageData> PlayerFrameSource::frameAt(double) {
    if (t_exportFrames)
        if (auto it = t_exportFrames->find(m_player.get()); it != t_exportFrames->end() && it->second) return it->second;
    VideoFrame frame = m_player->currentFrame();
    // A player that has shown nothing yet is waited for briefly, so that a new video's first draw
    // shows its picture and not an empty screen.
    const bool shownBefore = [&] {
        std::lock_guard lock(m_mutex);
        return m_lastData != nullptr;
    }();
    if (!frame && !shownBefore) {
        m_player->waitForCurrentFrame(0.5);
        frame = m_player->currentFrame();
    }
    std::lock_guard lock(m_mutex);
    if (!frame) return m_lastData;
    if (frame.image != m_lastImage) {
        m_lastImage = frame.image;
        m_lastData = imageDataFromImage(*frame.image, "screen video");
    }
    return m_lastData;
}

}  // namespace pivora
