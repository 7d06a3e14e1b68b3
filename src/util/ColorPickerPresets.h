// The ready-made colours a colour well offers: named categories of colours and an optional table of
// display names keyed by hex text. Screens pass a presets value down to their colour wells; the
// document keeps its background presets and builds device presets by adding a category to
// `ColorPickerPresets::defaultPresets()`. Plain values, compared by value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Color.h"

namespace pivora {

struct ColorPickerPresetsCategory {
    std::string id;    // unique within one presets value
    std::string name;  // the category's heading
    std::vector<Color> colors;

    // "grays": eight sRGB greys with white levels 0, 0.125, ... 0.875 (white itself is not included).
    static const ColorPickerPresetsCategory& grays();

    friend bool operator==(const ColorPickerPresetsCategory&, const ColorPickerPresetsCategory&) = default;
};

struct ColorPickerPresets {
    std::map<std::string, std::string> colorNamesByHex;  // keys as `hexString` writes them: "#RRGGBB"
    std::vector<ColorPickerPresetsCategory> categories;

    // No names and the one category `ColorPickerPresetsCategory::grays()`; made once, shared.
    static const ColorPickerPresets& defaultPresets();

    // The stored display name of a colour: the colour's sRGB hex text looked up in colorNamesByHex.
    std::optional<std::string> displayName(const Color& color) const;

    friend bool operator==(const ColorPickerPresets&, const ColorPickerPresets&) = default;
};

}  // namespace pivora
