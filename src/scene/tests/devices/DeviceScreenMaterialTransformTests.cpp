// The cover display of a foldable lays its material out from what it shows: wrap modes, the contents
// transform for the picture, the presentation and the scroll, the scroll range, and the display's
// size as the document turns it.
#include "ScreenTestSupport.h"

#include "platform/media/tests/TestVideos.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenCopies.h"
#include "scene/devices/DeviceScreenContentTimeline.h"
#include "state/DeviceState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

namespace pivora {
void installDeviceStateHooks();
}

using namespace pivora;

namespace {

using Mode = DeviceScreenContentPresentationMode;

// Where the material samples the texture for a point (u, v) of the display.
glm::vec2 sampled(const Material& material, float u, float v) {
    const glm::vec4 at = material.diffuse()->contentsTransform() * glm::vec4(u, v, 0, 1);
    return {at.x, at.y};
}

DeviceScreenContentUnit coverClip(const std::string& deviceID, DeviceScreenContentType content) {
    DeviceScreenContentUnit unit;
    unit.deviceID = deviceID;
    unit.screenID = "outer";
    unit.content = std::move(content);
    unit.start = 0;
    unit.duration = 4;
    return unit;
}

class CoverScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installDeviceStateHooks();
        ASSERT_EQ(f.device->deviceScreens().size(), 1u);
        cover = f.device->deviceScreens().front();
    }
    // The cover display shows this one clip at 1 s, as the playhead shows it.
    void show(DeviceScreenContentType content) {
        DeviceState state;
        state.id = f.device->id();
        state.setScreenContentUnits({coverClip(f.device->id(), std::move(content))}, "outer");
        f.state->mutableValues().deviceStates[f.device->id()] = state;
        StateHooks::shared().reloadScreenContentTimelines(*f.state, f.device->id());
        f.state->applyScreenContents({f.device}, 1.0, Mode::previewScrubbing);
    }
    DeviceScreenContentType still(int width, int height) {
        QImage picture(width, height, QImage::Format_RGBA8888);
        picture.fill(Qt::red);
        return DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(
            makeImageRef(picture), std::nullopt, false, false, Size{double(width), double(height)}));
    }

    screentest::ScreenFixture f{"foldable"};
    std::shared_ptr<DeviceScreen> cover;
};

TEST_F(CoverScreenTest, AStillTallerThanTheDisplayScrollsAndIsNeverSampledPastItsEdge) {
    const Size display = cover->metadata().pixelSize;
    ASSERT_GT(display.width, 0);
    // Ten times as tall, relative to the display: a tenth of it shows at once.
    show(still(int(display.width), int(display.height * 10)));
    ASSERT_EQ(cover->installedContentSize(), (std::optional<Size>(Size{display.width, display.height * 10})));
    EXPECT_FALSE(cover->contentIsVideo());
    EXPECT_NEAR(cover->maximumScroll(), 0.9, 1e-6);
    const auto& material = *cover->material();
    EXPECT_EQ(material.diffuse()->wrapS(), WrapMode::Clamp);
    EXPECT_EQ(material.diffuse()->wrapT(), WrapMode::Clamp);
    EXPECT_NEAR(sampled(material, 0, 1).y - sampled(material, 0, 0).y, 0.1, 1e-5) << "a tenth of the height";

    // Scrolling moves the window down the picture by the scroll, up to the range.
    const float top = sampled(material, 0, 0).y;
    cover->setScroll(0.5);
    cover->updateMaterialTransform();
    EXPECT_NEAR(sampled(material, 0, 0).y - top, 0.5, 1e-5);
    cover->setScroll(3);
    cover->updateMaterialTransform();
    EXPECT_NEAR(sampled(material, 0, 0).y - top, 0.9, 1e-5) << "clamped to the scroll range";

    // A wide still fits: nothing to scroll.
    cover->setScroll(0);
    show(still(int(display.width * 2), int(display.height)));
    EXPECT_EQ(cover->maximumScroll(), 0);
}

TEST_F(CoverScreenTest, AVideoIsFittedOnBlackAndItsPresentationPlacesIt) {
    const std::string folder = pivora::testing::makeTempFolder();
    const std::string movie = folder + "/square.mp4";
    pivora::testing::writeTestVideo({.path = movie, .width = 64, .height = 64, .frameCount = 16, .framesPerSecond = 8});
    show(DeviceScreenContentType::video("file://" + movie));
    ASSERT_TRUE(cover->videoPlayer());
    EXPECT_TRUE(cover->contentIsVideo());
    const auto& material = *cover->material();
    // Outside the fitted picture the display is black, not the picture's edge stretched.
    EXPECT_EQ(material.diffuse()->wrapS(), WrapMode::ClampToBorder);
    EXPECT_EQ(material.diffuse()->wrapT(), WrapMode::ClampToBorder);
    EXPECT_EQ(cover->maximumScroll(), 0);
    // A square video on a display that is not square is centred: the display's middle samples the
    // picture's middle.
    const glm::vec2 middle = sampled(material, 0.5f, 0.5f);
    EXPECT_NEAR(middle.x, 0.5, 1e-5);
    EXPECT_NEAR(middle.y, 0.5, 1e-5);
    const glm::mat4 fitted = material.diffuse()->contentsTransform();

    // A window presentation at half size samples twice the span of the picture per display width.
    cover->setVideoPresentation(ScreenVideoPresentation::clamped(ScreenVideoPresentation::Mode::window, 0.5, 0, 0));
    EXPECT_NEAR(sampled(material, 1, 0).x - sampled(material, 0, 0).x,
                2 * (fitted * glm::vec4(1, 0, 0, 1) - fitted * glm::vec4(0, 0, 0, 1)).x, 1e-5);
    // Taking the presentation away puts the plain fit back.
    cover->setVideoPresentation(std::nullopt);
    EXPECT_EQ(material.diffuse()->contentsTransform(), fitted);
    std::filesystem::remove_all(folder);
}

TEST_F(CoverScreenTest, CopiesOfTheScreenMaterialsShowWhatTheScreensShowNow) {
    const std::string folder = pivora::testing::makeTempFolder();
    const std::string movie = folder + "/colours.mp4";
    pivora::testing::writeTestVideo({.path = movie, .width = 32, .height = 32, .frameCount = 16, .framesPerSecond = 8});
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video ? "a video" : "a still");
        show(video ? DeviceScreenContentType::video("file://" + movie) : still(32, 32));
        const auto live = cover->material()->diffuse()->contents();
        const auto replacements = snapshotMaterialReplacements(*f.device);

        // The foldable's main display gets a plain copy, whatever it shows.
        const auto primary = f.device->screenMaterial();
        ASSERT_TRUE(replacements.count(primary.get()));
        EXPECT_NE(replacements.at(primary.get()), primary);

        // The cover's copy holds a still picture of what the cover shows, never its live player.
        ASSERT_TRUE(replacements.count(cover->material().get()));
        const auto copy = replacements.at(cover->material().get());
        EXPECT_NE(copy, cover->material());
        const auto contents = copy->diffuse()->contents();
        const auto* picture = std::get_if<std::shared_ptr<const ImageData>>(&contents);
        ASSERT_TRUE(picture && *picture);
        EXPECT_EQ((*picture)->width, 32);
        EXPECT_GT((*picture)->bytes[0], 150) << "the red of the still and of the video's first frame";
        EXPECT_TRUE(sameContents(cover->material()->diffuse()->contents(), live)) << "the live material is untouched";
    }
    std::filesystem::remove_all(folder);
}

TEST_F(CoverScreenTest, TheCoverEditsItsOwnClipsThroughTheScreenEditingInterface) {
    const std::string folder = pivora::testing::makeTempFolder();
    const std::string picture = folder + "/shot.png";
    QImage image(30, 60, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    const std::string movie = folder + "/clip.mp4";
    pivora::testing::writeTestVideo({.path = movie, .width = 32, .height = 32, .frameCount = 16, .framesPerSecond = 8});
    ScreenContentEditing& editing = *cover;
    EXPECT_TRUE(editing.screenContents().asPlaceholder()) << "no clip yet";

    // A picture and a file that is no media: one clip, spread over the movie, shown at once.
    editing.setMediaFiles({folder + "/notes.txt", picture}, 0, true, true, false, "drag and drop");
    screentest::drainMainQueue();  // the event's undo group closes
    auto clips = editing.contentUnits();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].screenID, std::optional<std::string>("outer"));
    EXPECT_TRUE(f.state->screenContentUnits(f.device->id(), std::nullopt).empty()) << "the main screen keeps its clips";
    EXPECT_EQ(f.hub->undo->undoActionName(), "Add Screen Content");
    ASSERT_TRUE(editing.screenContents().asImage());
    EXPECT_EQ(cover->installedContentSize(), (std::optional<Size>(Size{30, 60})));
    ASSERT_TRUE(cover->displayedImage());

    // The clip under the playhead becomes the movie; the cover plays it.
    const auto current = editing.currentContentUnit();
    ASSERT_TRUE(current);
    editing.replaceContentWithFile(current->id, movie, "screen_sidebar");
    screentest::drainMainQueue();
    ASSERT_TRUE(editing.screenContents().asVideo());
    EXPECT_EQ(f.hub->undo->undoActionName(), "Replace Screen Content");
    EXPECT_TRUE(cover->videoPlayer());
    EXPECT_TRUE(cover->contentIsVideo());

    // Undo puts the picture back.
    f.hub->undo->undo();
    ASSERT_EQ(editing.contentUnits().size(), 1u);
    EXPECT_TRUE(editing.contentUnits()[0].content.asImage());
    std::filesystem::remove_all(folder);
}

// An empty display shows the standard placeholder at its own size; its first clip replaces it, and
// it comes back once the display has no clips again.
TEST_F(CoverScreenTest, AnEmptyDisplayShowsTheStandardPlaceholder) {
    auto shownPicture = [&]() -> std::shared_ptr<const ImageData> {
        const auto contents = cover->material()->diffuse()->contents();
        const auto* picture = std::get_if<std::shared_ptr<const ImageData>>(&contents);
        return picture ? *picture : nullptr;
    };
    screentest::drainMainQueue();
    ASSERT_TRUE(cover->displayedPlaceholder());
    EXPECT_EQ(*cover->displayedPlaceholder(), PlaceholderType::standard());
    auto placeholder = shownPicture();
    ASSERT_TRUE(placeholder) << "the placeholder is drawn";
    EXPECT_EQ(placeholder->width, int(cover->metadata().pixelSize.width));
    EXPECT_EQ(placeholder->height, int(cover->metadata().pixelSize.height));
    EXPECT_EQ(cover->installedContentSize(), std::optional<Size>(cover->metadata().pixelSize));

    show(still(32, 32));
    screentest::drainMainQueue();
    EXPECT_FALSE(cover->displayedPlaceholder());
    ASSERT_TRUE(shownPicture());
    EXPECT_EQ(shownPicture()->width, 32) << "the clip, not the placeholder";

    // No clips again: the placeholder returns; one drawn for an earlier state never lands late.
    DeviceState empty;
    empty.id = f.device->id();
    f.state->mutableValues().deviceStates[f.device->id()] = empty;
    StateHooks::shared().reloadScreenContentTimelines(*f.state, f.device->id());
    show(still(32, 32));  // installed before the placeholder's picture is drawn
    screentest::drainMainQueue();
    EXPECT_EQ(shownPicture()->width, 32);
    f.state->mutableValues().deviceStates[f.device->id()] = empty;
    StateHooks::shared().reloadScreenContentTimelines(*f.state, f.device->id());
    screentest::drainMainQueue();
    ASSERT_TRUE(shownPicture());
    EXPECT_EQ(shownPicture()->width, int(cover->metadata().pixelSize.width));
}

TEST_F(CoverScreenTest, TheEffectiveSizeTurnsWithTheDisplayOnlyUnderExplicitPoses) {
    const Size display = cover->metadata().pixelSize;
    struct Case {
        bool explicitPoses;
        int64_t quarterTurns;
        Size expected;
    };
    for (const Case& c : {Case{false, 1, display}, Case{true, 0, display}, Case{true, 1, {display.height, display.width}},
                          Case{true, 2, display}, Case{true, 3, {display.height, display.width}}}) {
        SCOPED_TRACE(std::to_string(c.explicitPoses) + " " + std::to_string(c.quarterTurns));
        DeviceState state;
        state.id = f.device->id();
        state.usesExplicitPoses = c.explicitPoses;
        state.screenQuarterTurns["outer"] = c.quarterTurns;
        f.state->mutableValues().deviceStates[f.device->id()] = state;
        EXPECT_EQ(cover->effectiveScreenSize(), c.expected);
    }
    // Cleared and unturned, the display lays out its own size: nothing to scroll.
    f.state->mutableValues().deviceStates.erase(f.device->id());
    cover->clearContent();
    EXPECT_FALSE(cover->installedContentSize());
    EXPECT_EQ(cover->maximumScroll(), 0);
}

}  // namespace
