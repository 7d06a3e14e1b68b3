#include "model/materials/ColorEasing.h"

#include "model/materials/MaterialCoding.h"

#include <cmath>
#include <numbers>

namespace pivora {

namespace {

struct EasingNames {
    const char* key;
    const char* display;
};

constexpr EasingNames kNames[] = {
    {"linear", "Linear"},
    {"easeInCubic", "Ease In Cubic"},
    {"easeOutCubic", "Ease Out Cubic"},
    {"easeInOutCubic", "Ease In Out Cubic"},
    {"easeInSine", "Ease In Sine"},
    {"easeOutSine", "Ease Out Sine"},
    {"easeInOutSine", "Ease In Out Sine"},
};

constexpr double kHalfPi = std::numbers::pi / 2;

double linearCurve(double t, double b, double c, double d) { return c * (t / d) + b; }
double easeInCubic(double t, double b, double c, double d) {
    double u = t / d;
    return c * u * u * u + b;
}
double easeOutCubic(double t, double b, double c, double d) {
    double u = t / d - 1;
    return c * (u * u * u + 1) + b;
}
double easeInOutCubic(double t, double b, double c, double d) {
    double v = t / (d * 0.5);
    if (v < 1) return c * 0.5 * v * v * v + b;
    v -= 2;
    return c * 0.5 * (v * v * v + 2) + b;
}
double easeInSine(double t, double b, double c, double d) { return c - c * std::cos(t / d * kHalfPi) + b; }
double easeOutSine(double t, double b, double c, double d) { return c * std::sin(t / d * kHalfPi) + b; }
double easeInOutSine(double t, double b, double c, double d) {
    return -0.5 * c * (std::cos(std::numbers::pi * t / d) - 1) + b;
}

constexpr ColorEasingCurve kCurves[] = {linearCurve, easeInCubic,  easeOutCubic, easeInOutCubic,
                                        easeInSine,  easeOutSine,  easeInOutSine};

}  // namespace

std::string colorEasingDisplayName(ColorEasing easing) { return kNames[static_cast<int>(easing)].display; }
std::string colorEasingCodedKey(ColorEasing easing) { return kNames[static_cast<int>(easing)].key; }
ColorEasingCurve colorEasingCurve(ColorEasing easing) { return kCurves[static_cast<int>(easing)]; }

void encodeValue(Encoder& encoder, ColorEasing easing) { coding::encodeUnitCase(encoder, colorEasingCodedKey(easing)); }

ColorEasing decodeValue(const Decoder& decoder, CodingTag<ColorEasing>) {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (auto& n : kNames) k.emplace_back(n.key);
        return k;
    }();
    return static_cast<ColorEasing>(coding::decodeUnitCase(decoder, keys));
}

Color ColorInterpolator::mixed(const ColorMixer& mixer) {
    // Colours are mixed in the components they hold; a grey stored as equal channels mixes the same
    // as its white value would, so there is nothing special to do for greys here.
    const double r = mixer.ratio;
    const Color& c1 = mixer.c1;
    const Color& c2 = mixer.c2;
    return Color::srgb(c2.red * r + c1.red * (1 - r), c2.green * r + c1.green * (1 - r),
                       c2.blue * r + c1.blue * (1 - r), c2.alpha * r + c1.alpha * (1 - r));
}

std::vector<Color> ColorInterpolator::interpolate() const {
    std::vector<Color> result;
    const std::size_t n = colors.size();
    if (steps != 0 && n > 1) result.reserve((n - 1) * (steps + 1) + 1);
    const ColorEasingCurve curve = colorEasingCurve(ease);
    for (std::size_t k = 0; k < n; ++k) {
        if (steps != 0 && k + 1 < n) {
            for (std::uint64_t i = 0; i <= steps; ++i) {
                const double t = static_cast<double>(i) / static_cast<double>(steps + 1);
                result.push_back(mixed(ColorMixer{colors[k], colors[k + 1], curve(t, 0, 1, 1)}));
            }
        } else {
            result.push_back(colors[k]);
        }
    }
    return result;
}

}  // namespace pivora
