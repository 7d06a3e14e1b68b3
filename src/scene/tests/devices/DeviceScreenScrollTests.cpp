#include "ScreenTestSupport.h"

#include "model/screens/ScreenScrollGeometry.h"

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::screentest;

namespace {

// Records like RecordingServices and then lets the device's own scroll set-up run.
class ScrollingServices : public RecordingServices {
public:
    void setupScreenScroll(Device& device, int64_t generation, bool deferFollowUp, Size contentSize) override {
        RecordingServices::setupScreenScroll(device, generation, deferFollowUp, contentSize);
        DeviceScreenServices::setupScreenScroll(device, generation, deferFollowUp, contentSize);
    }
};

struct ScrollFixture : ScreenFixture {
    std::shared_ptr<ScrollingServices> scrolling = std::make_shared<ScrollingServices>();
    ScrollFixture() { device->screenServices = scrolling; }
    std::optional<double> maximum() const {
        const auto& maxes = state->values().deviceScreenScrollMaxes;
        auto it = maxes.find(device->id());
        return it == maxes.end() ? std::nullopt : std::optional<double>(it->second);
    }
    float diffuseOffsetY() const { return screen()->diffuse()->contentsTransform()[3][1]; }
    float diffuseScaleY() const { return screen()->diffuse()->contentsTransform()[1][1]; }
};

}  // namespace

TEST(ScreenScrollGeometry, FollowsOrientationAndProportions) {
    struct Case {
        const char* name;
        Orientation orientation;
        Size content, screen;
        std::optional<double> visible, maximum;
        bool canScroll;
    };
    const Case cases[] = {
        {"tall portrait picture", Orientation::portrait, {1000, 3000}, {400, 800}, 2.0 / 3, 1.0 / 3, true},
        {"same aspect as the screen", Orientation::portrait, {1170, 2532}, {390, 844}, 1.0, 0.0, false},
        {"shorter than the screen", Orientation::portrait, {1000, 1500}, {400, 800}, 800.0 / 600, 1 - 800.0 / 600, false},
        {"landscape picture", Orientation::portrait, {3000, 1000}, {400, 800}, 800.0 / (1000 * 400.0 / 3000),
         1 - 800.0 / (1000 * 400.0 / 3000), false},
        {"landscape document, tall picture", Orientation::landscape, {1000, 3000}, {400, 800}, std::nullopt,
         std::nullopt, true},
        {"landscape document, short picture", Orientation::landscape, {1000, 1500}, {400, 800}, std::nullopt,
         std::nullopt, false},
        {"empty picture", Orientation::portrait, {0, 3000}, {400, 800}, std::nullopt, std::nullopt, false},
        {"empty screen", Orientation::portrait, {1000, 3000}, {400, 0}, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto g = ScreenScrollGeometry::make(c.orientation, c.content, c.screen);
        ASSERT_EQ(g.visibleFraction.has_value(), c.visible.has_value()) << c.name;
        ASSERT_EQ(g.maximumScroll.has_value(), c.maximum.has_value()) << c.name;
        if (c.visible) {
            EXPECT_NEAR(*g.visibleFraction, *c.visible, 1e-9) << c.name;
        }
        if (c.maximum) {
            EXPECT_NEAR(*g.maximumScroll, *c.maximum, 1e-9) << c.name;
        }
        EXPECT_EQ(g.canScroll, c.canScroll) << c.name;
    }
}

TEST(DeviceScreenScroll, ApplyingAScrollMovesThePictureOnScrollingDevicesOnly) {
    ScrollFixture f;
    f.device->screenTransformer->scaleY = 0.5;
    // Through the services, as the document state's scroll evaluation reaches the device.
    f.device->services()->applyScreenScroll(*f.device, 0.25);
    EXPECT_EQ(f.device->desktopScreenScroll, 0.25);
    EXPECT_EQ(f.device->screenTransformer->offsetY, 0.25);
    EXPECT_FLOAT_EQ(f.diffuseOffsetY(), 0.25f);
    EXPECT_FLOAT_EQ(f.diffuseScaleY(), 0.5f);
    EXPECT_EQ(f.scrolling->count("updateDesktopScreen"), 1u);

    f.device->publishedMetadata.modify([](DeviceMetadata& m) { m.supportsScreenScroll = false; });
    f.device->applyScreenScroll(0.4);
    EXPECT_EQ(f.device->desktopScreenScroll, 0.4);  // the desktop still reads it
    EXPECT_EQ(f.device->screenTransformer->offsetY, 0.25);
    EXPECT_FLOAT_EQ(f.diffuseOffsetY(), 0.25f);
    EXPECT_EQ(f.scrolling->count("updateDesktopScreen"), 2u);
}

TEST(DeviceScreenScroll, DirectSwitchToATallStillStoresItsRangeAndStartsAtTheTop) {
    ScrollFixture f;
    ASSERT_EQ(f.device->metadata().screenSize, (Size{1125, 2436}));
    f.state->setBaseScreenScroll(0.4, 0.6, f.device->id());
    f.hub->posted.clear();

    f.device->setupScreenForNewContent(std::nullopt, true, false, {1125, 4872});
    EXPECT_EQ(f.maximum(), 0.6);  // the deferred set-up has not run yet
    drainMainQueue();
    ASSERT_TRUE(f.maximum());
    EXPECT_NEAR(*f.maximum(), 0.5, 1e-12);
    EXPECT_EQ(f.state->baseScreenScroll(f.device->id()), 0.0);
    EXPECT_EQ(f.device->screenTransformer->scaleY, 0.5);
    EXPECT_FLOAT_EQ(f.diffuseScaleY(), 0.5f);
    EXPECT_EQ(f.hub->count("rs.deviceScreenMaterialTransformChanged"), 1u);

    // The picture then scrolls by the document's value.
    f.device->updateScroll(0);
    EXPECT_EQ(f.device->screenTransformer->offsetY, 0.0);
    f.device->applyScreenScroll(0.5);
    EXPECT_FLOAT_EQ(f.diffuseOffsetY(), 0.5f);
}

TEST(DeviceScreenScroll, PictureThatCannotScrollResetsTheScroll) {
    ScrollFixture f;
    f.state->setBaseScreenScroll(0.4, 0.6, f.device->id());
    f.device->setupScreenForNewContent(std::nullopt, true, false, {1125, 2436});
    drainMainQueue();
    EXPECT_FALSE(f.state->baseScreenScroll(f.device->id()));
    EXPECT_EQ(f.maximum(), 0.0);

    // Shorter than the screen: the negative range is stored as none.
    f.device->setupScreenForNewContent(std::nullopt, false, false, {1125, 1200});
    EXPECT_EQ(f.maximum(), 0.0);
}

TEST(DeviceScreenScroll, TimelineInstallOnlyRefreshesTheMaximum) {
    ScrollFixture f;
    f.state->setBaseScreenScroll(0.3, 0.6, f.device->id());
    f.device->setupScreenForNewContent(std::nullopt, false, false, {1125, 4872});
    EXPECT_NEAR(*f.maximum(), 0.5, 1e-12);  // at once, without a later turn
    EXPECT_EQ(f.state->baseScreenScroll(f.device->id()), 0.3);
    EXPECT_EQ(f.device->screenTransformer->scaleY, 0.5);
}

TEST(DeviceScreenScroll, LandscapeDocumentHasNoVerticalRange) {
    ScrollFixture f;
    // Called directly: with one device, autorotation would turn the document back to portrait.
    f.state->mutableValues().orientation = Orientation::landscape;
    const int64_t generation = f.device->screenSetupGeneration;
    f.device->setupScreenScroll(generation, true, {1125, 4872});
    drainMainQueue();
    ASSERT_EQ(f.state->values().orientation, Orientation::landscape);
    EXPECT_EQ(f.maximum(), 1.0);
    EXPECT_EQ(f.state->baseScreenScroll(f.device->id()), 0.0);
    EXPECT_FALSE(f.device->screenTransformer->scaleY);

    f.device->setupScreenScroll(generation, false, {1125, 4872});
    EXPECT_EQ(f.maximum(), 0.0);
    EXPECT_EQ(f.state->baseScreenScroll(f.device->id()), 0.0);
}

TEST(DeviceScreenScroll, OvertakenOrRotatedSetUpsLeaveTheScrollAlone) {
    ScrollFixture f;
    f.state->setBaseScreenScroll(0.4, 0.6, f.device->id());
    f.device->setupScreenForNewContent(std::nullopt, true, false, {1125, 4872});
    f.device->setupScreenForNewContent(std::nullopt, true, false, {1125, 9744});
    drainMainQueue();
    // Only the newer set-up's range counts.
    EXPECT_NEAR(*f.maximum(), 0.75, 1e-12);
    EXPECT_EQ(f.device->screenTransformer->scaleY, 0.25);

    f.hub->posted.clear();
    f.device->setupScreenForNewContent(std::nullopt, false, false, {4000, 1000});
    EXPECT_NEAR(*f.maximum(), 0.75, 1e-12);
    EXPECT_FALSE(f.device->screenTransformer->scaleY);  // reset by the set-up, not set by the scroll
    EXPECT_EQ(f.hub->count("rs.deviceScreenMaterialTransformChanged"), 0u);
}

TEST(DeviceScreenScroll, NoDocumentMeansNoScrollSetUp) {
    ScreenFixture f("phone", false);
    auto services = std::make_shared<ScrollingServices>();
    f.device->screenServices = services;
    f.device->setupScreenForNewContent(std::nullopt, false, false, {1125, 4872});
    drainMainQueue();
    EXPECT_FALSE(f.device->screenTransformer->scaleY);
}
