#include "ScreenTestSupport.h"

#include "platform/media/VideoPlayer.h"
#include "platform/archive/ArchiveValue.h"
#include "scene/devices/DeviceArtboard.h"

#include <QBuffer>

#include "platform/media/tests/TestVideos.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace pivora;
using namespace pivora::screentest;

namespace {

std::string writeVideo(int width, int height, double rotateDegrees = 0, int frames = 16) {
    pivora::testing::TestVideoSpec spec;
    spec.path = pivora::testing::makeTempFolder() + "/clip.mp4";
    spec.width = width;
    spec.height = height;
    spec.frameCount = frames;
    spec.rotateDegrees = rotateDegrees;
    pivora::testing::writeTestVideo(spec);
    return spec.path;
}

std::string fileURL(const std::string& path) { return "file://" + path; }

// One user edit as its own undo step.
template <class F>
void step(ScreenFixture& f, F&& edit) {
    f.hub->undo->beginUndoGrouping();
    edit();
    f.hub->undo->endUndoGrouping();
}

}  // namespace

TEST(DeviceScreenContents, ImageSwitchInstallsTheStillAndUndoRedoSwapContents) {
    ScreenFixture f;
    const auto before = f.device->screenContents();
    const auto image = makeImage(600, 1300);
    const auto contents = imageContents(image);
    step(f, [&] { f.device->setScreenContents(contents, false, true, true); });

    EXPECT_EQ(f.device->screenContents(), contents);
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::still);
    ASSERT_TRUE(f.diffuseImage());
    EXPECT_EQ(f.diffuseImage()->width, 600);
    EXPECT_EQ(f.device->poseContentSize, (Size{600, 1300}));
    EXPECT_EQ(f.services->count("stopScreencast"), 1u);
    EXPECT_TRUE(f.hub->undo->isUndoRegistrationEnabled());
    EXPECT_EQ(f.hub->undo->undoActionName(), "Set Device Screen Contents");

    f.hub->undo->undo();
    EXPECT_EQ(f.device->screenContents(), before);
    EXPECT_TRUE(f.hub->undo->canRedo());
    EXPECT_EQ(f.hub->undo->redoActionName(), "Set Device Screen Contents");
    f.hub->undo->redo();
    EXPECT_EQ(f.device->screenContents(), contents);
    EXPECT_EQ(f.diffuseImage()->width, 600);
}

TEST(DeviceScreenContents, WithoutUndoRegistrationNothingIsUndoable) {
    ScreenFixture f;
    step(f, [&] { f.device->setScreenContents(imageContents(makeImage(10, 20)), false, false, true); });
    EXPECT_FALSE(f.hub->undo->canUndo());
}

TEST(DeviceScreenContents, VideoSwitchInstallsAMutedStoppedPlayerAndUndoReturnsToTheImage) {
    ScreenFixture f;
    const auto image = imageContents(makeImage(100, 200));
    step(f, [&] { f.device->setScreenContents(image, false, true, true); });
    const std::string url = fileURL(writeVideo(48, 64));
    step(f, [&] { f.device->setScreenContents(DeviceScreenContentType::video(url), false, true, true); });

    EXPECT_EQ(f.device->screenContents(), DeviceScreenContentType::video(url));
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::video);
    ASSERT_TRUE(f.device->videoPlayer);
    EXPECT_TRUE(f.device->videoPlayer->isMuted());
    EXPECT_FALSE(f.device->videoPlayer->isPlaying());
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<VideoFrameSource>>(f.screen()->diffuse()->contents()));
    ASSERT_TRUE(f.device->screenTransformer->videoLayout);
    EXPECT_TRUE(f.device->screenTransformer->videoLayout->fitsVideo);
    EXPECT_EQ(f.device->poseContentSize, (Size{48, 64}));
    EXPECT_FALSE(f.device->preferredScreenRotation);

    f.hub->undo->undo();
    EXPECT_EQ(f.device->screenContents(), image);
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::still);
    EXPECT_FALSE(f.device->videoPlayer);
    EXPECT_FALSE(f.device->screenTransformer->videoLayout);
    ASSERT_TRUE(f.diffuseImage());
    EXPECT_EQ(f.diffuseImage()->height, 200);
}

TEST(DeviceScreenContents, RotatedPortraitVideoAsksForItsRotationWithSwappedSize) {
    ScreenFixture f;
    const std::string url = fileURL(writeVideo(64, 48, 90));
    f.device->setScreenContents(DeviceScreenContentType::video(url), false, false, true);
    EXPECT_EQ(f.device->preferredScreenRotation, 90);
    EXPECT_EQ(f.device->poseContentSize, (Size{48, 64}));
}

TEST(DeviceScreenContents, UnreadableVideoIsPublishedButInstallsNothing) {
    ScreenFixture f;
    const auto image = imageContents(makeImage(100, 200));
    f.device->setScreenContents(image, false, false, true);
    const auto missing = DeviceScreenContentType::video("file:///nowhere/missing.mp4");
    f.device->setScreenContents(missing, false, false, true);
    EXPECT_EQ(f.device->screenContents(), missing);
    EXPECT_FALSE(f.device->videoPlayer);
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::still);
    EXPECT_TRUE(f.diffuseImage());  // the previous picture stays
    EXPECT_EQ(f.services->count("locateMissingFile /nowhere/missing.mp4"), 0u);
}

TEST(DeviceScreenContents, PropsHaveNoScreen) {
    ScreenFixture f;
    f.device->publishedMetadata.modify([](DeviceMetadata& m) { m.propKind = ScenePropKind::floor; });
    const auto before = f.device->screenContents();
    step(f, [&] { f.device->setScreenContents(imageContents(makeImage(10, 10)), false, true, true); });
    EXPECT_EQ(f.device->screenContents(), before);
    EXPECT_FALSE(f.hub->undo->canUndo());
    EXPECT_TRUE(f.services->calls.empty());
}

TEST(DeviceScreenContents, ImageOnADeviceWithoutScreenMaterialKeepsContentsAndUndoWorking) {
    ScreenFixture f;
    f.device->deviceModel()->materials->screen = nullptr;
    const auto before = f.device->screenContents();
    step(f, [&] { f.device->setScreenContents(imageContents(makeImage(10, 10)), false, true, true); });
    EXPECT_EQ(f.device->screenContents(), before);
    EXPECT_FALSE(f.hub->undo->canUndo());
    EXPECT_TRUE(f.hub->undo->isUndoRegistrationEnabled());
    step(f, [&] { f.state->setTotalDuration(9, std::string("Change Total Duration")); });
    EXPECT_TRUE(f.hub->undo->canUndo());
}

TEST(DeviceScreenContents, PlaceholderIsPublishedAtOnceAndItsPictureFollowsAtTheScreenSize) {
    ScreenFixture f;
    f.device->setScreenContents(imageContents(makeImage(10, 10)), false, false, true);
    const auto placeholder = DeviceScreenContentType::placeholder(PlaceholderType{PlaceholderType::Kind::onboardingStep1, {}});
    f.device->setScreenContents(placeholder, false, false, true);
    EXPECT_EQ(f.device->screenContents(), placeholder);
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::still);
    drainMainQueue();
    ASSERT_TRUE(f.diffuseImage());
    EXPECT_EQ(f.diffuseImage()->width, 1125);
    EXPECT_EQ(f.diffuseImage()->height, 2436);
    EXPECT_EQ(f.device->placeholderLayoutSize, (Size{1125, 2436}));
}

// The flattening and the switch happen in one user action, so our undo manager keeps them in one
// group: undoing it runs both steps back, to the contents shown before the artboard.
TEST(DeviceScreenContents, SwitchingAwayFromAnExplodedArtboardFlattensItAndUndoesBothSteps) {
    ScreenFixture f;
    const auto before = imageContents(makeImage(30, 60));
    step(f, [&] { f.device->setScreenContents(before, false, true, true); });
    auto board = DeviceArtboard::make();
    board->completeArtboard = makeImage(40, 80);
    auto placeholderNode = Node::make("artboardPlaceholder");
    placeholderNode->addChildNode(Node::make("layer 1"));
    placeholderNode->addChildNode(Node::make("layer 2"));
    board->setScreenPlaceholderWithoutExploding(placeholderNode);
    f.device->artboard = board;

    const auto after = imageContents(makeImage(50, 100));
    step(f, [&] { f.device->setScreenContents(after, false, true, true); });
    EXPECT_TRUE(placeholderNode->childNodes().empty());
    EXPECT_FALSE(f.device->artboard.get());
    EXPECT_EQ(f.device->screenContents(), after);

    f.hub->undo->undo();
    EXPECT_EQ(f.device->screenContents(), before);
    EXPECT_EQ(f.hub->undo->redoActionName(), "Set Device Screen Contents");
    f.hub->undo->redo();
    EXPECT_EQ(f.device->screenContents(), after);
}

TEST(DeviceScreenContents, AnImageOfTheArtboardItselfKeepsTheArtboard) {
    ScreenFixture f;
    auto board = DeviceArtboard::make();
    board->completeArtboard = makeImage(40, 80);
    auto placeholderNode = Node::make("artboardPlaceholder");
    placeholderNode->addChildNode(Node::make("layer 1"));
    board->setScreenPlaceholderWithoutExploding(placeholderNode);
    f.device->artboard = board;
    f.device->currentContentType = DeviceContentType::artboard;
    const auto background = DeviceScreenContentType::image(
        DeviceScreenContentType::ImageContent::make(makeImage(40, 80), std::nullopt, true, true));
    f.device->setScreenContents(background, false, false, true);
    EXPECT_EQ(f.device->artboard.get(), board);
    EXPECT_EQ(placeholderNode->childNodes().size(), 1u);
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::artboard);
    EXPECT_EQ(f.device->screenContents(), background);
}

TEST(DeviceScreenContents, ReapplyingAMovedVideoRelinksItAndTheDocumentFollows) {
    ScreenFixture f;
    const std::string moved = writeVideo(48, 64);
    const std::string oldURL = "file:///old/place/clip.mp4";
    DeviceScreenContentUnit otherScreen;
    otherScreen.deviceID = f.device->id();
    otherScreen.screenID = "second";
    otherScreen.content = DeviceScreenContentType::video(oldURL);
    otherScreen.duration = 2;
    f.editDeviceState([&](DeviceState& s) { s.setScreenContentUnits({otherScreen}, std::string("second")); });
    f.device->publishedScreenContents = DeviceScreenContentType::video(oldURL);
    f.services->located = moved;

    f.device->refreshScreenContentsAfterAttach();
    drainMainQueue();
    EXPECT_EQ(f.device->screenContents(), DeviceScreenContentType::video(fileURL(moved)));
    EXPECT_TRUE(f.device->videoPlayer);
    const auto units = f.state->values().deviceStates.at(f.device->id()).screenContentUnits(std::string("second"));
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].content, DeviceScreenContentType::video(fileURL(moved)));
}

TEST(DeviceScreenContents, ReapplyingIsSkippedWhileTheTimelineHoldsUnits) {
    ScreenFixture f;
    DeviceScreenContentUnit unit;
    unit.deviceID = f.device->id();
    unit.content = DeviceScreenContentType::video("file:///timeline.mp4");
    unit.duration = 2;
    f.editDeviceState([&](DeviceState& s) { s.setScreenContentUnits({unit}, std::nullopt); });
    f.device->publishedScreenContents = DeviceScreenContentType::video("file:///stored.mp4");
    f.device->refreshScreenContentsAfterAttach();
    drainMainQueue();
    EXPECT_EQ(f.services->count("locateMissingFile /stored.mp4"), 0u);
    EXPECT_EQ(f.device->currentContentType, DeviceContentType::still);
}

TEST(DeviceScreenContents, ClipsWhoseVideoIsGoneAreLookedForOnceTheDeviceIsSetUp) {
    ScreenFixture f;
    const std::string present = writeVideo(64, 48, 0);
    auto clip = [&](const std::string& url, double start) {
        DeviceScreenContentUnit unit;
        unit.deviceID = f.device->id();
        unit.content = DeviceScreenContentType::video(url);
        unit.start = start;
        unit.duration = 2;
        return unit;
    };
    f.editDeviceState([&](DeviceState& s) {
        s.setScreenContentUnits({clip(fileURL(present), 0), clip("file:///gone/clip.mp4", 2), clip("file:///gone/clip.mp4", 4)},
                                std::nullopt);
    });
    f.services->located = present;
    f.device->refreshScreenContentsAfterAttach();
    drainMainQueue();
    EXPECT_EQ(f.services->count("locateMissingFile /gone/clip.mp4"), 1u) << "one question per missing file";
    EXPECT_EQ(f.services->count("locateMissingFile " + present), 0u) << "a file that is there is not looked for";
    for (const auto& unit : f.state->values().deviceStates.at(f.device->id()).screenContentUnits(std::nullopt))
        EXPECT_EQ(unit.content, DeviceScreenContentType::video(fileURL(present)));
}

TEST(DeviceScreenContents, TeardownLeavesNoPlayerAndAnEmptyScreen) {
    ScreenFixture f;
    f.device->setScreenContents(DeviceScreenContentType::video(fileURL(writeVideo(48, 64))), false, false, true);
    const auto player = f.device->videoPlayer;
    ASSERT_TRUE(player);
    f.device->releaseScreenResources();
    EXPECT_FALSE(f.device->videoPlayer);
    EXPECT_FALSE(player->currentItem());
    EXPECT_TRUE(contentsIsEmpty(f.screen()->diffuse()->contents()));
    EXPECT_FALSE(f.device->documentState());
}

TEST(DeviceScreenContents, OldDocumentsBareContentsAreAdoptedWithoutInstalling) {
    ScreenFixture f;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        makeImage(8, 16)->save(&buffer, "PNG");
    }
    f.device->applyLegacyScreenContent(ArchiveValue(ArchivedImage{std::vector<uint8_t>(png.begin(), png.end())}));
    const auto* image = f.device->screenContents().asImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->logicalSize, (Size{8, 16}));
    EXPECT_TRUE(image->generateColors);
    EXPECT_FALSE(f.diffuseImage());  // nothing installed yet

    f.device->applyLegacyScreenContent(ArchiveValue(ArchivedUrl{"clip.mov", std::string("file:///movies/")}));
    EXPECT_EQ(f.device->screenContents(), DeviceScreenContentType::video("file:///movies/clip.mov"));
    f.device->applyLegacyScreenContent(ArchiveValue(std::string("neither")));
    EXPECT_EQ(f.device->screenContents(), DeviceScreenContentType::video("file:///movies/clip.mov"));
}
