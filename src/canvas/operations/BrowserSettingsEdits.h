// Changes of a browser-window device's settings: a live preview while a value is dragged (nothing
// stored), the undoable store of the settings, and the change a user makes, which also captures the
// shown website again when its manual page size changed. One undo step ("Change Browser") restores
// the old settings and the screen content a recapture replaced. Main thread only.
#pragma once

#include "model/screens/BrowserDeviceSettings.h"

#include <memory>
#include <optional>
#include <string>

namespace pivora {

class PivoraState;
struct DeviceScreenContentUnit;

inline constexpr const char* changeBrowserActionName = "Change Browser";

// Shows settings on the shown device's chrome without storing them; a change of the page size ends
// any running capture and lays the screen out again.
void previewBrowserSettings(PivoraState& state, const BrowserDeviceSettings& settings, const std::string& deviceID);

// Stores settings (none removes them) as one undo step; `restoring` is a clip whose content the step
// puts back on the screen (the content a recapture is about to replace). Nothing happens for a device
// without a document entry, or when nothing would change.
void setBrowserSettings(PivoraState& state, const std::optional<BrowserDeviceSettings>& settings,
                        const std::string& deviceID, const std::optional<DeviceScreenContentUnit>& restoring);

// The user's change: ends a preview, stores the settings and, with `recapture`, captures the website
// shown at the playhead again at the new manual size.
void applyBrowserSettings(PivoraState& state, const BrowserDeviceSettings& settings, const std::string& deviceID,
                          bool recapture);

}  // namespace pivora
