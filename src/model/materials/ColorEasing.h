// ColorEasing names the curve that spaces a linear gradient's pre-blended colours, and
// ColorInterpolator expands a list of stop colours into that dense, eased list. Both are plain
// values; everything here is pure and may run on any thread.
#pragma once

#include "platform/foundation/Color.h"
#include "util/ColorValues.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pivora {

enum class ColorEasing { linear, easeInCubic, easeOutCubic, easeInOutCubic, easeInSine, easeOutSine, easeInOutSine };

inline constexpr std::array<ColorEasing, 7> allColorEasings{
    ColorEasing::linear,     ColorEasing::easeInCubic, ColorEasing::easeOutCubic, ColorEasing::easeInOutCubic,
    ColorEasing::easeInSine, ColorEasing::easeOutSine, ColorEasing::easeInOutSine};

// The display name, which is also the easing's identity in pickers ("Ease In Cubic").
std::string colorEasingDisplayName(ColorEasing easing);
// The coded key ("easeInCubic").
std::string colorEasingCodedKey(ColorEasing easing);

// A curve evaluated as curve(t, b, c, d): elapsed time, start value, change of value, duration.
using ColorEasingCurve = double (*)(double t, double b, double c, double d);
// The curve of an easing; callers pass b = 0, c = 1, d = 1 to ease a plain fraction.
ColorEasingCurve colorEasingCurve(ColorEasing easing);

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

// Coded form: an object with one member named by the coded key holding an empty object.
void encodeValue(Encoder& encoder, ColorEasing easing);
ColorEasing decodeValue(const Decoder& decoder, CodingTag<ColorEasing>);

struct ColorInterpolator {
    std::vector<Color> colors;
    ColorEasing ease = ColorEasing::linear;
    std::uint64_t steps = 0;

    // The mixer value is shared with the colour utilities; `mixed` computes its colour.
    using ColorMixer = pivora::ColorMixer;

    // Blends c1 towards c2 component by component. No colour-space conversion is done (callers that
    // need a defined space convert first); the result carries no profile.
    static Color mixed(const ColorMixer& mixer);

    // Each neighbouring pair becomes `steps` + 1 eased samples starting at the first stop; the
    // last stop closes the list. (n - 1) * (steps + 1) + 1 colours for n > 1 and steps > 0.
    std::vector<Color> interpolate() const;

    friend bool operator==(const ColorInterpolator&, const ColorInterpolator&) = default;
};

}  // namespace pivora
