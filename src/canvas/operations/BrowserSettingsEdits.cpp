#include "canvas/operations/BrowserSettingsEdits.h"

#include "canvas/operations/WebsiteCapture.h"
#include "canvas/view/CanvasViewController.h"
#include "document/Shared.h"
#include "model/screens/BrowserCapture.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceWebCapture.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {

std::shared_ptr<Device> shownDevice(const PivoraState& state, const std::string& deviceID) {
    for (const auto& shown : state.values().shownDevices)
        if (shown && shown->id() == deviceID) return std::dynamic_pointer_cast<Device>(shown);
    return nullptr;
}

bool samePageSize(const BrowserDeviceSettings& a, const BrowserDeviceSettings& b) {
    return a.autoSize == b.autoSize && a.resolvedWidth() == b.resolvedWidth() && a.resolvedHeight() == b.resolvedHeight();
}

void endCapture(Device& device) {
    device.endWebCapturePreview(std::nullopt, true);
    if (auto& task = device.webCapture().task) task->cancel();
}

}  // namespace

void previewBrowserSettings(PivoraState& state, const BrowserDeviceSettings& settings, const std::string& deviceID) {
    auto device = shownDevice(state, deviceID);
    if (!device) return;
    const BrowserDeviceSettings current = device->browserSettings();
    if (device->isBrowserWindowDevice()) device->webCapture().previewSettings = settings;
    if (samePageSize(current, settings)) {
        device->refreshBrowserPresentation();
        return;
    }
    endCapture(*device);
    device->layoutScreenContent();
    // The layout reaches the chrome only once the screen has a content size; the preview shows at once.
    device->refreshBrowserPresentation();
}

void setBrowserSettings(PivoraState& state, const std::optional<BrowserDeviceSettings>& settings,
                        const std::string& deviceID, const std::optional<DeviceScreenContentUnit>& restoring) {
    const auto& states = state.values().deviceStates;
    const auto entry = states.find(deviceID);
    if (entry == states.end()) return;
    const std::optional<BrowserDeviceSettings> old = entry->second.browser;
    if (old == settings && !restoring) return;

    std::optional<DeviceScreenContentUnit> stored;
    if (restoring)
        for (const auto& unit : state.screenContentUnits(deviceID, std::nullopt))
            if (unit.id == restoring->id) stored = unit;

    // Undoing runs this again with the old values, which registers the redo step.
    state.registerUndo(changeBrowserActionName, [old, deviceID, stored](PivoraState& s) {
        setBrowserSettings(s, old, deviceID, stored);
    });

    const BrowserDeviceSettings oldSettings = old.value_or(BrowserDeviceSettings{});
    const BrowserDeviceSettings newSettings = settings.value_or(BrowserDeviceSettings{});
    const bool pageSizeChanged = !samePageSize(oldSettings, newSettings);
    auto device = shownDevice(state, deviceID);
    if (device && (restoring || pageSizeChanged)) endCapture(*device);

    DeviceState updated = entry->second;
    updated.browser = settings;
    state.mutableValues().deviceStates.insert_or_assign(deviceID, std::move(updated));

    if (restoring && stored && !stored->content.isSameContent(restoring->content)) {
        // Part of this step, not a step of its own.
        auto undo = state.undoManager();
        if (undo) undo->disableUndoRegistration();
        state.replaceScreenContent(deviceID, std::nullopt, stored->id, restoring->content);
        if (undo) undo->enableUndoRegistration();
    }

    if (device) {
        if (pageSizeChanged) device->layoutScreenContent();
        device->refreshBrowserPresentation();
    }
    state.objectWillChange.send();
}

void applyBrowserSettings(PivoraState& state, const BrowserDeviceSettings& settings, const std::string& deviceID,
                          bool recapture) {
    auto device = shownDevice(state, deviceID);
    const auto& states = state.values().deviceStates;
    const auto entry = states.find(deviceID);
    const BrowserDeviceSettings previous =
        entry != states.end() && entry->second.browser ? *entry->second.browser : BrowserDeviceSettings{};

    std::optional<DeviceScreenContentUnit> unit;
    auto deviceState = device ? device->documentState() : nullptr;
    if (deviceState) unit = deviceState->primaryScreenContentUnit(deviceID, deviceState->sceneTime());

    std::optional<std::string> address;
    if (recapture) address = recaptureURL(settings, previous, unit ? &unit->content : nullptr);

    const bool previewed = device && device->webCapture().previewSettings.has_value();
    if (device) device->webCapture().previewSettings.reset();  // the drag that previewed them is over
    setBrowserSettings(state, settings, deviceID, address ? unit : std::nullopt);
    if (previewed) {
        // A drag that ends where it began stores nothing: the screen still shows the preview.
        device->layoutScreenContent();
        device->refreshBrowserPresentation();
    }
    if (!address || !device || !deviceState) return;

    auto hub = std::dynamic_pointer_cast<Shared>(deviceState->delegate());
    if (!hub || !hub->windowController()) return;
    auto canvas = CanvasViewController::canvasForShared(*hub);
    if (!canvas) return;
    const Size size{settings.resolvedWidth(), settings.resolvedHeight()};
    logDebug("rwod: start");
    auto canvasHub = canvas->shared();
    auto canvasState = canvasHub ? canvasHub->pivoraState() : nullptr;
    if (!canvasState) {
        logDebug("rwod: no rs");
        return;
    }
    startWebsiteCapture(*address, device, size, false, canvasState, false);
}

}  // namespace pivora
