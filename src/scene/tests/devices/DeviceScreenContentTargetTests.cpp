#include "ScreenTestSupport.h"

#include "platform/media/VideoPlayer.h"

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::screentest;

TEST(DeviceScreenContentTarget, StillsOfOneSizeSetTheScreenUpOnceAndRegisterNoUndo) {
    ScreenFixture f;
    auto target = f.device->screenContentTarget();
    const auto first = makeImage(200, 400, 0xffff0000), second = makeImage(200, 400, 0xff00ff00);
    const int64_t generation = f.device->screenSetupGeneration;
    target->installStill(first, false, false, true, false, nullptr, std::nullopt);
    EXPECT_EQ(f.device->screenSetupGeneration, generation + 1);
    target->installStill(second, false, false, true, true, nullptr, std::nullopt);
    EXPECT_EQ(f.device->screenSetupGeneration, generation + 1);
    EXPECT_EQ(f.diffuseImage()->bytes[1], 0xff);  // green: the second still shows
    EXPECT_EQ(f.services->count("requestCanvasRedraw"), 1u);
    EXPECT_FALSE(f.hub->undo->canUndo());

    drainMainQueue();
    const auto* published = f.device->screenContents().asImage();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->image, second);
    EXPECT_EQ(published->logicalSize, (Size{200, 400}));
    EXPECT_FALSE(f.hub->undo->canUndo());

    // A video of the same size is another kind of content: the screen is set up again.
    auto player = VideoPlayer::make();
    target->installVideoPlayer(player, Size{200, 400}, std::nullopt, false);
    EXPECT_EQ(f.device->screenSetupGeneration, generation + 2);
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::video);
    EXPECT_EQ(target->videoPlayer(), player);
    EXPECT_TRUE(f.device->desktopScreenIsVideo);
    EXPECT_EQ(f.device->screenContents().asImage()->image, second);  // not published
}

TEST(DeviceScreenContentTarget, ContentSizeOfAStillFollowsTheKindOfDevice) {
    struct Case {
        const char* name;
        bool browser;
        Size expected;
    };
    for (const Case c : {Case{"phone uses the picture's size", false, {2880, 1800}},
                         Case{"browser window uses the logical size", true, {1440, 900}}}) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        f.services->browser = c.browser;
        f.device->installTimelineStill(makeImage(2880, 1800), false, false, false, false, nullptr, Size{1440, 900});
        EXPECT_EQ(f.device->desktopScreenContentSize, c.expected);
        EXPECT_FALSE(f.device->desktopScreenIsVideo);
    }
}

TEST(DeviceScreenContentTarget, ExportFrameWithTheSameSamplingRectangleLeavesTheMaterialMapping) {
    ScreenFixture f;
    auto target = f.device->screenContentTarget();
    DecodedScreenFrame frame{ImageData::rgba8(4, 4, std::vector<uint8_t>(64, 255)), Size{4, 4}, Rect(0, 0, 0.5, 1)};
    target->presentFrame(frame, std::nullopt);
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::video);
    EXPECT_EQ(f.screen()->diffuse()->wrapS(), WrapMode::Clamp);
    EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), frame.frame));
    ASSERT_TRUE(f.device->screenTransformer->samplingRect);

    // Mark the mapping; an equal rectangle must not touch it.
    f.screen()->diffuse()->setWrapS(WrapMode::Mirror);
    const glm::mat4 marker(2.0f);
    f.screen()->diffuse()->setContentsTransform(marker);
    DecodedScreenFrame next{ImageData::rgba8(4, 4, std::vector<uint8_t>(64, 0)), Size{4, 4}, Rect(0, 0, 0.5, 1)};
    target->presentFrame(next, std::nullopt);
    EXPECT_EQ(f.screen()->diffuse()->wrapS(), WrapMode::Mirror);
    EXPECT_EQ(f.screen()->diffuse()->contentsTransform(), marker);
    EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), next.frame));

    // A still export frame drops the rectangle and maps the screen again.
    target->presentFrame(makeImage(4, 4), std::nullopt);
    EXPECT_FALSE(f.device->screenTransformer->samplingRect);
    EXPECT_NE(f.screen()->diffuse()->contentsTransform(), marker);
}

TEST(DeviceScreenContentTarget, SameVideoPresentationTwiceChangesNothingTheSecondTime) {
    ScreenFixture f;
    f.device->installTimelineVideo(VideoPlayer::make(), Size{9, 39}, std::nullopt, false);
    const auto presentation = ScreenVideoPresentation::clamped(ScreenVideoPresentation::Mode::scroll, 1, 0, 0);
    f.services->calls.clear();
    f.device->setVideoPresentation(presentation);
    EXPECT_EQ(f.services->count("updateDesktopScreen"), 1u);
    ASSERT_TRUE(f.device->screenTransformer->videoLayout);
    EXPECT_EQ(f.device->screenTransformer->videoLayout->videoPresentation, presentation);
    // A 9 × 39 video on the phone's 1125 × 2436 screen scrolls.
    const double r = (9.0 / 39) / (1125.0 / 2436);
    EXPECT_NEAR(f.state->values().deviceScreenScrollMaxes.at(f.device->id()), 1 - r, 1e-9);
    f.device->setVideoPresentation(presentation);
    EXPECT_EQ(f.services->count("updateDesktopScreen"), 1u);
}

TEST(DeviceScreenContentTarget, ClearingLeavesABlackScreenAndNoScroll) {
    ScreenFixture f;
    auto target = f.device->screenContentTarget();
    target->installVideoPlayer(VideoPlayer::make(), Size{9, 39}, std::nullopt, false);
    f.state->mutableValues().deviceScreenScrollMaxes[f.device->id()] = 0.4;
    target->clearContent(true);
    EXPECT_EQ(f.screen()->diffuse()->contents(), MaterialPropertyContents(Color::srgb(0, 0, 0)));
    EXPECT_EQ(f.state->values().deviceScreenScrollMaxes.at(f.device->id()), 0);
    EXPECT_FALSE(f.device->videoPlayer);
    EXPECT_FALSE(f.device->timelineInstalledContent);
    EXPECT_EQ(f.services->count("requestCanvasRedraw"), 1u);
}

TEST(DeviceScreenContentTarget, PlaceholderRequestSwitchesWithoutUndo) {
    ScreenFixture f;
    f.device->publishedScreenContents = imageContents(makeImage(5, 5));
    auto target = f.device->screenContentTarget();
    const PlaceholderType onboarding{PlaceholderType::Kind::onboardingStep1, {}};
    target->showPlaceholder(onboarding);
    EXPECT_EQ(f.device->screenContents(), DeviceScreenContentType::placeholder(onboarding));
    EXPECT_FALSE(f.hub->undo->canUndo());
    drainMainQueue();
    EXPECT_EQ(f.device->placeholderLayoutSize, (Size{1125, 2436}));
}

TEST(DeviceScreenContentTarget, RequestsOnAGoneDeviceDoNothing) {
    std::shared_ptr<DeviceScreenContentTarget> target;
    {
        ScreenFixture f;
        target = f.device->screenContentTarget();
    }
    EXPECT_FALSE(target->videoPlayer());
    EXPECT_NO_THROW(target->installStill(makeImage(2, 2), false, false, true, true, nullptr, std::nullopt));
}
