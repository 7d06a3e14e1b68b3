#include "canvas/view/CanvasDeviceController.h"

#include "canvas/view/CanvasViewController.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scenegraph/Node.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <limits>

namespace pivora {

namespace {

bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs the block on the main thread: now when already there, else queued.
void onMain(std::function<void()> block) {
    if (onMainThread()) block();
    else DispatchQueue::main().async(std::move(block));
}

class CanvasAsDeviceControllerDelegate final : public CanvasDeviceControllerDelegate {
public:
    explicit CanvasAsDeviceControllerDelegate(std::weak_ptr<CanvasViewController> canvas) : m_canvas(std::move(canvas)) {}
    std::shared_ptr<PivoraState> documentState() const override {
        auto canvas = m_canvas.lock();
        return canvas ? canvas->pivoraState() : nullptr;
    }
    // The canvas draws its background itself; no background video player is kept.
    std::shared_ptr<VideoPlayer> backgroundVideoPlayer() const override { return nullptr; }
    std::vector<std::shared_ptr<Node>> lidHingeNodes() const override {
        auto canvas = m_canvas.lock();
        return canvas ? canvas->lidHingeNodes() : std::vector<std::shared_ptr<Node>>{};
    }

private:
    std::weak_ptr<CanvasViewController> m_canvas;
};

}  // namespace

std::shared_ptr<CanvasDeviceControllerDelegate> canvasDeviceControllerDelegate(std::weak_ptr<CanvasViewController> canvas) {
    return std::make_shared<CanvasAsDeviceControllerDelegate>(std::move(canvas));
}

std::vector<std::shared_ptr<Device>> CanvasDeviceController::devices() const {
    std::vector<std::shared_ptr<Device>> result;
    auto d = delegate.lock();
    auto state = d ? d->documentState() : nullptr;
    if (!state) return result;
    for (const auto& shown : state->values().shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown); device && !device->metadata().propKind)
            result.push_back(device);
    return result;
}

void CanvasDeviceController::seekVideos(double seconds, std::function<void()> completion) {
    auto finishNow = [completion] {
        if (completion) onMain(completion);
    };
    auto d = delegate.lock();
    if (!d) return finishNow();
    logDebug("seekVideos: to ", seconds);
    std::vector<std::shared_ptr<Device>> players;
    for (const auto& device : devices())
        if (device->videoPlayer) players.push_back(device);
    std::shared_ptr<VideoPlayer> background;
    if (onMainThread()) background = d->backgroundVideoPlayer();
    else
        DispatchQueue::main().sync([&] { background = d->backgroundVideoPlayer(); });
    const int expected = int(players.size()) + (background ? 1 : 0);
    if (expected == 0) return finishNow();

    // Every finished seek counts once on the main thread; the last one calls completion.
    auto counter = std::make_shared<int>(0);
    auto count = [counter, expected, completion] {
        onMain([counter, expected, completion] {
            if (++*counter == expected && completion) completion();
        });
    };
    for (const auto& device : players) {
        auto state = device->documentState();
        auto player = device->videoPlayer;
        if (!player || (state && !state->screenContentUnits(device->id(), std::nullopt).empty())) {
            count();
            continue;
        }
        double rate = device->videoLayerFrameRate ? double(*device->videoLayerFrameRate) : 60.0;
        if (!std::isfinite(rate) || rate < 1 || rate > double(std::numeric_limits<int32_t>::max())) rate = 60;
        player->seek(MediaTime::fromSeconds(seconds, int32_t(rate)), [count](bool) { count(); });
    }
    if (background) background->seek(MediaTime::fromSeconds(seconds, 600), [count](bool) { count(); });
}

void CanvasDeviceController::setLidAngle(double angle) {
    auto d = delegate.lock();
    if (!d) return;
    for (const auto& hinge : d->lidHingeNodes()) {
        auto euler = hinge->eulerAngles();
        euler.x = float(angle);
        hinge->setEulerAngles(euler);
    }
}

void CanvasDeviceController::setScreenImage(const ImageRef& image, Device& device) {
    if (!image) return;
    const auto content = DeviceScreenContentType::ImageContent::make(
        image, std::nullopt, true, false, Size{double(image->width()), double(image->height())});
    device.setScreenContents(DeviceScreenContentType::image(content), 0, false, false);
}

void CanvasDeviceController::setScreenVideo(const std::string& path, Device& device) {
    logDebug("sx: set video to ", path);
    const std::string url = QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
    device.setScreenContents(DeviceScreenContentType::video(url), 0, false, false);
}

void canvasDeviceScreenVideoDidChange(std::weak_ptr<CanvasViewController> canvas) {
    DispatchQueue::main().asyncAfter(1.0, [canvas] {
        logDebug("sac: video change");
        auto controller = canvas.lock();
        if (!controller) return;
        if (auto state = controller->pivoraState()) state->notify("rs.sceneAppearanceChanged");
        controller->applyCanvasRenderSettings();
    });
}

std::optional<std::string> loadDroppedFileURL(const QByteArray* item) {
    if (!item) return std::nullopt;
    const QUrl url = QUrl::fromEncoded(*item, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty() || url.isRelative()) return std::nullopt;
    return url.toString().toStdString();
}

}  // namespace pivora
