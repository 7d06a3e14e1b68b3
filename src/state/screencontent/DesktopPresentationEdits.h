// How a screen clip sits inside the simulated desktop of its screen (its desktop presentation):
// scrolled across the desktop or in a content window, stored on the clip and undoable. A clip
// without one shows its video presentation, else a window at scale 1 without offset.
#pragma once

#include "model/screens/ScreenVideoPresentation.h"

#include <optional>

namespace pivora {

class PivoraState;
struct DeviceScreenContentUnit;

// What the clip shows on a desktop: its desktop presentation, else its video presentation, else a
// window at scale 1 without offset; clamped.
ScreenVideoPresentation effectiveDesktopPresentation(const DeviceScreenContentUnit& clip);

// Stores the clamped presentation for the stored clip with the clip's id, as one undo step "Change
// Screen Presentation"; nothing when the clip is gone or the presentation is what it shows already.
// A desktop that follows imported media is switched on for a window and off for scrolling in the
// same step. Returns whether anything changed.
bool setScreenPresentation(PivoraState& state, ScreenVideoPresentation::Mode mode, double scale, double offsetX,
                           double offsetY, const DeviceScreenContentUnit& clip);

// Writes the stored clip's desktop presentation (absent clears it), without undo.
void applyClipDesktopPresentation(PivoraState& state, const std::optional<ScreenVideoPresentation>& presentation,
                                  const DeviceScreenContentUnit& clip);

}  // namespace pivora
