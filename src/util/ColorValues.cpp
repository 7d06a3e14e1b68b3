#include "util/ColorValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <lcms2.h>

#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"

namespace pivora {

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

ProfileHandle openProfile(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    return ProfileHandle(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// Converts one colour with lcms2 in floating point, so that extended components are not clipped by
// 8- or 16-bit tables.
bool convertToSRGB(const Color& color, Color& out) {
    ProfileHandle source = openProfile(color.iccProfile);
    if (!source) return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    cmsUInt32Number inputFormat = 0;
    if (space == cmsSigRgbData) {
        inputFormat = TYPE_RGB_DBL;
    } else if (space == cmsSigGrayData) {
        inputFormat = TYPE_GRAY_DBL;
    } else {
        return false;
    }
    ProfileHandle srgb(cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform = cmsCreateTransform(source.get(), inputFormat, srgb.get(), TYPE_RGB_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    if (!transform) return false;
    double input[3] = {color.red, color.green, color.blue};
    double output[3] = {0, 0, 0};
    cmsDoTransform(transform, input, output, 1);
    cmsDeleteTransform(transform);
    out = Color{output[0], output[1], output[2], color.alpha, {}, color.extendedRange};
    return true;
}

std::size_t hashDouble(double value) {
    if (value == 0) value = 0;  // negative zero hashes as positive zero, as it compares equal
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return std::hash<std::uint64_t>{}(bits);
}

void combineHash(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

Color colorFromHexString(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 3 && text.size() != 6) return Color::srgb(0, 0, 0, 1);
    std::string digits;
    for (char c : text) {
        if (hexDigitValue(c) < 0) return Color::srgb(0, 0, 0, 1);
        digits.push_back(c);
        if (text.size() == 3) digits.push_back(c);
    }
    std::uint32_t v = 0;
    for (char c : digits) v = (v << 4) | static_cast<std::uint32_t>(hexDigitValue(c));
    return Color::srgb(((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1);
}

std::string hexString(const Color& color) {
    Color srgb = color;
    if (!color.isSRGB()) {
        Color converted;
        if (convertToSRGB(color, converted)) srgb = converted;
    }
    auto byte = [](double component) {
        const double scaled = std::round(component * 255);  // halves away from zero
        if (!(scaled > 0)) return 0;                         // also not-a-number
        return static_cast<int>(std::min(scaled, 255.0));
    };
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", byte(srgb.red), byte(srgb.green), byte(srgb.blue));
    return buffer;
}

Color colorFromHexStringLenient(std::string_view text) {
    // Strip by Unicode letters and digits, and count the length in UTF-16 units, as the text
    // fields and documents that hand these strings over do.
    QString stripped = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype begin = 0;
    qsizetype end = stripped.size();
    auto isLetterOrDigit = [&](qsizetype i) {
        const QChar c = stripped.at(i);
        if (c.isHighSurrogate() && i + 1 < stripped.size())
            return QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, stripped.at(i + 1)));
        if (c.isLowSurrogate() && i > 0 && stripped.at(i - 1).isHighSurrogate())
            return QChar::isLetterOrNumber(QChar::surrogateToUcs4(stripped.at(i - 1), c));
        return c.isLetterOrNumber();
    };
    while (begin < end && !isLetterOrDigit(begin)) ++begin;
    while (end > begin && !isLetterOrDigit(end - 1)) --end;
    stripped = stripped.mid(begin, end - begin);

    std::uint64_t v = 0;
    qsizetype i = 0;
    if (stripped.size() >= 3 && stripped.at(0) == u'0' && (stripped.at(1) == u'x' || stripped.at(1) == u'X') &&
        stripped.at(2).unicode() < 128 && hexDigitValue(static_cast<char>(stripped.at(2).unicode())) >= 0) {
        i = 2;
    }
    for (; i < stripped.size(); ++i) {
        const char16_t c = stripped.at(i).unicode();
        const int digit = c < 128 ? hexDigitValue(static_cast<char>(c)) : -1;
        if (digit < 0) break;
        // An overflowing number reads as the largest value, as a scanner saturates.
        if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            v = std::numeric_limits<std::uint64_t>::max();
        } else {
            v = (v << 4) | static_cast<std::uint64_t>(digit);
        }
    }

    std::uint64_t r = 1, g = 1, b = 0, a = 1;
    switch (stripped.size()) {
    case 3:
        r = (v >> 8) * 17, g = ((v >> 4) & 0xF) * 17, b = (v & 0xF) * 17, a = 255;
        break;
    case 6:
        r = v >> 16, g = (v >> 8) & 0xFF, b = v & 0xFF, a = 255;
        break;
    case 8:
        a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        break;
    default:
        break;
    }
    return Color::srgb(static_cast<double>(r) / 255, static_cast<double>(g) / 255, static_cast<double>(b) / 255,
                       static_cast<double>(a) / 255);
}

const Color& lavenderAccent() {
    static const Color color = colorFromHexStringLenient("D0ACF2");
    return color;
}
const Color& greenAccent() {
    static const Color color = colorFromHexStringLenient("74AB59");
    return color;
}
const Color& skyBlueAccent() {
    static const Color color = colorFromHexStringLenient("92CAFF");
    return color;
}
const Color& orangeAccent() {
    static const Color color = colorFromHexStringLenient("E36735");
    return color;
}
const Color& redOrangeAccent() {
    static const Color color = colorFromHexStringLenient("E26931");
    return color;
}

Color colorConvertedToSRGB(const Color& color) {
    if (color.isSRGB()) return color;
    Color converted;
    if (!convertToSRGB(color, converted))
        throw Error("The colour's ICC profile cannot be converted to sRGB. Choose the colour again.");
    return converted;
}

IccProfileKind iccProfileKind(const std::string& iccProfile) {
    ProfileHandle profile = openProfile(iccProfile);
    if (!profile) return IccProfileKind::unreadable;
    switch (cmsGetColorSpace(profile.get())) {
    case cmsSigRgbData:
        return IccProfileKind::rgb;
    case cmsSigGrayData:
        return IccProfileKind::gray;
    default:
        return IccProfileKind::other;
    }
}

const std::string& displayP3IccProfile() {
    static const std::string bytes = [] {
        const cmsCIExyY d65{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
        // The sRGB transfer curve: a linear toe, then a 2.4 power.
        const double params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        ProfileHandle profile(cmsCreateRGBProfile(&d65, &primaries, curves));
        cmsFreeToneCurve(curve);
        std::string result;
        if (!profile) return result;
        cmsMLU* description = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(description, "en", "US", "Display P3");
        cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
        cmsMLUfree(description);
        cmsUInt32Number size = 0;
        if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size < 128) return result;
        result.resize(size);
        if (!cmsSaveProfileToMem(profile.get(), result.data(), &size)) return std::string();
        // The header carries the moment the profile was made; a fixed date keeps the bytes equal
        // from run to run, so stored colours compare equal to new ones.
        const std::array<std::uint16_t, 6> date{2017, 1, 1, 0, 0, 0};
        for (std::size_t i = 0; i < date.size(); ++i) {
            result[24 + 2 * i] = static_cast<char>(date[i] >> 8);
            result[25 + 2 * i] = static_cast<char>(date[i] & 0xFF);
        }
        return result;
    }();
    return bytes;
}

Color displayP3Color(double red, double green, double blue, double alpha) {
    return Color{red, green, blue, alpha, displayP3IccProfile(), false};
}

void encodeValue(Encoder& encoder, const Color& color) {
    static const char* const kNotRGB = "Color cannot be represented as RGB";
    Color chosen = color;
    bool writeProfile = false;
    if (!color.isSRGB()) {
        switch (iccProfileKind(color.iccProfile)) {
        case IccProfileKind::rgb:
            writeProfile = true;
            break;
        case IccProfileKind::gray:
            if (!convertToSRGB(color, chosen)) throw encoder.invalidValueError(kNotRGB);
            break;
        case IccProfileKind::other:
        case IccProfileKind::unreadable:
            throw encoder.invalidValueError(kNotRGB);
        }
    }
    KeyedEncoder container = encoder.keyed();
    container.encode("red", chosen.red);
    container.encode("green", chosen.green);
    container.encode("blue", chosen.blue);
    container.encode("alpha", chosen.alpha);
    container.encode("extended", color.extendedRange);
    if (writeProfile)
        container.encode("profile", std::vector<std::uint8_t>(chosen.iccProfile.begin(), chosen.iccProfile.end()));
}

Color decodeValue(const Decoder& decoder, CodingTag<Color>) {
    const KeyedDecoder container = decoder.keyed();
    const double red = container.decode<double>("red");
    const double green = container.decode<double>("green");
    const double blue = container.decode<double>("blue");
    const double alpha = container.decodeOr<double>("alpha", 1.0);
    const std::optional<std::vector<std::uint8_t>> profileBytes =
        container.decodeIfPresent<std::vector<std::uint8_t>>("profile");
    const std::optional<bool> extended = container.decodeIfPresent<bool>("extended");

    for (double component : {red, green, blue, alpha}) {
        if (!std::isfinite(component)) throw container.dataCorruptedError("red", "Color requires finite components");
    }
    if (!profileBytes && !extended) return Color::srgb(red, green, blue, alpha);

    std::string profile;
    if (profileBytes) {
        std::string bytes(profileBytes->begin(), profileBytes->end());
        const IccProfileKind kind = iccProfileKind(bytes);
        if (kind != IccProfileKind::unreadable) {
            if (kind != IccProfileKind::rgb)
                throw container.dataCorruptedError("profile", "Color requires an RGB profile");
            profile = std::move(bytes);
        }
    }
    return Color{red, green, blue, alpha, std::move(profile), extended.value_or(false)};
}

std::size_t colorHash(const Color& color) {
    std::size_t seed = 0;
    for (double component : {color.red, color.green, color.blue, color.alpha}) combineHash(seed, hashDouble(component));
    combineHash(seed, std::hash<std::string>{}(color.iccProfile));
    combineHash(seed, color.extendedRange ? 1 : 0);
    return seed;
}

std::size_t colorMixerHash(const ColorMixer& mixer) {
    std::size_t seed = 0;
    combineHash(seed, colorHash(mixer.c1));
    combineHash(seed, colorHash(mixer.c2));
    combineHash(seed, hashDouble(mixer.ratio));
    return seed;
}

}  // namespace pivora
