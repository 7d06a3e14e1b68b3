#include "ScreenTestSupport.h"

#include "scene/devices/DeviceError.h"
#include "scene/devices/ScreenPlaceholders.h"

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::screentest;

namespace {

PlaceholderType kind(PlaceholderType::Kind k, std::optional<std::string> name = std::nullopt) { return {k, name}; }

// Share of pixels that differ between two equally sized pictures.
double difference(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return double(differing) / (a.width() * a.height());
}

}  // namespace

TEST(ScreenPlaceholders, PicturesHaveTheAskedSizeAndDifferPerType) {
    ensureApplication();
    const Size size{300, 600};
    const auto standard = renderDevicePlaceholderImage(false, false, size);
    const auto onboarding = renderDevicePlaceholderImage(true, false, size);
    const auto universal = renderDevicePlaceholderImage(false, true, size);
    const auto personal = renderPersonalPlaceholderImage(std::string("Alex"), size);
    for (const auto& image : {standard, onboarding, universal, personal}) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(300, 600));
        EXPECT_EQ(image->pixel(0, 0), qRgb(0, 0, 0));  // black edge to edge
    }
    EXPECT_GT(difference(*standard, *onboarding), 0.01);  // the lilac block replaces the flower
    EXPECT_GT(difference(*standard, *universal), 0.0);    // another subtitle
    EXPECT_GT(difference(*standard, *personal), 0.01);
    EXPECT_FALSE(renderDevicePlaceholderImage(false, false, {0, 0}));
    EXPECT_FALSE(renderPersonalPlaceholderImage(std::nullopt, {0, 0}));
}

TEST(ScreenPlaceholders, CardTexts) {
    EXPECT_EQ(devicePlaceholderSubtitle(false, {1179, 2556}), "1,179 × 2,556");
    EXPECT_EQ(devicePlaceholderSubtitle(true, {1179, 2556}), "Use any media size");
    EXPECT_EQ(personalPlaceholderWelcome(std::string("Alex")), "Welcome to Pivora, Alex.");
    EXPECT_EQ(personalPlaceholderWelcome(std::nullopt), "Welcome to Pivora.");
}

TEST(ScreenPlaceholders, UniversalScreensRenderAtTwiceTheSizeAndLayOutAtTheScreenSize) {
    ScreenFixture f;
    f.device->publishedMetadata.modify([](DeviceMetadata& m) {
        m.isUniversal = true;
        m.screenSize = Size{390, 844};
    });
    f.device->publishedScreenContents = DeviceScreenContentType::placeholder();
    f.device->showPlaceholder(PlaceholderType::standard(), false);
    ASSERT_TRUE(f.diffuseImage());
    EXPECT_EQ(f.diffuseImage()->width, 780);
    EXPECT_EQ(f.diffuseImage()->height, 1688);
    EXPECT_EQ(f.device->placeholderLayoutSize, (Size{390, 844}));

    // The personal card is rendered at the screen size itself.
    const auto personal = kind(PlaceholderType::Kind::onboardingCustomized, std::string("Alex"));
    f.device->publishedScreenContents = DeviceScreenContentType::placeholder(personal);
    f.device->showPlaceholder(personal, false);
    EXPECT_EQ(f.diffuseImage()->width, 390);
}

TEST(ScreenPlaceholders, ALatePictureIsDroppedWhenTheScreenMovedOn) {
    ScreenFixture f;
    f.device->setScreenContents(DeviceScreenContentType::placeholder(), false, false, true);
    const auto image = imageContents(makeImage(64, 128));
    f.device->setScreenContents(image, false, false, true);
    drainMainQueue();  // the placeholder task runs now, after the image
    EXPECT_EQ(f.device->screenContents(), image);
    ASSERT_TRUE(f.diffuseImage());
    EXPECT_EQ(f.diffuseImage()->width, 64);
    EXPECT_FALSE(f.device->placeholderLayoutSize);
}

TEST(ScreenPlaceholders, TimelineContentDecidesWhetherAPlaceholderMayShow) {
    ScreenFixture f;
    const auto standard = PlaceholderType::standard();
    EXPECT_TRUE(f.device->placeholderMayShow(standard));  // no units

    DeviceScreenContentUnit video, placeholder;
    video.deviceID = placeholder.deviceID = f.device->id();
    video.content = DeviceScreenContentType::video("file:///a.mp4");
    video.duration = 2;
    placeholder.content = DeviceScreenContentType::placeholder(standard);
    placeholder.start = 2;
    placeholder.duration = 2;
    f.editDeviceState([&](DeviceState& s) { s.setScreenContentUnits({video, placeholder}, std::nullopt); });
    EXPECT_FALSE(f.device->placeholderMayShow(standard));  // no active unit
    f.services->activeUnit = video.id;
    EXPECT_FALSE(f.device->placeholderMayShow(standard));
    f.services->activeUnit = placeholder.id;
    EXPECT_TRUE(f.device->placeholderMayShow(standard));
    EXPECT_FALSE(f.device->placeholderMayShow(kind(PlaceholderType::Kind::onboardingStep1)));

    // While the video is current a request changes nothing and reports nothing.
    f.services->activeUnit = video.id;
    const auto before = f.screen()->diffuse()->contents();
    EXPECT_NO_THROW(f.device->showPlaceholder(standard, false));
    EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), before));

    f.device->currentContentType = DeviceContentType::artboard;
    f.services->activeUnit = placeholder.id;
    EXPECT_FALSE(f.device->placeholderMayShow(standard));
}

TEST(ScreenPlaceholders, FailuresNameWhatIsMissing) {
    ScreenFixture f;
    f.device->publishedMetadata.modify([](DeviceMetadata& m) { m.screenSize.reset(); });
    try {
        f.device->showPlaceholder(PlaceholderType::standard(), false);
        FAIL() << "no failure";
    } catch (const DeviceError& error) {
        EXPECT_EQ(error.message(), "No size or no screen material");
    }
}
