#include "scene/desktop/DeviceDesktopScreen.h"

#include "scene/desktop/DesktopScreenCompositor.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <algorithm>
#include <vector>

namespace pivora {

namespace {

struct Entry {
    std::weak_ptr<const void> owner;
    const void* key = nullptr;
    std::shared_ptr<DesktopScreenCompositor> compositor;
};

std::vector<Entry>& compositors() {
    static std::vector<Entry> table;
    return table;
}

// The compositor kept for an owner (a device or one of its additional screens) while it lives.
std::shared_ptr<DesktopScreenCompositor> compositorFor(const void* key, std::weak_ptr<const void> owner) {
    auto& table = compositors();
    std::erase_if(table, [](const Entry& e) { return e.owner.expired(); });
    for (const auto& e : table)
        if (e.key == key) return e.compositor;
    if (owner.expired()) return nullptr;
    table.push_back({std::move(owner), key, std::make_shared<DesktopScreenCompositor>()});
    return table.back().compositor;
}

}  // namespace

std::shared_ptr<DesktopScreenCompositor> desktopScreenCompositor(const Device& device) {
    return compositorFor(&device, device.weak_from_this());
}

std::shared_ptr<DesktopScreenCompositor> desktopScreenCompositor(const DeviceScreen& screen) {
    return compositorFor(&screen, screen.weak_from_this());
}

std::optional<DesktopScreenSettings> storedDesktopSettings(const Device& device, const std::string& key) {
    auto state = device.documentState();
    if (!state) return std::nullopt;
    const auto& states = state->values().deviceStates;
    auto it = states.find(device.id());
    if (it == states.end()) return std::nullopt;
    auto entry = it->second.desktopScreens.find(key);
    if (entry == it->second.desktopScreens.end()) return std::nullopt;
    return entry->second;
}

std::optional<DesktopScreenSettings> primaryDesktopScreenSettings(const Device& device) {
    return storedDesktopSettings(device, DeviceState::primaryScreenKey);
}

void updateDesktopScreen(Device& device) {
    auto material = device.screenMaterial();
    if (!material) return;
    auto compositor = desktopScreenCompositor(device);
    if (!compositor) return;
    const bool wasAttached = compositor->material() == material;
    const auto content = device.desktopScreenContentSize;
    if (!content || !deviceNameSupportsDesktopScreen(device.metadata().model)) {
        if (wasAttached) {
            compositor->restoreOriginalModifiers();
            device.applyScreenContentsTransform();
        }
        return;
    }
    const auto& transformer = *device.screenTransformer;
    const auto* layout = transformer.explicitLayout ? &*transformer.explicitLayout
                                                    : (transformer.videoLayout ? &*transformer.videoLayout : nullptr);
    const std::optional<ScreenVideoPresentation> presentation =
        device.desktopScreenIsVideo && layout ? layout->videoPresentation : std::nullopt;
    const int64_t turns = layout ? ((layout->quarterTurns % 4) + 4) % 4 : 0;
    const bool attached = compositor->apply(material, primaryDesktopScreenSettings(device), device.desktopScreenIsVideo,
                                            presentation, device.metadata().screenSize.value_or(*content), *content,
                                            device.desktopScreenScroll, turns, transformer.samplingRect,
                                            device.services()->canvasGPUIdentity());
    if (attached) {
        if (auto state = device.documentState()) state->mutableValues().deviceScreenScrollMaxes[device.id()] = compositor->maximumScroll();
    } else if (wasAttached) {
        // The desktop came off: the screen shows its content as the plain screen lays it out.
        device.applyScreenContentsTransform();
    }
    device.services()->requestCanvasRedraw(device);
}

void previewDesktopScreenSettings(Device& device, const std::optional<std::string>& screenID,
                                  const std::optional<DesktopScreenSettings>& settings) {
    if (screenID)
        for (const auto& screen : device.deviceScreens())
            if (screen->metadata().id == *screenID) {
                if (auto compositor = desktopScreenCompositor(*screen)) compositor->previewSettings = settings;
                screen->updateMaterialTransform();
                device.services()->requestCanvasRedraw(device);
                return;
            }
    if (auto compositor = desktopScreenCompositor(device)) compositor->previewSettings = settings;
    device.services()->updateDesktopScreen(device);
}

}  // namespace pivora
