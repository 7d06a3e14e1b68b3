// A complete set of transform values (position, rotation in degrees and, for devices, a uniform
// scale) as the short text that "Copy All" and "Paste All" move through the clipboard:
//
//   pivora-transform-v1
//   position,0,1.25,-3
//   rotation-degrees,0,90,0
//   scale,1
//
// The text goes on the clipboard twice, under the private type "com.pivora.transform-values" and as
// plain text, so other programs receive it as text. The reader is lenient: it also takes labelled
// lines in any order or six (or seven) bare numbers typed elsewhere. Main thread for the clipboard.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivora {

struct TransformValues {
    std::array<double, 3> position{0, 0, 0};
    std::array<double, 3> rotation{0, 0, 0};  // degrees
    std::optional<double> scale;

    static constexpr const char* pasteboardType = "com.pivora.transform-values";

    std::string pasteboardText() const;
    // "%.6f" with trailing zeros and a trailing point removed, "-0" written as "0".
    static std::string formatNumber(double value);
    // Every piece between separators (comma, semicolon, tab, space, line breaks) that reads whole as
    // a C-locale number, in order.
    static std::vector<double> numbers(std::string_view text);
    static std::optional<TransformValues> parse(std::string_view text);

    // Clears the clipboard and puts the text under the private type and as plain text.
    void writeToPasteboard() const;
    // The private type's text, else the plain text, parsed; nothing when neither reads.
    static std::optional<TransformValues> fromPasteboard();

    friend bool operator==(const TransformValues&, const TransformValues&) = default;
};

}  // namespace pivora
