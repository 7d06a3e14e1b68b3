// The small shared pieces of the primary-screen code: services, the screen material and the
// queries every screen operation asks.
#include "scene/devices/Device.h"

#include "scene/desktop/DesktopScreenCompositor.h"
#include "scene/desktop/DeviceDesktopScreen.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <mutex>

namespace pivora {

namespace {
std::mutex& sharedServicesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<DeviceScreenServices>& sharedServicesSlot() {
    static std::shared_ptr<DeviceScreenServices> services = std::make_shared<DeviceScreenServices>();
    return services;
}
}  // namespace

std::shared_ptr<DeviceScreenServices> DeviceScreenServices::shared() {
    std::lock_guard lock(sharedServicesMutex());
    return sharedServicesSlot();
}

void DeviceScreenServices::setShared(std::shared_ptr<DeviceScreenServices> services) {
    std::lock_guard lock(sharedServicesMutex());
    sharedServicesSlot() = services ? std::move(services) : std::make_shared<DeviceScreenServices>();
}

void DeviceScreenServices::updateDesktopScreen(Device& device) { pivora::updateDesktopScreen(device); }

void DeviceScreenServices::setDesktopPresentation(Device& device, const std::optional<ScreenVideoPresentation>& presentation) {
    if (auto compositor = desktopScreenCompositor(device)) compositor->presentation = presentation;
}

void DeviceScreenServices::restoreDesktopModifiers(Device& device) {
    auto compositor = desktopScreenCompositor(device);
    if (!compositor || !compositor->material()) return;
    compositor->restoreOriginalModifiers();
    compositor->presentation.reset();
    device.applyScreenContentsTransform();
}

void DeviceScreenServices::resetDesktopCompositor(Device& device) {
    if (auto compositor = desktopScreenCompositor(device)) compositor->reset();
}

std::shared_ptr<DeviceScreenServices> Device::services() const {
    return screenServices ? screenServices : DeviceScreenServices::shared();
}

std::shared_ptr<Material> Device::screenMaterial() const {
    const auto groups = materials();
    return groups ? groups->screen : nullptr;
}

void Device::applyScreenContentsTransform() {
    if (auto material = screenMaterial()) material->diffuse()->setContentsTransform(screenTransformer->contentsTransform());
}

bool Device::isBrowserWindowDevice() const {
    if (services()->hasBrowserPresentation(*this)) return true;
    const auto& model = metadata().model;
    return model && (*model == "Browser" || *model == "Safari on macOS 27");
}

std::optional<Size> Device::effectivePrimaryScreenSize() const {
    if (isBrowserWindowDevice() && browserSourceSize) return browserSourceSize;
    auto size = metadata().screenSize;
    if (!size) return std::nullopt;
    if (auto state = documentState()) {
        const auto& states = state->values().deviceStates;
        if (auto it = states.find(id()); it != states.end() && it->second.usesExplicitPoses.value_or(false) &&
                                         it->second.quarterTurns(std::nullopt) % 2 != 0)
            return Size{size->height, size->width};
    }
    return size;
}

bool Device::hasPrimaryDesktopScreenSettings() const {
    auto state = documentState();
    if (!state) return false;
    const auto& states = state->values().deviceStates;
    auto it = states.find(id());
    return it != states.end() && it->second.desktopScreens.count(DeviceState::primaryScreenKey) > 0;
}

}  // namespace pivora
