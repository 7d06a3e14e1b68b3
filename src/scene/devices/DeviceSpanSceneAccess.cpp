#include "scene/devices/DeviceSpanSceneAccess.h"

#include "scene/devices/Device.h"
#include "scene/devices/DeviceArtboard.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/devices/ScreenColorSuggestions.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/spans/SpanStateTypes.h"

namespace pivora {

namespace {

Device* asDevice(StateDevice& device) { return dynamic_cast<Device*>(&device); }
const Device* asDevice(const StateDevice& device) { return dynamic_cast<const Device*>(&device); }

}  // namespace

void installDeviceSpanSceneAccess() {
    // Documents made from now on also get the suggestions object that their screens' palettes feed.
    installScreenColorSuggestions();
    auto& access = SpanSceneAccess::shared();
    access.setArtboardItemLevitation = [](StateDevice& stateDevice, double levitation) {
        auto* device = asDevice(stateDevice);
        const auto artboard = device ? device->artboard.get() : nullptr;
        if (!artboard) return false;
        artboard->setItemLevitation(levitation);
        return true;
    };
    access.applyPrimaryScreenScroll = [](StateDevice& stateDevice, double scroll) {
        auto* device = asDevice(stateDevice);
        if (!device) return;
        if (auto services = device->services()) services->applyScreenScroll(*device, scroll);
    };
    access.showsVideo = [](const StateDevice& stateDevice) {
        const auto* device = asDevice(stateDevice);
        return device && device->currentContentType == DeviceContentType::video;
    };
    access.hingeEulerX = [](const StateDevice& stateDevice) -> std::optional<double> {
        const auto* device = asDevice(stateDevice);
        if (!device) return std::nullopt;
        const auto angles = device->hingeEulerAngles();
        if (!angles) return std::nullopt;
        return angles->x;
    };
    access.artboardLevitationScale = [](const PivoraState& state) {
        // Every artboard uses the same factor; a shown one answers for itself.
        for (const auto& shown : state.values().shownDevices)
            if (const auto* device = asDevice(*shown); device && device->artboard.get())
                return device->artboard.get()->levitationScale;
        return DeviceArtboard().levitationScale;
    };
}

}  // namespace pivora
