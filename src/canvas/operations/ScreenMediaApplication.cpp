#include "canvas/operations/ScreenMediaApplication.h"

#include "canvas/operations/CanvasMediaFiles.h"
#include "model/devices/DeviceMetadata.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "platform/foundation/Log.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"

#include <cmath>

namespace pivora {

namespace {

// Stores the screen state of one or more devices and lets the screens and the timeline catch up.
void installScreenStates(PivoraState& state, const std::vector<DeviceState>& states) {
    for (const auto& deviceState : states) state.storeDeviceState(deviceState);
    state.notify("rs.deviceScreenContentAnimationUnitsChanged", state.screenContentUnitsByDevice());
    auto& hooks = StateHooks::shared();
    for (const auto& deviceState : states)
        if (hooks.reloadScreenContentTimelines) hooks.reloadScreenContentTimelines(state, deviceState.id);
}

void commitScreenStates(PivoraState& state, const std::string& actionName, std::vector<DeviceState> before,
                        std::vector<DeviceState> after) {
    installScreenStates(state, after);
    state.registerUndo(
        actionName, [before](PivoraState& s) { installScreenStates(s, before); },
        [after](PivoraState& s) { installScreenStates(s, after); });
}

bool isPropID(const PivoraState& state, const std::string& deviceID) {
    if (auto shown = state.shownDevice(deviceID)) return isProp(*shown);
    const auto& states = state.values().deviceStates;
    auto it = states.find(deviceID);
    return it != states.end() && it->second.metadata.propKind.has_value();
}

// New clips for the contents, laid out with the screen's other clips in equal slots over the movie.
bool addScreenContents(PivoraState& state, const std::string& deviceID, const std::optional<std::string>& screenID,
                       const std::vector<DeviceScreenContentType>& contents) {
    if (contents.empty() || isPropID(state, deviceID)) return false;
    const double total = state.totalDuration();
    if (!(total > 0) || !std::isfinite(total)) return false;
    const DeviceState before = state.currentDeviceState(deviceID);
    DeviceState after = before;
    auto units = after.screenContentUnits(screenID);
    for (const auto& content : contents) {
        DeviceScreenContentUnit unit;
        unit.deviceID = deviceID;
        unit.screenID = screenID;
        unit.content = content;
        units.push_back(std::move(unit));
    }
    const double slot = total / static_cast<double>(units.size());
    if (slot <= 1e-4) return false;
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = units[i].withDuration(slot);
        units[i].start = slot * static_cast<double>(i);
    }
    after.setScreenContentUnits(std::move(units), screenID);
    commitScreenStates(state, contents.size() == 1 ? "Add Screen Content" : "Add Screen Contents", {before}, {after});
    return true;
}

bool replaceScreenContent(PivoraState& state, const std::string& deviceID, const std::optional<std::string>& screenID,
                          const Uuid& unitID, const DeviceScreenContentType& content) {
    const DeviceState before = state.currentDeviceState(deviceID);
    DeviceState after = before;
    auto units = after.screenContentUnits(screenID);
    auto it = std::find_if(units.begin(), units.end(), [&](const auto& unit) { return unit.id == unitID; });
    if (it == units.end()) return false;
    it->content = content;
    // What belonged to the old media does not fit the new: its timing and framing start afresh.
    it->videoTiming.reset();
    it->videoPresentation.reset();
    it->desktopPresentation.reset();
    after.setScreenContentUnits(std::move(units), screenID);
    commitScreenStates(state, "Replace Screen Content", {before}, {after});
    return true;
}

std::vector<DeviceScreenContentType> contentsForFiles(const std::vector<std::string>& files, bool generateColors) {
    std::vector<DeviceScreenContentType> contents;
    contents.reserve(files.size());
    for (const auto& file : files) contents.push_back(screenContentForFile(file, generateColors));
    return contents;
}

void applyFiles(PivoraState& state, const std::vector<std::string>& files, const std::string& sourceTag,
                const StateDevice& device, const std::optional<std::string>& screenID) {
    if (files.empty() || isProp(device)) return;
    // Main screens take palette colours from pictures; additional screens do not.
    const auto contents = contentsForFiles(files, !screenID.has_value());
    logDebug("Import", sourceTag, files.size());
    if (contents.size() == 1) {
        if (auto current = currentContentUnitID(state, device.id(), screenID)) {
            replaceScreenContent(state, device.id(), screenID, *current, contents.front());
            return;
        }
    }
    addScreenContents(state, device.id(), screenID, contents);
}

}  // namespace

bool isProp(const StateDevice& device) { return device.metadata().propKind.has_value(); }

std::optional<Uuid> currentContentUnitID(const PivoraState& state, const std::string& deviceID,
                                         const std::optional<std::string>& screenID) {
    const double time = state.sceneTime();
    const auto units = state.currentDeviceState(deviceID).screenContentUnits(screenID);
    const DeviceScreenContentUnit* found = nullptr;
    for (const auto& unit : units)
        if (unit.start <= time && time <= unit.end() && (!found || unit.start >= found->start)) found = &unit;
    if (!found) return std::nullopt;
    return found->id;
}

bool applyScreenContent(PivoraState& state, const StateDevice& device, const std::optional<std::string>& screenID,
                        const DeviceScreenContentType& content, const std::string& importLocation) {
    if (isProp(device)) return false;
    logDebug("Import", importLocation);
    if (auto current = currentContentUnitID(state, device.id(), screenID))
        return replaceScreenContent(state, device.id(), screenID, *current, content);
    return addScreenContents(state, device.id(), screenID, {content});
}

void applyMediaFilesToDevice(PivoraState& state, const std::vector<std::string>& files, const std::string& sourceTag,
                             const StateDevice& device) {
    applyFiles(state, files, sourceTag, device, std::nullopt);
}

void applyMediaFilesToDeviceScreen(PivoraState& state, const std::vector<std::string>& files,
                                   const std::string& sourceTag, const StateDevice& device,
                                   const std::string& screenID) {
    applyFiles(state, files, sourceTag, device, screenID);
}

void clearMockupScreens(PivoraState& state) {
    const auto devices = state.values().shownDevices;
    if (devices.empty()) return;
    std::vector<DeviceState> before, after;
    for (const auto& device : devices) {
        DeviceState old = state.currentDeviceState(device->id());
        DeviceState cleared = old;
        cleared.screenContents = DeviceScreenContentType::placeholder();
        for (const auto& screenID : cleared.allScreenIDs()) cleared.setScreenContentUnits({}, screenID);
        before.push_back(std::move(old));
        after.push_back(std::move(cleared));
    }
    commitScreenStates(state, "Clear Mockup Screens", std::move(before), std::move(after));
}

}  // namespace pivora
