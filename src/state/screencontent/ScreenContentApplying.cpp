// Showing the document's screen clips on the shown devices: at a time, as candidate clips while a drag
// is in progress, and pointed at where their missing video files went. The scene installs the hooks
// that reach the devices' screens.
#include "model/screens/DeviceScreenContentPresentationMode.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "state/PivoraState.h"
#include "state/services/StateHooks.h"

#include <map>

namespace pivora {

void PivoraState::applyScreenContents(const std::vector<std::shared_ptr<StateDevice>>& devices, double time,
                                      DeviceScreenContentPresentationMode mode) {
    auto& hooks = StateHooks::shared();
    if (hooks.applyScreenContents) hooks.applyScreenContents(*this, devices, time, mode);
}

void PivoraState::previewScreenContentUnits(const std::optional<std::vector<DeviceScreenContentUnit>>& units,
                                            const std::string& deviceID) {
    if (!shownDevice(deviceID)) return;
    auto& hooks = StateHooks::shared();
    if (hooks.previewScreenContentUnits) hooks.previewScreenContentUnits(*this, deviceID, units);
}

bool PivoraState::locateMissingScreenVideos(const std::string& deviceID,
                                            const std::function<std::optional<std::string>(const std::string&)>& locate) {
    // Clips that share a file share its answer: the user is not asked twice for one file.
    std::map<std::string, std::optional<std::string>> answers;
    return relinkScreenVideos(deviceID, [&](const std::string& url) {
        auto [it, fresh] = answers.try_emplace(url);
        if (fresh) it->second = locate(url);
        return it->second;
    });
}

}  // namespace pivora
