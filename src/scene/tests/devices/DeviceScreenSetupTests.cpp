#include "ScreenTestSupport.h"

#include "platform/media/VideoPlayer.h"
#include "scene/devices/DeviceArtboard.h"

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::screentest;

TEST(DeviceScreenSetup, StillOnAScrollingDeviceDefersOneBaseScrollResetPerLatestSetUp) {
    ScreenFixture f;
    f.device->screenTransformer->scaleX = 0.5;
    f.state->setBaseScreenScroll(0.4, 0.6, f.device->id());
    f.hub->posted.clear();

    f.device->setupScreenForNewContent(std::nullopt, true, false, {1125, 5000});
    const int64_t first = f.device->screenSetupGeneration;
    EXPECT_FALSE(f.device->screenTransformer->scaleX);  // the transformer was reset
    EXPECT_EQ(f.services->calls,
              (std::vector<std::string>{"setupScreenScroll " + std::to_string(first) + " deferred", "updateDesktopScreen"}));
    f.device->setupScreenForNewContent(std::nullopt, true, false, {1125, 6000});
    EXPECT_EQ(f.device->screenSetupGeneration, first + 1);

    drainMainQueue();
    // Only the newer set-up's reset reached the document.
    EXPECT_EQ(f.hub->count("rs.sceneAppearanceChanged"), 1u);
    EXPECT_FALSE(f.state->baseScreenScroll(f.device->id()));
    EXPECT_EQ(f.state->values().deviceScreenScrollMaxes.count(f.device->id()), 0u);
}

TEST(DeviceScreenSetup, VideoOnANonScrollingPhoneGetsAFittedLayoutWithoutScroll) {
    ScreenFixture f;
    f.device->publishedMetadata.modify([](DeviceMetadata& m) { m.supportsScreenScroll = false; });
    f.device->currentContentType = DeviceContentType::video;
    f.device->setupScreenForNewContent(std::nullopt, true, false, {1125, 4000});
    ASSERT_TRUE(f.device->screenTransformer->videoLayout);
    const auto& layout = *f.device->screenTransformer->videoLayout;
    EXPECT_TRUE(layout.fitsVideo);
    EXPECT_FALSE(layout.fillsImage);
    EXPECT_EQ(layout.pixelSize, (Size{1125, 2436}));
    EXPECT_EQ(layout.quarterTurns, 0);
    EXPECT_EQ(f.device->legacyVideoQuarterTurns, 0);
    EXPECT_EQ(f.state->values().deviceScreenScrollMaxes.at(f.device->id()), 0);
    EXPECT_EQ(f.screen()->diffuse()->wrapS(), WrapMode::ClampToBorder);
    EXPECT_EQ(f.screen()->diffuse()->wrapT(), WrapMode::ClampToBorder);
    EXPECT_EQ(f.hub->count("rs.deviceScreenMaterialTransformChanged"), 1u);
    EXPECT_TRUE(f.device->desktopScreenIsVideo);

    f.device->screenTransformer->samplingRect = Rect(0, 0, 1, 0.5);
    f.device->setupScreenForNewContent(std::nullopt, true, false, {1125, 4000});
    EXPECT_EQ(f.screen()->diffuse()->wrapS(), WrapMode::Clamp);
}

TEST(DeviceScreenSetup, ScrollingVideoStoresItsScrollRange) {
    ScreenFixture f;
    f.device->publishedMetadata.modify([](DeviceMetadata& m) { m.screenSize = Size{9, 19.5}; });
    f.device->videoPresentation = ScreenVideoPresentation::clamped(ScreenVideoPresentation::Mode::scroll, 1, 0, 0);
    f.device->currentContentType = DeviceContentType::video;
    f.device->setupScreenForNewContent(std::nullopt, true, false, {9, 39});
    EXPECT_NEAR(f.state->values().deviceScreenScrollMaxes.at(f.device->id()), 0.5, 1e-12);
    EXPECT_EQ(f.device->screenTransformer->offsetY, 0);
    EXPECT_EQ(f.device->poseContentSize, (Size{9, 39}));
    EXPECT_EQ(f.device->desktopScreenContentSize, (Size{9, 39}));
}

TEST(DeviceScreenSetup, UniversalDevicesResetAndStopBeforeAutorotation) {
    ScreenFixture f;
    f.device->publishedMetadata.modify([](DeviceMetadata& m) {
        m.isUniversal = true;
        m.supportsScreenScroll = false;
    });
    f.device->screenTransformer->rotationDegrees = 90;
    f.device->setupScreenForNewContent(std::optional<double>(90), true, false, {2000, 1000});
    EXPECT_FALSE(f.device->screenTransformer->rotationDegrees);
    EXPECT_EQ(f.device->preferredScreenRotation, 90);
    EXPECT_EQ(f.services->calls, (std::vector<std::string>{"updateDesktopScreen"}));
}

TEST(DeviceScreenSetup, ExplicitlyPosedDevicesTakeTheLayoutPath) {
    ScreenFixture f;
    f.editDeviceState([](DeviceState& s) { s.usesExplicitPoses = true; });
    f.device->timelineInstalledContent = Device::TimelineInstalledContent{{1, 1}, false, std::nullopt};
    f.device->setupScreenForNewContent(std::nullopt, false, false, {1125, 5000});
    EXPECT_FALSE(f.device->timelineInstalledContent);
    ASSERT_TRUE(f.device->screenTransformer->explicitLayout);
    EXPECT_FALSE(f.device->screenTransformer->explicitLayout->fitsVideo);
    EXPECT_EQ(f.hub->count("rs.deviceScreenMaterialTransformChanged"), 1u);
    EXPECT_EQ(f.services->count("setupScreenScroll 1 deferred") + f.services->count("setupScreenScroll 1"), 0u);
}

TEST(DeviceScreenSetup, WithoutAHubSizesAndTransformerStillUpdate) {
    ScreenFixture f("phone", false);
    f.device->currentContentType = DeviceContentType::video;
    f.device->setupScreenForNewContent(std::nullopt, false, false, {100, 300});
    EXPECT_EQ(f.device->poseContentSize, (Size{100, 300}));
    EXPECT_TRUE(f.device->screenTransformer->videoLayout);
    EXPECT_EQ(f.screen()->diffuse()->wrapS(), WrapMode::ClampToBorder);
}

TEST(DeviceScreenLayoutOperation, WithoutPoseContentSizeOnlyTheGenerationRises) {
    ScreenFixture f;
    const int64_t generation = f.device->screenSetupGeneration;
    const glm::mat4 marker(3.0f);
    f.screen()->diffuse()->setContentsTransform(marker);
    f.device->layoutScreenContent();
    EXPECT_EQ(f.device->screenSetupGeneration, generation + 1);
    EXPECT_EQ(f.screen()->diffuse()->contentsTransform(), marker);
    EXPECT_TRUE(f.services->calls.empty());
}

TEST(DeviceScreenLayoutOperation, LeavingExplicitPosesRestoresTheEarlierScrollMaximum) {
    for (const std::optional<double> earlier : {std::optional<double>(0.25), std::optional<double>()}) {
        SCOPED_TRACE(earlier ? "with a maximum" : "without one");
        ScreenFixture f;
        auto& maxes = f.state->mutableValues().deviceScreenScrollMaxes;
        if (earlier) maxes[f.device->id()] = *earlier;
        f.device->poseContentSize = Size{1125, 5000};
        f.editDeviceState([](DeviceState& s) { s.usesExplicitPoses = true; });
        f.device->layoutScreenContent();
        EXPECT_GT(maxes.at(f.device->id()), 0.4);  // the explicit layout's own range
        f.editDeviceState([](DeviceState& s) { s.usesExplicitPoses = false; });
        f.device->layoutScreenContent();
        EXPECT_FALSE(f.device->screenTransformer->explicitLayout);
        if (earlier) EXPECT_EQ(maxes.at(f.device->id()), *earlier);
        else EXPECT_EQ(maxes.count(f.device->id()), 0u);
    }
}

TEST(DeviceScreenLayoutOperation, BrowserStillFillsTheScreenWithClampedWrapping) {
    ScreenFixture f;
    f.services->browser = true;
    f.device->poseContentSize = Size{1440, 900};
    f.screen()->diffuse()->setWrapS(WrapMode::Repeat);
    f.device->layoutScreenContent();
    ASSERT_TRUE(f.device->screenTransformer->explicitLayout);
    EXPECT_TRUE(f.device->screenTransformer->explicitLayout->fillsImage);
    EXPECT_EQ(f.screen()->diffuse()->wrapS(), WrapMode::Clamp);
}

TEST(DeviceScreenLayoutOperation, StillOnAnOrdinaryDeviceKeepsTheVideoLayout) {
    ScreenFixture f;
    DeviceScreenLayout kept;
    kept.contentSize = Size{7, 7};
    f.device->screenTransformer->videoLayout = kept;
    f.device->poseContentSize = Size{1125, 2436};
    f.device->layoutScreenContent();
    EXPECT_EQ(f.device->screenTransformer->videoLayout, kept);
}

TEST(DeviceScreenLayoutOperation, PrepareForContentTypeKeepsWhatTheNewKindNeeds) {
    ScreenFixture f;
    auto board = DeviceArtboard::make();
    auto placeholder = Node::make("artboardPlaceholder");
    placeholder->addChildNode(Node::make("layer"));
    board->setScreenPlaceholderWithoutExploding(placeholder);
    f.device->artboard = board;
    f.device->videoPlayer = VideoPlayer::make();

    f.device->prepareForContentType(DeviceContentType::artboard);
    EXPECT_FALSE(f.device->videoPlayer);
    EXPECT_EQ(placeholder->childNodes().size(), 1u);
    f.device->videoPlayer = VideoPlayer::make();
    f.device->prepareForContentType(DeviceContentType::video);
    EXPECT_TRUE(f.device->videoPlayer);
    EXPECT_TRUE(placeholder->childNodes().empty());
    placeholder->addChildNode(Node::make("layer"));
    f.device->prepareForContentType(DeviceContentType::still);
    EXPECT_FALSE(f.device->videoPlayer);
    EXPECT_TRUE(placeholder->childNodes().empty());
}

TEST(DeviceScreenLayoutOperation, PlaceholderIsRedrawnOnlyWhenTheScreenSizeChanged) {
    ScreenFixture f;
    f.device->publishedScreenContents = DeviceScreenContentType::placeholder();
    f.device->poseContentSize = Size{1125, 2436};
    f.device->placeholderLayoutSize = Size{1125, 2436};
    f.screen()->diffuse()->setContents(Color::srgb(0, 1, 0));
    f.device->layoutScreenContent();
    drainMainQueue();
    EXPECT_EQ(f.screen()->diffuse()->contents(), MaterialPropertyContents(Color::srgb(0, 1, 0)));

    f.device->placeholderLayoutSize = Size{100, 200};  // laid out for another screen
    f.device->layoutScreenContent();
    drainMainQueue();
    ASSERT_TRUE(f.diffuseImage());
    EXPECT_EQ(f.device->placeholderLayoutSize, (Size{1125, 2436}));
}
