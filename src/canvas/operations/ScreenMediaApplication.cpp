#include "canvas/operations/ScreenMediaApplication.h"

#include "scene/devices/ScreenContentEditing.h"
#include "scene/devices/ScreenMediaFiles.h"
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

bool isPropID(const PivoraState& state, const std::string& deviceID) {
    if (auto shown = state.shownDevice(deviceID)) return isProp(*shown);
    const auto& states = state.values().deviceStates;
    auto it = states.find(deviceID);
    return it != states.end() && it->second.metadata.propKind.has_value();
}

// New clips are spread with the screen's other clips in equal slots over the movie.
bool addScreenContents(PivoraState& state, const std::string& deviceID, const std::optional<std::string>& screenID,
                       const std::vector<DeviceScreenContentType>& contents) {
    if (isPropID(state, deviceID)) return false;
    return state.addScreenContents(contents, deviceID, screenID, state.sceneTime(), true);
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
    // An additional display takes the files through its own editing interface, which stores its
    // clips and shows them at once.
    if (screenID)
        for (const auto& screen : device.additionalScreens())
            if (auto editing = std::dynamic_pointer_cast<ScreenContentEditing>(screen);
                editing && screen->screenID() == *screenID) {
                logDebug("Import", sourceTag, files.size());
                if (files.size() == 1)
                    if (auto current = currentContentUnitID(state, device.id(), screenID)) {
                        editing->replaceContentWithFile(*current, files.front(), sourceTag);
                        return;
                    }
                editing->setMediaFiles(files, state.sceneTime(), true, false, false, sourceTag);
                return;
            }
    // Main screens take palette colours from pictures; additional screens do not.
    const auto contents = contentsForFiles(files, !screenID.has_value());
    logDebug("Import", sourceTag, files.size());
    if (contents.size() == 1) {
        if (auto current = currentContentUnitID(state, device.id(), screenID)) {
            state.replaceScreenContent(device.id(), screenID, *current, contents.front());
            return;
        }
        // A first clip on a device's main screen goes through the device, which offers to lengthen
        // the movie to a longer video.
        if (!screenID)
            if (auto editing = std::dynamic_pointer_cast<ScreenContentEditing>(state.shownDevice(device.id()))) {
                editing->setContent(contents.front(), state.sceneTime(), true, sourceTag);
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
        return state.replaceScreenContent(device.id(), screenID, *current, content);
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

}  // namespace pivora
