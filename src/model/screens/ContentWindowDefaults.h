// The user-wide presentation of still images on computer and monitor screens: either the picture
// fills the screen ("Scroll"), or it is drawn inside a window whose scale and offset the user sets
// ("As Window"). Kept in the standard user defaults under the "ContentWindowRenderer." keys; every
// value is clamped when read and when written (scale 0.1...3, offsets −1...1; not finite: the
// default).
#pragma once

#include "model/screens/ScreenVideoPresentation.h"

namespace pivora {

struct ContentWindowDefaults {
    static constexpr const char* enabledKey = "ContentWindowRenderer.isEnabled";
    static constexpr const char* scaleKey = "ContentWindowRenderer.contentScale";
    static constexpr const char* offsetXKey = "ContentWindowRenderer.contentOffsetX";
    static constexpr const char* offsetYKey = "ContentWindowRenderer.contentOffsetY";

    static bool isEnabled();
    static void setEnabled(bool enabled);
    static ContentWindowPlacement placement();
    // Writes the three values together, each clamped.
    static void storePlacement(const ContentWindowPlacement& placement);
};

}  // namespace pivora
