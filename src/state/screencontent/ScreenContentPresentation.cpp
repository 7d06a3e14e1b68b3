#include "state/screencontent/ScreenContentPresentation.h"

#include "model/screens/DeviceScreenContentUnit.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"

#include <map>

namespace pivora {

ScreenContentPresentationHooks& ScreenContentPresentationHooks::shared() {
    static ScreenContentPresentationHooks hooks;
    return hooks;
}

void applyScreenContents(PivoraState& state, double time) {
    auto& hooks = ScreenContentPresentationHooks::shared();
    if (!hooks.applyScreenContents || state.animationState() == PivoraState::AnimationStates::rendering) return;
    const bool playing = state.values().animSubState.sceneShouldPlay &&
                         state.animationState() == PivoraState::AnimationStates::playback;
    hooks.applyScreenContents(state, state.values().shownDevices, time, playing);
}

void reloadShownScreenContents(PivoraState& state) {
    for (const auto& device : state.values().shownDevices) state.reloadScreenContentTimelines(device->id());
    applyScreenContents(state, state.sceneTime());
}

void previewScreenContentUnits(PivoraState& state, const std::optional<std::vector<DeviceScreenContentUnit>>& units,
                               const std::string& deviceID) {
    if (!state.shownDevice(deviceID)) return;
    auto& hooks = ScreenContentPresentationHooks::shared();
    if (hooks.previewScreenContentUnits) hooks.previewScreenContentUnits(state, deviceID, units);
}

bool locateMissingScreenVideos(PivoraState& state, const std::string& deviceID,
                               const std::function<std::optional<std::string>(const std::string&)>& locate) {
    // Clips that share a file share its answer: the user is not asked twice for one file.
    std::map<std::string, std::optional<std::string>> answers;
    return state.relinkScreenVideos(deviceID, [&](const std::string& url) {
        auto [it, fresh] = answers.try_emplace(url);
        if (fresh) it->second = locate(url);
        return it->second;
    });
}

}  // namespace pivora
