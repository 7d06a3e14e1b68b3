#include "ui/editors/TransformValues.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace pivora {

namespace {

// strtod in the C locale, whatever locale the application runs in.
std::optional<double> readWholeNumber(const std::string& piece) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (piece.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(piece.c_str(), &end, cLocale);
    if (end != piece.c_str() + piece.size()) return std::nullopt;
    return value;
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Splits UTF-8 text into lines at every newline character; "\r\n" gives an extra empty line.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result(1);
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t c = byte;
        size_t length = 1;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            c = 0x85;
            length = 2;
        } else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            c = static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029;
            length = 3;
        }
        if (isLineBreak(c)) result.emplace_back();
        else result.back().append(text.substr(i, length));
        i += length;
    }
    return result;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string TransformValues::formatNumber(double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text(buffer);
    // snprintf follows LC_NUMERIC; the text always uses ".".
    for (char& c : text)
        if (c == ',') c = '.';
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

std::string TransformValues::pasteboardText() const {
    auto triple = [](const std::array<double, 3>& v) {
        return formatNumber(v[0]) + "," + formatNumber(v[1]) + "," + formatNumber(v[2]);
    };
    std::string text = "pivora-transform-v1\nposition," + triple(position) + "\nrotation-degrees," + triple(rotation);
    if (scale) text += "\nscale," + formatNumber(*scale);
    return text;
}

std::vector<double> TransformValues::numbers(std::string_view text) {
    std::vector<double> result;
    std::string piece;
    auto flush = [&] {
        // Pieces are trimmed of white space (only separators split them).
        size_t a = 0, b = piece.size();
        while (a < b && std::isspace(static_cast<unsigned char>(piece[a]))) ++a;
        while (b > a && std::isspace(static_cast<unsigned char>(piece[b - 1]))) --b;
        if (auto value = readWholeNumber(piece.substr(a, b - a))) result.push_back(*value);
        piece.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ';' || c == '\t' || c == ' ' || c == '\n' || c == '\r') flush();
        else piece.push_back(c);
    }
    flush();
    return result;
}

std::optional<TransformValues> TransformValues::parse(std::string_view text) {
    std::optional<std::array<double, 3>> position, rotation;
    std::optional<double> scale;
    for (const std::string& line : lines(text)) {
        const std::string lower = lowered(line);
        const auto values = numbers(line);
        if (lower.find("pos") != std::string::npos && values.size() >= 3)
            position = std::array<double, 3>{values[0], values[1], values[2]};
        else if (lower.find("rot") != std::string::npos && values.size() >= 3)
            rotation = std::array<double, 3>{values[0], values[1], values[2]};
        else if (lower.find("scale") != std::string::npos && !values.empty())
            scale = values[0];
    }
    if (position && rotation) return TransformValues{*position, *rotation, scale};
    const auto all = numbers(text);
    if (all.size() < 6) return std::nullopt;
    TransformValues result;
    result.position = position.value_or(std::array<double, 3>{all[0], all[1], all[2]});
    result.rotation = rotation.value_or(std::array<double, 3>{all[3], all[4], all[5]});
    result.scale = scale ? scale : (all.size() >= 7 ? std::optional<double>(all[6]) : std::nullopt);
    return result;
}

void TransformValues::writeToPasteboard() const {
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->clear();
    const QByteArray text = QByteArray::fromStdString(pasteboardText());
    auto* data = new QMimeData;
    data->setData(pasteboardType, text);
    data->setText(QString::fromUtf8(text));
    clipboard->setMimeData(data);
}

std::optional<TransformValues> TransformValues::fromPasteboard() {
    auto* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data) return std::nullopt;
    if (data->hasFormat(pasteboardType)) return parse(data->data(pasteboardType).toStdString());
    if (data->hasText()) return parse(data->text().toStdString());
    return std::nullopt;
}

}  // namespace pivora
