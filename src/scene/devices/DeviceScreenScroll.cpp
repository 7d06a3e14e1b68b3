// Scrolling a still that is taller than the device's primary screen: applying a scroll position and,
// after new still content, working out how much of the picture the screen shows and how far it may
// scroll.
#include "scene/devices/Device.h"

#include "model/screens/ScreenScrollGeometry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <algorithm>

namespace pivora {

void DeviceScreenServices::setupScreenScroll(Device& device, int64_t generation, bool deferFollowUp, Size contentSize) {
    device.setupScreenScroll(generation, deferFollowUp, contentSize);
}

void DeviceScreenServices::applyScreenScroll(Device& device, double scroll) { device.applyScreenScroll(scroll); }

namespace {

void runScreenScrollSetup(const std::shared_ptr<Device>& device, int64_t generation, bool deferFollowUp,
                          const std::shared_ptr<PivoraState>& state, Size contentSize, Size screenSize) {
    // A newer set-up of the screen has started: its own scroll set-up decides.
    if (!device || device->screenSetupGeneration != generation) return;
    if (contentSize.width > contentSize.height && screenSize.width <= screenSize.height) {
        // Autorotation turns such content onto the screen; a vertical scroll would not fit it.
        logDebug("mayro: setupScreenScroll: Skipping for rotated content");
        return;
    }
    const auto geometry = ScreenScrollGeometry::make(state->values().orientation, contentSize, screenSize);
    if (geometry.visibleFraction) device->screenTransformer->scaleY = geometry.visibleFraction;
    device->applyScreenContentsTransform();
    // A picture shorter than the screen has a negative range; it simply cannot scroll.
    const double maximum = std::max(0.0, geometry.maximumScroll.value_or(deferFollowUp ? 1.0 : 0.0));
    if (deferFollowUp) {
        // A direct switch to a new still starts it at the top.
        state->setBaseScreenScroll(geometry.canScroll ? std::optional<double>(0) : std::nullopt, maximum, device->id());
    } else {
        state->mutableValues().deviceScreenScrollMaxes[device->id()] = maximum;
    }
    state->notify("rs.deviceScreenMaterialTransformChanged", device->id());
    device->services()->updateDesktopScreen(*device);
}

}  // namespace

void Device::applyScreenScroll(double scroll) {
    desktopScreenScroll = scroll;
    if (isConnected() && metadata().supportsScreenScroll)
        if (auto material = screenMaterial()) {
            screenTransformer->offsetY = scroll;
            material->diffuse()->setContentsTransform(screenTransformer->contentsTransform());
        }
    services()->updateDesktopScreen(*this);
}

void Device::setupScreenScroll(int64_t generation, bool deferFollowUp, Size contentSize) {
    auto state = documentState();
    const auto& meta = metadata();
    if (!state || !meta.screenSize || !meta.supportsScreenScroll) return;
    const Size screenSize = *meta.screenSize;
    if (!deferFollowUp) {
        runScreenScrollSetup(shared_from_this(), generation, false, state, contentSize, screenSize);
        return;
    }
    std::weak_ptr<Device> weakSelf = weak_from_this();
    std::weak_ptr<PivoraState> weakState = state;
    DispatchQueue::main().async([weakSelf, weakState, generation, contentSize, screenSize] {
        auto self = weakSelf.lock();
        auto currentState = weakState.lock();
        if (!self || !currentState) return;
        runScreenScrollSetup(self, generation, true, currentState, contentSize, screenSize);
    });
}

}  // namespace pivora
