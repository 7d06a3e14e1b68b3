// Helpers shared by the screen-clip operations of the document state.
#pragma once

#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "model/screens/ScreenVideoEditSnapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace pivora {

// Every clip of every screen of a device state, primary screen first, each screen in stored order.
std::vector<DeviceScreenContentUnit> allScreensClips(const DeviceState& state);
// The desktop-screen key of a screen: its id, or "primary".
std::string desktopScreenKey(const std::optional<std::string>& screenID);
// Whether a clip ends within 1e-4 s of the movie's end.
bool endsAtMovieEnd(const DeviceScreenContentUnit& unit, double totalDuration);
// A retimed clip's duration made equal to its timing's output length (a duration that is not a
// positive number becomes one tick), and an absent movie-end flag filled in.
DeviceScreenContentUnit normalizedScreenContentUnit(DeviceScreenContentUnit unit, double totalDuration);
// A floor or box prop, by its stored state or by the shown device.
bool isScenePropDevice(const PivoraState& state, const std::string& deviceID);

// A screen-video timing edit as one undo step: snapshot before, the edit (false: nothing happened),
// snapshot after, and an undo step that swaps back to the first under the action name.
template <class Edit>
bool snapshotEdit(PivoraState& state, const std::string& actionName, Edit&& edit) {
    const auto before = state.makeScreenVideoEditSnapshot();
    if (!edit()) return false;
    const auto after = state.makeScreenVideoEditSnapshot();
    state.registerUndo(actionName, [before, after, actionName](PivoraState& s) {
        s.restoreScreenVideoEditSnapshot(before, after, actionName);
    });
    return true;
}

}  // namespace pivora
