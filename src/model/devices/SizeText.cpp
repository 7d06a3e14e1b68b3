#include "model/devices/SizeText.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace pivora {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One piece read the way the C library's decimal reader reads it, to its very end: an optional sign,
// digits with an optional fraction and exponent. Words such as "inf" or "nan" and hexadecimal forms
// are not sizes.
std::optional<double> wholeNumber(std::string_view piece) {
    if (piece.empty() || isBlank(piece.front())) return std::nullopt;
    bool negative = false;
    if (piece.front() == '+' || piece.front() == '-') {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty() || !(std::isdigit(static_cast<unsigned char>(piece.front())) || piece.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value,
                                              std::chars_format::general);
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return negative ? -value : value;
}

bool isUsable(const Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

}  // namespace

std::optional<Size> parseSizeText(std::string_view text) {
    // Unicode lower-casing, so that the separator reads in either case whatever else the text holds.
    const std::string lower =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
    std::vector<std::string_view> pieces;
    std::string_view rest = lower;
    while (!rest.empty()) {
        const size_t at = rest.find('x');
        const std::string_view piece = rest.substr(0, at);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    if (pieces.size() == 2) {
        if (const auto width = wholeNumber(pieces[0])) {
            if (const auto height = wholeNumber(pieces[1])) {
                const Size size{*width, *height};
                if (isUsable(size)) return size;
            }
        }
    }
    const Size fallback = sizeFromString(text);
    if (isUsable(fallback)) return fallback;
    return std::nullopt;
}

Size sizeFromString(std::string_view text) {
    double values[2] = {0, 0};
    int found = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && found < 2) {
        const bool sign = *p == '-' || *p == '+';
        const char* start = *p == '+' ? p + 1 : p;
        if (sign || std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') {
            double value = 0;
            const auto [next, error] = std::from_chars(start, end, value, std::chars_format::general);
            if (error == std::errc() && next != start) {
                values[found++] = value;
                p = next;
                continue;
            }
        }
        ++p;
    }
    return found == 2 ? Size{values[0], values[1]} : Size{0, 0};
}

}  // namespace pivora
