#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <QByteArray>
#include <lcms2.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Codable.h"
#include "util/ColorPickerPresets.h"
#include "util/ColorValues.h"

using namespace pivora;
using nlohmann::json;

namespace {

std::string grayProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

void expectComponents(const Color& c, double r, double g, double b, double a) {
    EXPECT_DOUBLE_EQ(c.red, r);
    EXPECT_DOUBLE_EQ(c.green, g);
    EXPECT_DOUBLE_EQ(c.blue, b);
    EXPECT_DOUBLE_EQ(c.alpha, a);
}

}  // namespace

TEST(ColorHex, StrictReaderAcceptsThreeOrSixDigitsAndOtherwiseGivesBlack) {
    struct Case {
        const char* text;
        int r, g, b;
    } cases[] = {
        {"#FFF", 255, 255, 255}, {"fff", 255, 255, 255}, {"#0A0B0C", 10, 11, 12}, {"a1b2c3", 0xA1, 0xB2, 0xC3},
        {"#FFFFFFFF", 0, 0, 0},  {"##FFF", 0, 0, 0},     {"", 0, 0, 0},          {"#", 0, 0, 0},
        {"#GG0000", 0, 0, 0},    {"12345", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Color color = colorFromHexString(c.text);
        expectComponents(color, c.r / 255.0, c.g / 255.0, c.b / 255.0, 1);
        EXPECT_TRUE(color.isSRGB());
    }
}

TEST(ColorHex, WriterRoundsHalfAwayFromZeroAndDropsAlpha) {
    struct Case {
        Color color;
        const char* hex;
    } cases[] = {
        {Color::srgb(1, 0.5, 0), "#FF8000"},          // 127.5 rounds up to 128
        {Color::srgb(0.5 / 255, 1.5 / 255, 2.49 / 255, 0.2), "#010202"},
        {Color::srgb(1, 1, 1, 0), "#FFFFFF"},
        {Color::srgb(-0.3, 1.7, std::nan(""), 1), "#00FF00"},  // out-of-range components are limited
    };
    for (const Case& c : cases) EXPECT_EQ(hexString(c.color), c.hex);
    EXPECT_EQ(hexString(colorFromHexString("#a1b2c3")), "#A1B2C3");
}

TEST(ColorHex, WriterConvertsOtherSpacesToSRGBFirst) {
    // Display P3 white is sRGB white; P3 pure green lies outside sRGB and is limited there.
    EXPECT_EQ(hexString(displayP3Color(1, 1, 1)), "#FFFFFF");
    EXPECT_EQ(hexString(displayP3Color(0, 1, 0)), "#00FF00");
    const Color p3Mid = displayP3Color(0.5, 0.2, 0.8);
    const Color converted = colorConvertedToSRGB(p3Mid);
    EXPECT_GT(converted.blue, 0.8);  // P3 reaches further into blue-violet than sRGB
    EXPECT_EQ(hexString(p3Mid), hexString(converted));

    // A grey colour keeps a neutral level after conversion: 0.5 in a 2.2-gamma grey space is
    // linear 0.2176, which sRGB encodes as about 0.5029.
    const Color gray{0.5, 0, 0, 1, grayProfile(), false};
    const Color graySRGB = colorConvertedToSRGB(gray);
    EXPECT_NEAR(graySRGB.red, 0.5029, 2e-3);
    EXPECT_NEAR(graySRGB.green, graySRGB.red, 1e-3);
    EXPECT_NEAR(graySRGB.blue, graySRGB.red, 1e-3);
    EXPECT_EQ(hexString(gray), "#808080");
}

TEST(ColorHex, LenientReaderPicksTheFormByLength) {
    struct Case {
        const char* text;
        double r, g, b, a;  // on the 0...255 scale
    } cases[] = {
        {"#80FF0000", 255, 0, 0, 128},      // alpha first
        {"  #abc  ", 0xAA, 0xBB, 0xCC, 255},
        {"12345", 1, 1, 0, 1},              // no such form: nearly invisible
        {"GG0000", 0, 0, 0, 255},           // nothing readable reads as 0
        {"12G456", 0, 0, 0x12, 255},        // reading stops at the first non-digit
        {"0x00FF", 0, 0, 255, 255},         // a 0x prefix is skipped but counted in the length
        {"(E36735)", 0xE3, 0x67, 0x35, 255},
        {"", 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectComponents(colorFromHexStringLenient(c.text), c.r / 255, c.g / 255, c.b / 255, c.a / 255);
    }
}

TEST(ColorHex, NamedAccentsAreTheirBytesOver255) {
    struct Case {
        const Color& color;
        int r, g, b;
    } cases[] = {
        {lavenderAccent(), 0xD0, 0xAC, 0xF2}, {greenAccent(), 0x74, 0xAB, 0x59}, {skyBlueAccent(), 0x92, 0xCA, 0xFF},
        {orangeAccent(), 0xE3, 0x67, 0x35},   {redOrangeAccent(), 0xE2, 0x69, 0x31},
    };
    for (const Case& c : cases) {
        expectComponents(c.color, c.r / 255.0, c.g / 255.0, c.b / 255.0, 1);
        EXPECT_TRUE(c.color.isSRGB());
    }
    EXPECT_EQ(&lavenderAccent(), &lavenderAccent());
}

Color decodeColor(const json& record, CodingPath path = {}) {
    return Coding<Color>::decode(Decoder(record, std::move(path)));
}

TEST(CodedColor, ReadsPlainRecordsAsSRGB) {
    EXPECT_EQ(decodeColor(json::parse(R"({"red":0.1,"green":0.2,"blue":0.3})")), Color::srgb(0.1, 0.2, 0.3, 1));
    EXPECT_EQ(decodeColor(json::parse(R"({"red":0.1,"green":0.2,"blue":0.3,"alpha":0.5,"profile":null})")),
              Color::srgb(0.1, 0.2, 0.3, 0.5));
    EXPECT_DOUBLE_EQ(decodeColor(json::parse(R"({"red":0,"green":0,"blue":0,"alpha":null})")).alpha, 1);

    const Color extended = decodeColor(json::parse(R"({"red":1.2,"green":-0.1,"blue":0,"extended":true})"));
    EXPECT_TRUE(extended.isSRGB());
    EXPECT_TRUE(extended.extendedRange);
    EXPECT_DOUBLE_EQ(extended.red, 1.2);
}

TEST(CodedColor, ReadingRejectsNonFiniteComponentsAndNonRGBProfiles) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        json record;
        CodingPath path;
        const char* description;
    } cases[] = {
        {{{"red", inf}, {"green", 0}, {"blue", 0}}, {"fill", "red"}, "Color requires finite components"},
        {{{"red", 0}, {"green", 0}, {"blue", 0}, {"alpha", std::nan("")}}, {"fill", "red"},
         "Color requires finite components"},
        {{{"red", 0.5}, {"green", 0.5}, {"blue", 0.5}, {"profile", base64(grayProfile())}}, {"fill", "profile"},
         "Color requires an RGB profile"},
    };
    for (const Case& c : cases) {
        try {
            decodeColor(c.record, {"fill"});
            ADD_FAILURE() << "accepted " << c.record.dump();
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_EQ(error.codingPath(), c.path);
            EXPECT_EQ(error.debugDescription(), c.description);
        }
    }
    try {
        decodeColor(json::parse(R"({"red":0,"green":0})"));
        ADD_FAILURE() << "a missing component was accepted";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
        EXPECT_EQ(error.key(), "blue");
    }
    EXPECT_THROW(decodeColor(json::parse(R"({"red":"0","green":0,"blue":0})")), DecodingError);
}

TEST(CodedColor, UnreadableProfileBytesFallBackToSRGB) {
    json record = {{"red", 0.25}, {"green", 0.5}, {"blue", 1}, {"profile", base64("not a profile")}};
    EXPECT_EQ(decodeColor(record), Color::srgb(0.25, 0.5, 1, 1));
}

TEST(CodedColor, WritesSRGBWithoutProfileAndOtherRGBSpacesWithTheirProfile) {
    EXPECT_EQ(toJSON(Color::srgb(0.25, 0.5, 0.75, 0.5)),
              json::parse(R"({"red":0.25,"green":0.5,"blue":0.75,"alpha":0.5,"extended":false})"));

    const Color p3 = displayP3Color(0.9, 0.1, 0.2, 1);
    const json written = toJSON(p3);
    EXPECT_DOUBLE_EQ(written["red"].get<double>(), 0.9);
    EXPECT_DOUBLE_EQ(written["green"].get<double>(), 0.1);
    EXPECT_EQ(written["extended"], false);
    EXPECT_EQ(written["profile"], base64(displayP3IccProfile()));
    EXPECT_EQ(fromJSON<Color>(written), p3);
    EXPECT_EQ(iccProfileKind(displayP3IccProfile()), IccProfileKind::rgb);

    Color extendedP3 = displayP3Color(1.1, -0.05, 0.2, 1);
    extendedP3.extendedRange = true;
    EXPECT_EQ(fromJSON<Color>(toJSON(extendedP3)), extendedP3);

    // A grey colour is written as its sRGB equivalent.
    const json fromGray = toJSON(Color{0.5, 0, 0, 1, grayProfile(), false});
    EXPECT_FALSE(fromGray.contains("profile"));
    EXPECT_NEAR(fromGray["red"].get<double>(), 0.5029, 2e-3);
    EXPECT_NEAR(fromGray["blue"].get<double>(), fromGray["red"].get<double>(), 1e-3);

    try {
        json root;
        Encoder encoder(root, nlohmann::json::json_pointer(), {"background"});
        encoder.encode(Color{0.1, 0.2, 0.3, 1, "garbage", false});
        ADD_FAILURE() << "a colour without an RGB form was written";
    } catch (const EncodingError& error) {
        EXPECT_EQ(error.debugDescription(), "Color cannot be represented as RGB");
        EXPECT_EQ(error.codingPath(), CodingPath{"background"});
    }
}

TEST(ColorMixerValue, ComparesAndHashesByValueWithSignedZeroRatiosAlike) {
    const ColorMixer a{Color::srgb(1, 0, 0), Color::srgb(0, 0, 1), 0.0};
    const ColorMixer b{Color::srgb(1, 0, 0), Color::srgb(0, 0, 1), -0.0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ColorMixer>{}(a), std::hash<ColorMixer>{}(b));
    EXPECT_NE(a, (ColorMixer{Color::srgb(1, 0, 0), Color::srgb(0, 1, 1), 0.0}));
    EXPECT_NE(a, (ColorMixer{Color::srgb(1, 0, 0), Color::srgb(0, 0, 1), 0.5}));
    // Swapping the ends is a different mix.
    EXPECT_NE(std::hash<ColorMixer>{}(a), std::hash<ColorMixer>{}(ColorMixer{a.c2, a.c1, 0.0}));
}

TEST(ColorPickerPresetsValue, DefaultIsOneRampOfEightGreysStartingAtBlack) {
    const ColorPickerPresets& presets = ColorPickerPresets::defaultPresets();
    ASSERT_EQ(presets.categories.size(), 1u);
    EXPECT_TRUE(presets.colorNamesByHex.empty());
    const ColorPickerPresetsCategory& grays = presets.categories[0];
    EXPECT_EQ(grays.id, "grays");
    EXPECT_EQ(grays.name, "Grays");
    ASSERT_EQ(grays.colors.size(), 8u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(grays.colors[k], Color::srgb(k * 0.125, k * 0.125, k * 0.125, 1));
    EXPECT_EQ(grays, ColorPickerPresetsCategory::grays());
}

TEST(ColorPickerPresetsValue, EqualityFollowsCategoriesAndNames) {
    ColorPickerPresets changed = ColorPickerPresets::defaultPresets();
    EXPECT_EQ(changed, ColorPickerPresets::defaultPresets());
    changed.categories[0].colors.push_back(Color::srgb(1, 1, 1));
    EXPECT_NE(changed, ColorPickerPresets::defaultPresets());
    ColorPickerPresets renamed = ColorPickerPresets::defaultPresets();
    renamed.categories[0].name = "Greys";
    EXPECT_NE(renamed, ColorPickerPresets::defaultPresets());
    EXPECT_EQ(ColorPickerPresets{}.categories.size(), 0u);
}

TEST(ColorPickerPresetsValue, DisplayNameLooksUpTheSRGBHexText) {
    EXPECT_FALSE(ColorPickerPresets::defaultPresets().displayName(Color::srgb(0, 0, 0)));
    ColorPickerPresets named;
    named.colorNamesByHex["#E36735"] = "Sunset";
    named.colorNamesByHex["#FFFFFF"] = "Snow";
    EXPECT_EQ(named.displayName(orangeAccent()), "Sunset");
    EXPECT_EQ(named.displayName(displayP3Color(1, 1, 1)), "Snow");
    EXPECT_FALSE(named.displayName(greenAccent()));
}
