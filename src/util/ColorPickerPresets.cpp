#include "util/ColorPickerPresets.h"

#include "util/ColorValues.h"

namespace pivora {

const ColorPickerPresetsCategory& ColorPickerPresetsCategory::grays() {
    static const ColorPickerPresetsCategory category = [] {
        ColorPickerPresetsCategory c{"grays", "Grays", {}};
        for (int k = 0; k < 8; ++k) c.colors.push_back(Color::white(k / 8.0, 1));
        return c;
    }();
    return category;
}

const ColorPickerPresets& ColorPickerPresets::defaultPresets() {
    static const ColorPickerPresets presets{{}, {ColorPickerPresetsCategory::grays()}};
    return presets;
}

std::optional<std::string> ColorPickerPresets::displayName(const Color& color) const {
    const auto it = colorNamesByHex.find(hexString(color));
    if (it == colorNamesByHex.end()) return std::nullopt;
    return it->second;
}

}  // namespace pivora
