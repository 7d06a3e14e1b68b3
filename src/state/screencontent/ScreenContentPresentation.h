// Showing the document's screen clips on the shown devices: at a time (playing while the scene plays,
// else the exact frame), after clips changed, as candidate clips while a drag is in progress, and
// pointed at where their missing video files went. The scene installs the hooks that reach the
// devices' screens.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class PivoraState;
class StateDevice;
struct DeviceScreenContentUnit;

struct ScreenContentPresentationHooks {
    // Shows the devices' screens at a time; `playing` plays the videos, else each shows its exact frame.
    std::function<void(PivoraState&, const std::vector<std::shared_ptr<StateDevice>>&, double time, bool playing)>
        applyScreenContents;
    // Shows candidate clips on a shown device's screens while a drag is in progress (none ends it).
    std::function<void(PivoraState&, const std::string& deviceID,
                       const std::optional<std::vector<DeviceScreenContentUnit>>& units)>
        previewScreenContentUnits;

    static ScreenContentPresentationHooks& shared();
};

// The shown devices' screens at a time; nothing while an export renders (it drives them itself).
void applyScreenContents(PivoraState& state, double time);
// Every shown device's screen timelines reloaded from its stored clips, then shown at the scene time.
void reloadShownScreenContents(PivoraState& state);
// The device's screens show these clips instead of the stored ones while a drag is in progress; none
// shows the stored ones again. Nothing is stored, posted or registered for undo.
void previewScreenContentUnits(PivoraState& state, const std::optional<std::vector<DeviceScreenContentUnit>>& units,
                               const std::string& deviceID);
// Points the device's video clips whose files are gone at where `locate` finds them (a URL; none
// leaves the clip). Each missing file is asked for once. True when a clip changed; no undo.
bool locateMissingScreenVideos(PivoraState& state, const std::string& deviceID,
                               const std::function<std::optional<std::string>(const std::string& url)>& locate);

}  // namespace pivora
