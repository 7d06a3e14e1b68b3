// The text form of a time in seconds in the playhead time field: shown as a plain number with two
// decimals in the user's locale, read back from "1m 30s", "1:30", "0:01:30" or a plain number.
// Both types are plain values with no state beyond their fields, coded as keyed JSON objects.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class QLocale;

namespace pivora {

class Encoder;
class Decoder;

struct MultiStyleTimestampParseStrategy {
    int baseFractionDigits = 2;  // fraction digits of the reader of plain numbers

    // Seconds, or nullopt when no form matches. The forms, tried in order, must match the whole
    // text: minutes "m" (at most one whitespace) seconds "s"; minutes ":" seconds; hours ":" minutes
    // ":" seconds; a plain number in the current locale (no grouping). The colon and unit forms take
    // unsigned whole numbers and do not range-check them (1:99 is 159 seconds).
    std::optional<double> parse(std::string_view text) const;

    void encode(Encoder& encoder) const;
    static MultiStyleTimestampParseStrategy decode(const Decoder& decoder);

    friend bool operator==(const MultiStyleTimestampParseStrategy&, const MultiStyleTimestampParseStrategy&) = default;
};

struct MultiStyleTimestampFormatStyle {
    // The empty text for no value; otherwise the number with exactly two fraction digits in the
    // current locale, without grouping (90 shows as "90.00" in English).
    std::string format(std::optional<double> seconds) const;
    MultiStyleTimestampParseStrategy parseStrategy() const { return MultiStyleTimestampParseStrategy{2}; }
    // The style has no locale of its own: it follows the current one.
    MultiStyleTimestampFormatStyle locale(const QLocale&) const { return *this; }

    void encode(Encoder& encoder) const;
    static MultiStyleTimestampFormatStyle decode(const Decoder& decoder);

    friend bool operator==(const MultiStyleTimestampFormatStyle&, const MultiStyleTimestampFormatStyle&) = default;
};

}  // namespace pivora

template <>
struct std::hash<pivora::MultiStyleTimestampFormatStyle> {
    std::size_t operator()(const pivora::MultiStyleTimestampFormatStyle&) const { return 0; }
};
template <>
struct std::hash<pivora::MultiStyleTimestampParseStrategy> {
    std::size_t operator()(const pivora::MultiStyleTimestampParseStrategy& s) const {
        return std::hash<int>{}(s.baseFractionDigits);
    }
};
