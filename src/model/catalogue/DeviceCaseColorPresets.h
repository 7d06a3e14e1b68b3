// The fixed case colour lists that the built-in device metadata presets put into `colorPresets`.
// Each list is made once (thread-safe) on first read and shared for the rest of the process; every
// colour is opaque sRGB.
#pragma once

#include "platform/foundation/Color.h"

#include <vector>

namespace pivora {

const std::vector<Color>& iPhone12ProColors();     // 6 colours
const std::vector<Color>& macbookAir2018Colors();  // 3 colours (the first two are equal)
const std::vector<Color>& macbook16Colors();       // the last two of macbookAir2018Colors
const std::vector<Color>& iPhone11ProColors();     // 7 colours (the fifth and sixth are equal)
const std::vector<Color>& pixel4aColors();         // 2 colours

}  // namespace pivora
