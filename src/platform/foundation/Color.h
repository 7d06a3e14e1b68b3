// An RGBA colour value with the colour space its components were taken in. sRGB is the default
// space; any other RGB space is carried as its ICC profile bytes, and `extendedRange` marks a space
// whose components may leave 0...1. This is the one colour type of the code base; hex text and the
// coded JSON form live in util/ColorValues.h.
#pragma once

#include <string>

namespace pivora {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    std::string iccProfile;  // empty: sRGB
    bool extendedRange = false;

    static Color srgb(double r, double g, double b, double a = 1) { return Color{r, g, b, a, {}, false}; }
    static Color white(double level, double a = 1) { return srgb(level, level, level, a); }
    bool isSRGB() const { return iccProfile.empty(); }

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace pivora
