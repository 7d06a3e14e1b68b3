// The device's own primary-screen content timeline, and the default services and state hooks that
// load it from the document and drive it.
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenContentTarget.h"
#include "scene/devices/DeviceScreenContentTimeline.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"

namespace pivora {

std::shared_ptr<DeviceScreenContentTimeline> Device::primaryScreenContentTimeline() {
    if (!m_primaryScreenTimeline) {
        m_primaryScreenTarget = screenContentTarget();
        m_primaryScreenTimeline = DeviceScreenContentTimeline::make();
        m_primaryScreenTimeline->setTarget(m_primaryScreenTarget);
        // A universal screen takes the proportions of what its primary screen shows over the movie.
        if (!universalLayoutTimeline) {
            std::weak_ptr<DeviceScreenContentTimeline> timeline = m_primaryScreenTimeline;
            std::weak_ptr<PivoraState> state = m_state;
            universalLayoutTimeline = [timeline, state] {
                auto strong = timeline.lock();
                auto document = state.lock();
                return strong && document ? strong->universalLayoutTimeline(document->totalDuration())
                                          : UniversalSceneLayoutTimeline{};
            };
        }
    }
    return m_primaryScreenTimeline;
}

namespace {

std::vector<DeviceScreenContentUnit> primaryUnits(const Device& device) {
    auto state = device.documentState();
    if (!state) return {};
    const auto& states = state->values().deviceStates;
    auto it = states.find(device.id());
    return it == states.end() ? std::vector<DeviceScreenContentUnit>{} : it->second.screenContentUnits(std::nullopt);
}

// A universal screen takes the size its layout gives at `time`; without one, the size it has.
void applyUniversalLayout(Device& device, double time) {
    auto geometry = device.universalSceneGeometry();
    if (!geometry) return;
    const auto snapshot = geometry->snapshot();
    const Size size = snapshot.timeline.sourceSize(time).value_or(snapshot.fallbackSize);
    const Size before = device.universalScreenSize.get().value_or(Size{});
    device.resizeUniversalScreen(size.width, size.height);
    if (device.universalScreenSize.get().value_or(Size{}) != before) device.requestCanvasRedraw();
}

}  // namespace

std::optional<Uuid> DeviceScreenServices::activeScreenContentUnitID(const Device& device) const {
    return const_cast<Device&>(device).primaryScreenContentTimeline()->activeUnitID();
}

void DeviceScreenServices::clearScreenContentTimelines(Device& device) { device.primaryScreenContentTimeline()->load({}); }

void DeviceScreenServices::reloadScreenContentTimelines(Device& device) {
    for (const auto& screen : device.deviceScreens()) screen->reloadTimelineUnits();
    device.primaryScreenContentTimeline()->load(primaryUnits(device));
}

void DeviceScreenServices::applyScreenContents(Device& device, double time, DeviceScreenContentPresentationMode mode) {
    if (device.metadata().propKind) return;
    if (!primaryUnits(device).empty()) device.primaryScreenContentTimeline()->update(time, mode);
    if (device.metadata().isUniversal) applyUniversalLayout(device, time);
    auto state = device.documentState();
    for (const auto& screen : device.deviceScreens()) {
        screen->timeline()->update(time, mode);
        screen->setScroll(state ? state->screenScroll(device.id(), screen->screenID(), time).value_or(0) : 0);
        screen->updateMaterialTransform();
    }
}

void installScreenContentTimelineHooks() {
    auto& hooks = StateHooks::shared();
    hooks.reloadScreenContentTimelines = [](PivoraState& state, const std::string& deviceID) {
        if (auto device = std::dynamic_pointer_cast<Device>(state.shownDevice(deviceID)))
            device->services()->reloadScreenContentTimelines(*device);
    };
    hooks.previewScreenContentUnits = [](PivoraState& state, const std::string& deviceID,
                                         const std::optional<std::vector<DeviceScreenContentUnit>>& units) {
        auto device = std::dynamic_pointer_cast<Device>(state.shownDevice(deviceID));
        if (!device) return;
        // Each screen previews the clips of its own display.
        auto of = [&](const std::optional<std::string>& screenID) -> std::optional<std::vector<DeviceScreenContentUnit>> {
            if (!units) return std::nullopt;
            std::vector<DeviceScreenContentUnit> own;
            for (const auto& unit : *units)
                if (unit.screenID == screenID) own.push_back(unit);
            return own;
        };
        device->primaryScreenContentTimeline()->previewUnits(of(std::nullopt));
        for (const auto& screen : device->deviceScreens()) screen->timeline()->previewUnits(of(screen->screenID()));
        device->requestCanvasRedraw();
    };
    hooks.applyScreenContents = [](PivoraState&, const std::vector<std::shared_ptr<StateDevice>>& devices, double time,
                                   DeviceScreenContentPresentationMode mode) {
        for (const auto& shown : devices)
            if (auto device = std::dynamic_pointer_cast<Device>(shown)) device->services()->applyScreenContents(*device, time, mode);
    };
}

}  // namespace pivora
