// Browser-window settings: resolved page sizes, presets, the coded form, and the capture target and
// status that decide what a running website capture may still do.
#include "model/screens/BrowserCapture.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "platform/foundation/Codable.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace pivora {
namespace {

TEST(BrowserDeviceSettings, PageSidesAreClampedAndNonFiniteSidesFallBack) {
    struct Case {
        double width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {10, 808, 64, 808},          {20000, 808, 16384, 808}, {INFINITY, 808, 1440, 808},
        {1440, NAN, 1440, 808},      {1440, -5, 1440, 64},     {64, 16384, 64, 16384},
        {-INFINITY, INFINITY, 1440, 808},
    };
    for (const auto& c : cases) {
        BrowserDeviceSettings s;
        s.width = c.width;
        s.height = c.height;
        EXPECT_EQ(s.resolvedWidth(), c.expectedWidth) << c.width;
        EXPECT_EQ(s.resolvedHeight(), c.expectedHeight) << c.height;
    }
}

TEST(BrowserDeviceSettings, MeasuredSizeIsUsedUnclampedOnlyWhileAutoSizing) {
    BrowserDeviceSettings s;
    s.width = 10;
    EXPECT_EQ(s.resolvedCaptureSize(Size{3000, 20000}), (Size{3000, 20000}));
    EXPECT_EQ(s.resolvedCaptureSize(Size{3000, 0}), (Size{64, 808}));
    EXPECT_EQ(s.resolvedCaptureSize(Size{NAN, 500}), (Size{64, 808}));
    EXPECT_EQ(s.resolvedCaptureSize(std::nullopt), (Size{64, 808}));
    s.autoSize = false;
    EXPECT_EQ(s.resolvedCaptureSize(Size{3000, 20000}), (Size{64, 808}));
}

TEST(BrowserDeviceSettings, PresetsSetTheManualSizeOnly) {
    BrowserDeviceSettings s;
    s.address = "pivora.test";
    s.appearance = DesktopAppearance::dark;
    s.buttonDepth = 0.4;
    EXPECT_EQ(applying(s, BrowserCapturePreset::desktop), s);  // auto size on: unchanged
    s.autoSize = false;
    const auto desktop = applying(s, BrowserCapturePreset::desktop);
    EXPECT_EQ(desktop.width, 1440);
    EXPECT_EQ(desktop.height, 900);
    EXPECT_EQ(desktop.address, "pivora.test");
    EXPECT_EQ(desktop.appearance, DesktopAppearance::dark);
    EXPECT_EQ(desktop.buttonDepth, 0.4);
    EXPECT_FALSE(desktop.autoSize);
    EXPECT_EQ(applying(s, BrowserCapturePreset::mobile).width, 390);
    EXPECT_EQ(applying(s, BrowserCapturePreset::mobile).height, 844);
    EXPECT_EQ(applying(s, BrowserCapturePreset::current), s);
    EXPECT_EQ(browserCapturePresetFromRawValue("Current size"), BrowserCapturePreset::current);
    EXPECT_EQ(rawValue(BrowserCapturePreset::mobile), "Mobile");
    EXPECT_FALSE(browserCapturePresetFromRawValue("desktop"));
}

TEST(BrowserDeviceSettings, CodedFormFillsDefaultsAndRejectsWrongTypes) {
    EXPECT_EQ(decodeJSON<BrowserDeviceSettings>("{}"), BrowserDeviceSettings{});
    const auto onlyWidth = decodeJSON<BrowserDeviceSettings>(R"({"width": 100})");
    EXPECT_EQ(onlyWidth.width, 100);
    EXPECT_EQ(onlyWidth.height, 808);
    EXPECT_EQ(decodeJSON<BrowserDeviceSettings>(R"({"address": ""})").address, "");
    EXPECT_EQ(decodeJSON<BrowserDeviceSettings>(R"({"width": 5})").width, 5);  // stored unclamped
    EXPECT_THROW(decodeJSON<BrowserDeviceSettings>(R"({"autoSize": "yes"})"), DecodingError);
    BrowserDeviceSettings s;
    s.autoSize = false;
    s.width = 390;
    s.appearance = DesktopAppearance::light;
    s.glyphDepth = 0.25;
    EXPECT_EQ(fromJSON<BrowserDeviceSettings>(toJSON(s)), s);
    EXPECT_FALSE(toJSON(BrowserDeviceSettings{}).contains("appearance"));
}

TEST(BrowserCaptureStatus, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(BrowserCaptureStatus::loading(0.5), BrowserCaptureStatus::loading(0.5));
    EXPECT_NE(BrowserCaptureStatus::loading(0.5), BrowserCaptureStatus::loading(0.6));
    EXPECT_NE(BrowserCaptureStatus::loading(0.5), BrowserCaptureStatus::snapshotting());
    EXPECT_EQ(BrowserCaptureStatus::failed("a"), BrowserCaptureStatus::failed("a"));
    EXPECT_NE(BrowserCaptureStatus::failed("a"), BrowserCaptureStatus::failed("b"));
    EXPECT_NE(BrowserCaptureStatus::idle(), BrowserCaptureStatus::failed(""));
}

DeviceScreenContentUnit unitShowing(const DeviceScreenContentType& content) {
    DeviceScreenContentUnit unit;
    unit.deviceID = "d";
    unit.content = content;
    unit.duration = 3;
    return unit;
}

TEST(BrowserCaptureTarget, MatchesOnlyWhileClipTimeSizingAndContentStayTheSame) {
    const auto picture = DeviceScreenContentType::image(
        DeviceScreenContentType::ImageContent::make(std::make_shared<const QImage>(2, 2, QImage::Format_ARGB32)));
    const auto video = DeviceScreenContentType::video("file:///clip.mp4");
    BrowserDeviceSettings settings;
    settings.autoSize = false;
    const auto unit = unitShowing(picture);

    const auto withUnit = BrowserCaptureTarget::make(&unit, video, settings, 2);
    EXPECT_TRUE(withUnit.matches(&unit, video, settings, 2));
    EXPECT_FALSE(withUnit.matches(nullptr, picture, settings, 2));
    auto otherUnit = unitShowing(picture);
    EXPECT_FALSE(withUnit.matches(&otherUnit, video, settings, 2));  // another clip, same content
    EXPECT_FALSE(withUnit.matches(&unit, video, settings, 2.0001));
    auto replaced = unit;
    replaced.content = video;
    EXPECT_FALSE(withUnit.matches(&replaced, video, settings, 2));
    auto wider = settings;
    wider.width = 1441;
    EXPECT_FALSE(withUnit.matches(&unit, video, wider, 2));
    auto clampedSame = settings;
    clampedSame.width = INFINITY;  // resolves to 1440 like the stored 1440
    EXPECT_TRUE(withUnit.matches(&unit, video, clampedSame, 2));
    auto automatic = settings;
    automatic.autoSize = true;
    EXPECT_FALSE(withUnit.matches(&unit, video, automatic, 2));

    // Started without a clip: a clip appearing at that time ends the match, even with the same content.
    const auto bare = BrowserCaptureTarget::make(nullptr, picture, settings, 0);
    EXPECT_TRUE(bare.matches(nullptr, picture, settings, 0));
    const auto appeared = unitShowing(picture);
    EXPECT_FALSE(bare.matches(&appeared, picture, settings, 0));
    EXPECT_FALSE(bare.matches(nullptr, video, settings, 0));
}

TEST(BrowserCaptureTarget, RecaptureOnlyForAManualSizeChangeOfACapturedWebsite) {
    const auto captured = DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(
        std::make_shared<const QImage>(2, 2, QImage::Format_ARGB32), std::nullopt, true, false, Size{2, 2},
        "https://pivora.test/"));
    const auto plain = DeviceScreenContentType::image(
        DeviceScreenContentType::ImageContent::make(std::make_shared<const QImage>(2, 2, QImage::Format_ARGB32)));
    const auto video = DeviceScreenContentType::video("file:///clip.mp4");
    BrowserDeviceSettings previous;
    previous.autoSize = false;
    auto wider = previous;
    wider.width = 2000;
    EXPECT_EQ(recaptureURL(wider, previous, &captured), "https://pivora.test/");
    EXPECT_FALSE(recaptureURL(wider, previous, &plain));
    EXPECT_FALSE(recaptureURL(wider, previous, &video));
    EXPECT_FALSE(recaptureURL(wider, previous, nullptr));
    EXPECT_FALSE(recaptureURL(previous, previous, &captured));
    auto sameResolved = previous;
    sameResolved.width = 20000;
    auto alsoMax = previous;
    alsoMax.width = 16384;
    EXPECT_FALSE(recaptureURL(sameResolved, alsoMax, &captured));
    auto automatic = wider;
    automatic.autoSize = true;
    EXPECT_FALSE(recaptureURL(automatic, previous, &captured));
}

}  // namespace
}  // namespace pivora
