// Writing the simulated desktop of a device screen, undoable with the screen's contents.
#include "state/DeviceState.h"
#include "state/PivoraState.h"

namespace pivora {

bool PivoraState::setDesktopScreenSettings(const std::string& deviceID, const std::optional<std::string>& screenID,
                                           const std::optional<DesktopScreenSettings>& settings,
                                           const std::string& actionName) {
    if (deviceID.empty()) return false;
    const DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    const std::string key = screenID.value_or(DeviceState::primaryScreenKey);
    if (settings) {
        // An explicit change always stops the screen from following imported media.
        DesktopScreenSettings explicitSettings = *settings;
        explicitSettings.followsImportedMedia = false;
        after.desktopScreens.insert_or_assign(key, explicitSettings);
    }
    else after.desktopScreens.erase(key);
    if (!desktopScreenSettingsDiffer(key, before, after)) return false;
    storeDeviceState(after);
    notify("rs.desktopScreenSettingsChanged", deviceID);
    registerScreenContentUndo(actionName, before, after);
    return true;
}

}  // namespace pivora
