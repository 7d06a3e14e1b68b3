// Mirroring a connected phone or tablet on the device's primary screen: the capture's live layer
// replaces the screen's picture while the screencast runs, and the picture comes back when it stops.
#include "scene/devices/Device.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/DeviceRecorder.h"
#include "model/materials/MaterialContentsApplying.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/PivoraState.h"

#include <QImage>

namespace pivora {

namespace {

// Hands the recorder's callbacks to the device without the recorder keeping it alive.
class ScreencastDelegate final : public DeviceRecorderDelegate {
public:
    explicit ScreencastDelegate(std::weak_ptr<Device> device) : device_(std::move(device)) {}
    void deviceRecorderDidDeliverLayer(const std::shared_ptr<ScreencastLayer>& layer) override {
        if (auto device = device_.lock()) device->deviceRecorderDidDeliverLayer(layer);
    }

private:
    std::weak_ptr<Device> device_;
};

}  // namespace

void DeviceScreenServices::stopScreencast(Device& device) { device.stopScreencast(); }

void Device::startScreencast() {
    auto state = documentState();
    if (!state) return;
    auto delegate = std::make_shared<ScreencastDelegate>(weak_from_this());
    auto recorder = std::make_shared<DeviceRecorder>(delegate);
    // A capture that cannot start leaves the screen as it was.
    recorder->startCapture();
    deviceRecorder = recorder;
    m_screencastDelegate = delegate;
    prepareForContentType(DeviceContentType::screencast);
    currentContentType = DeviceContentType::screencast;
    setScreenLightColor(Color::white(1));
    if (screencastScreenshotTimer) screencastScreenshotTimer->invalidate();
    std::weak_ptr<Device> weakSelf = weak_from_this();
    screencastScreenshotTimer = Timer::scheduledTimer(1.0, true, [weakSelf](Timer&) {
        if (auto self = weakSelf.lock()) self->screencastTick();
    });
}

void Device::screencastTick() {
    if (auto state = documentState()) state->notify("rs.sceneAppearanceChanged", {}, {}, true);
}

void Device::deviceRecorderDidDeliverLayer(const std::shared_ptr<ScreencastLayer>& layer) {
    logDebug("device: avc: got my layer, showing");
    showScreencastLayer(layer);
}

void Device::showScreencastLayer(const std::shared_ptr<ScreencastLayer>& layer) {
    auto material = screenMaterial();
    if (!material || !layer) return;
    auto diffuse = material->diffuse();
    diffuseBackup = diffuse->contents();
    diffuse->setContents(MaterialPropertyContents{});
    layer->frame.size = metadata().screenSize.value_or(Size{10, 10});
    logDebug("avc: setting difuse on screen to layer with bounds", layer->frame.size.width, layer->frame.size.height);
    if (layer->picture && !layer->picture->isNull())
        diffuse->setContents(imageDataFromImage(*layer->picture, "screencast"));
}

void Device::stopScreencast() {
    logDebug("avc: Stop screencast");
    if (screencastScreenshotTimer) {
        screencastScreenshotTimer->invalidate();
        screencastScreenshotTimer.reset();
    }
    if (currentContentType != DeviceContentType::screencast) return;
    if (deviceRecorder) {
        deviceRecorder->stopRealtimeRecorder();
        deviceRecorder->stopCapture();
        deviceRecorder.reset();
        m_screencastDelegate.reset();
        logDebug("avc: devicerecorder is now nil:", true);
    }
    if (auto material = screenMaterial(); material && diffuseBackup)
        material->diffuse()->setContents(*diffuseBackup);
    diffuseBackup.reset();
}

}  // namespace pivora
