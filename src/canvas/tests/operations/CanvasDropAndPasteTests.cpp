// Drops and pastes onto the canvas over a real phone from the built-in catalogue, placed under the
// scene's "Device Scene" node and seen through a camera that looks straight at its screen.
#include "canvas/operations/CanvasDropAndPaste.h"
#include "scene/devices/InitialScreenVideoDuration.h"
#include "scene/devices/ScreenMediaFiles.h"
#include "canvas/operations/ScreenMediaApplication.h"
#include "model/materials/MaterialContents.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"
#include "platform/media/VideoWriter.h"
#include "platform/scenegraph/Camera.h"
#include "model/devices/DeviceModel.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/tests/devices/PlacementFixture.h"
#include "state/DeviceState.h"

#include <QImage>
#include <QTemporaryDir>

#include <zlib.h>

#include <cmath>
#include <fstream>

namespace pivora::test {
namespace {

constexpr double kView = 400;

class CanvasDropTest : public PlacementTest {
protected:
    // Each command runs as the window runs it: one undo group per user action.
    template <class F>
    auto action(F&& edit) {
        hub->undo->beginUndoGrouping();
        try {
            auto result = edit();
            hub->undo->endUndoGrouping();
            return result;
        } catch (...) {
            hub->undo->endUndoGrouping();
            throw;
        }
    }
    FileDropOutcome drop(const std::string& path, const std::optional<DropTarget>& target) {
        return action([&] { return performFileDrop(*state, path, target); });
    }
    PasteOutcome paste(const PasteboardContents& contents) {
        return action([&] { return pasteOntoCanvas(*state, contents); });
    }
    void SetUp() override {
        PlacementTest::SetUp();
        installDeviceStateHooks();
        root = Node::make("root");
        deviceScene = Node::make("Device Scene");
        root->addChildNode(deviceScene);
        phone = std::make_unique<PlacedDevice>("phone", state, deviceScene);
        show({phone->device});
        // Straight in front of the screen, far enough that the phone fills the middle of the view.
        const auto screenNode = phone->device->deviceModel()->nodes->screen;
        ASSERT_TRUE(screenNode);
        const glm::mat4 world = screenNode->worldTransform();
        const glm::vec3 centre(world * glm::vec4(0, 0, 0, 1));
        const glm::vec3 normal = glm::normalize(glm::vec3(world * glm::vec4(0, 0, 1, 0)));
        const glm::vec3 up = glm::normalize(glm::vec3(world * glm::vec4(0, 1, 0, 0)));
        const double distance = phone->deviceNode->worldBoundingSphere().radius * 4;
        camera = Node::make("Camera");
        camera->setCamera(Camera::make());
        camera->camera()->fieldOfView = 40;
        camera->camera()->zNear = 0.001;
        camera->camera()->zFar = distance * 10;
        camera->setPosition(centre + normal * float(distance));
        camera->look(centre, up);
        root->addChildNode(camera);
    }

    std::optional<DropTarget> targetAt(double x, double y) {
        auto hit = deviceHitAtDropPoint(root, *camera, {0, 0, kView, kView}, {x, y});
        if (!hit) return std::nullopt;
        return dropTargetForHit(*hit, {phone->device});
    }
    // The phone's stored state back to no clips at all.
    void resetPhone() {
        DeviceState fresh;
        fresh.id = phone->device->id();
        fresh.metadata = phone->device->metadata();
        state->storeDeviceState(fresh);
    }
    std::vector<DeviceScreenContentUnit> primaryUnits() const {
        return state->currentDeviceState(phone->device->id()).screenContentUnits(std::nullopt);
    }
    std::string writePNG(const std::string& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        const std::string path = (std::filesystem::path(dir.path().toStdString()) / name).string();
        EXPECT_TRUE(pivora::writePNG(image, path));
        return path;
    }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = (std::filesystem::path(dir.path().toStdString()) / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string writeMovie(const std::string& name) {
        const auto path = std::filesystem::path(dir.path().toStdString()) / name;
        VideoWriterSettings settings;
        settings.width = 64;
        settings.height = 64;
        settings.container = VideoWriterContainer::mp4;
        VideoWriter writer(path, settings);
        for (int i = 0; i < 15; ++i) writer.append(std::vector<std::uint8_t>(64 * 64 * 4, std::uint8_t(i * 10)));
        writer.finish();
        return path.string();
    }

    QTemporaryDir dir;
    std::shared_ptr<Node> root, deviceScene, camera;
    std::unique_ptr<PlacedDevice> phone;
};

TEST_F(CanvasDropTest, APictureDroppedOnTheScreenBecomesItsContentInOneUndoStep) {
    const auto png = writePNG("shot.png", 30, 60);
    const auto target = targetAt(kView / 2, kView / 2);
    ASSERT_TRUE(target) << "the middle of the view is on the phone";
    EXPECT_EQ(target->device, phone->device);
    EXPECT_FALSE(target->screenID);

    EXPECT_EQ(drop(png, target), FileDropOutcome::screenMedia);
    auto units = primaryUnits();
    ASSERT_EQ(units.size(), 1u);
    const auto* image = units[0].content.asImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->sourceName, "shot.png");
    ASSERT_TRUE(image->logicalSize);
    EXPECT_EQ(image->logicalSize->width, 30);
    EXPECT_EQ(image->logicalSize->height, 60);
    EXPECT_EQ(units[0].start, 0);
    EXPECT_DOUBLE_EQ(units[0].duration, state->totalDuration());
    EXPECT_EQ(hub->undo->undoActionName(), "Add Screen Content");

    // A second picture at the playhead replaces the clip showing there instead of adding one.
    const auto other = writePNG("other.png", 8, 8);
    drop(other, target);
    units = primaryUnits();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].content.asImage()->sourceName, "other.png");
    EXPECT_EQ(hub->undo->undoActionName(), "Replace Screen Content");

    hub->undo->undo();
    EXPECT_EQ(primaryUnits()[0].content.asImage()->sourceName, "shot.png");
    hub->undo->undo();
    EXPECT_TRUE(primaryUnits().empty());
    EXPECT_FALSE(hub->undo->canUndo());
}

// A drop on a foldable's cover display goes through the display's own editing: its clips, shown on
// it at once, one undo step each.
TEST_F(CanvasDropTest, ADropOnAnAdditionalDisplayBecomesThatDisplaysClip) {
    PlacedDevice foldable("foldable", state, deviceScene);
    show({phone->device, foldable.device});
    ASSERT_EQ(foldable.device->deviceScreens().size(), 1u);
    const auto cover = foldable.device->deviceScreens().front();
    const DropTarget target{foldable.device, cover->screenID()};

    EXPECT_EQ(drop(writePNG("shot.png", 30, 60), target), FileDropOutcome::screenMedia);
    auto units = state->currentDeviceState(foldable.device->id()).screenContentUnits(cover->screenID());
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].content.asImage()->sourceName, "shot.png");
    EXPECT_TRUE(state->currentDeviceState(foldable.device->id()).screenContentUnits(std::nullopt).empty());
    EXPECT_EQ(hub->undo->undoActionName(), "Add Screen Content");
    EXPECT_EQ(cover->installedContentSize(), (std::optional<Size>(Size{30, 60}))) << "shown at once";

    drop(writePNG("other.png", 8, 8), target);
    units = state->currentDeviceState(foldable.device->id()).screenContentUnits(cover->screenID());
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].content.asImage()->sourceName, "other.png");
    EXPECT_EQ(hub->undo->undoActionName(), "Replace Screen Content");
    EXPECT_EQ(cover->installedContentSize(), (std::optional<Size>(Size{8, 8})));
    hub->undo->undo();
    EXPECT_EQ(state->currentDeviceState(foldable.device->id()).screenContentUnits(cover->screenID())[0].content.asImage()->sourceName,
              "shot.png");
}

TEST_F(CanvasDropTest, AFirstMovieLongerThanTheMovieOffersToLengthenIt) {
    // The movie is 0.5 s (15 frames at 30 a second); the document is 0.2 s long.
    const auto movie = writeMovie("long.mp4");
    const auto target = targetAt(kView / 2, kView / 2);
    ASSERT_TRUE(target);
    auto& presenter = durationOfferAlertPresenter();
    const auto saved = presenter;
    for (const bool agree : {true, false}) {
        SCOPED_TRACE(agree ? "agreed" : "declined");
        resetPhone();
        state->storeTotalDuration(0.2);
        int asked = 0;
        presenter = [&](const DurationOfferAlert&) {
            ++asked;
            return agree;
        };
        EXPECT_EQ(drop(movie, target), FileDropOutcome::screenMedia);
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(primaryUnits().size(), 1u);
        EXPECT_NEAR(state->totalDuration(), agree ? 0.5 : 0.2, 0.02);
        // Undo takes the clip and the longer movie away together.
        hub->undo->undo();
        EXPECT_TRUE(primaryUnits().empty());
        EXPECT_NEAR(state->totalDuration(), 0.2, 1e-9);
        // The empty screen asks again; a second movie on a screen that has a clip replaces it and
        // asks nothing.
        drop(movie, target);
        drop(movie, target);
        EXPECT_EQ(asked, 2) << "only a first clip may lengthen the movie";
        EXPECT_EQ(hub->undo->undoActionName(), "Replace Screen Content");
    }
    presenter = saved;
}

TEST_F(CanvasDropTest, DropsBesideTheDeviceSetTheSceneBackground) {
    EXPECT_FALSE(targetAt(2, 2)) << "the corner of the view shows no device";
    const auto png = writePNG("backdrop.png", 20, 10);
    EXPECT_EQ(drop(png, std::nullopt), FileDropOutcome::sceneBackground);
    const auto& background = state->values().sceneBackgroundContents;
    EXPECT_EQ(background.contentType, MaterialContents::ContentType::image);
    ASSERT_TRUE(background.imageSettings.image());
    EXPECT_EQ(background.imageSettings.image()->width(), 20);
    EXPECT_TRUE(primaryUnits().empty());

    const auto movie = writeMovie("clip.mp4");
    drop(movie, std::nullopt);
    EXPECT_EQ(state->values().sceneBackgroundContents.contentType, MaterialContents::ContentType::video);
    EXPECT_EQ(state->values().sceneBackgroundContents.videoSettings.url, fileURLForPath(movie));

    // A movie on the screen plays there.
    EXPECT_EQ(drop(movie, targetAt(kView / 2, kView / 2)), FileDropOutcome::screenMedia);
    ASSERT_EQ(primaryUnits().size(), 1u);
    ASSERT_TRUE(primaryUnits()[0].content.asVideo());
    EXPECT_EQ(primaryUnits()[0].content.asVideo()->videoURL, fileURLForPath(movie));
}

TEST_F(CanvasDropTest, ShadowHitsCountAsNoHitAndSketchFilesGiveTheHint) {
    // A hit on a node named as a shadow is no hit on the device.
    auto hit = deviceHitAtDropPoint(root, *camera, {0, 0, kView, kView}, {kView / 2, kView / 2});
    ASSERT_TRUE(hit);
    hit->node->setName("contact shadow");
    EXPECT_FALSE(deviceHitAtDropPoint(root, *camera, {0, 0, kView, kView}, {kView / 2, kView / 2}));
    hit->node->setName("screen");

    const auto sketch = writeFile("Design.SKETCH", "PK");
    EXPECT_EQ(drop(sketch, targetAt(kView / 2, kView / 2)), FileDropOutcome::sketchHint);
    EXPECT_TRUE(primaryUnits().empty());
    EXPECT_FALSE(hub->undo->canUndo());
}

// A PNG header that claims a picture far larger than Pivora reads, with a valid checksum.
std::string hugePNGBytes() {
    QImage small(1, 1, QImage::Format_RGBA8888);
    small.fill(Qt::blue);
    auto bytes = *pngData(small);
    auto put32 = [&](size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(value >> (24 - 8 * i));
    };
    put32(16, 200000);  // IHDR width
    put32(20, 200000);  // IHDR height
    put32(29, std::uint32_t(crc32(0, bytes.data() + 12, 17)));
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(CanvasDropTest, UnreadableDropsExplainThemselvesAndChangeNothing) {
    const auto movie = writeMovie("whole.mp4");
    std::ifstream in(movie, std::ios::binary);
    std::string movieBytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::create_directory(std::filesystem::path(dir.path().toStdString()) / "Folder.png");
    struct Case {
        std::string path;
        bool onDevice;
        std::string sentencePart;
    };
    const Case cases[] = {
        {writeFile("notes.png", "just some text, not a picture"), true, "not a readable picture"},
        {writeFile("notes.png", "just some text, not a picture"), false, "not a readable picture"},
        {writeFile("cut.mp4", movieBytes.substr(0, movieBytes.size() / 3)), true, "could not be read"},
        {writeFile("cut.mp4", movieBytes.substr(0, movieBytes.size() / 3)), false, "could not be read"},
        {(std::filesystem::path(dir.path().toStdString()) / "Folder.png").string(), true, "is a folder"},
        {(std::filesystem::path(dir.path().toStdString()) / "Folder.png").string(), false, "is a folder"},
        {writeFile("huge.png", hugePNGBytes()), true, "larger"},
        {writeFile("readme.txt", "hello"), true, "cannot be shown on a screen"},
        {writeFile("readme.txt", "hello"), false, "cannot be a background"},
        {(std::filesystem::path(dir.path().toStdString()) / "missing.png").string(), true, "could not be found"},
    };
    const auto backgroundBefore = state->values().sceneBackgroundContents;
    for (const auto& c : cases) {
        const auto target = c.onDevice ? targetAt(kView / 2, kView / 2) : std::nullopt;
        try {
            drop(c.path, target);
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const Error& error) {
            const std::string sentence = error.what();
            EXPECT_NE(sentence.find(c.sentencePart), std::string::npos) << c.path << ": " << sentence;
            EXPECT_EQ(sentence.back(), '.') << sentence;
        }
        EXPECT_TRUE(primaryUnits().empty()) << c.path;
        EXPECT_EQ(state->values().sceneBackgroundContents.contentType, backgroundBefore.contentType) << c.path;
        EXPECT_FALSE(hub->undo->canUndo()) << c.path;
    }
}

TEST_F(CanvasDropTest, PasteFillsTheSelectedOrFirstDeviceAndRefusesWhatItCannotRead) {
    const auto png = writePNG("copied.png", 12, 24);
    QImage blue(5, 7, QImage::Format_RGBA8888);
    blue.fill(Qt::blue);
    const auto blueBytes = *encodeImage(blue, ImageFormat::tiff);
    const auto bad = writeFile("broken.png", "not a picture");

    struct Case {
        const char* name;
        PasteboardContents contents;
        PasteOutcome outcome;
        std::optional<int> pastedWidth;  // the width of the picture the screen then shows
        bool throws;
    };
    const Case cases[] = {
        {"copied picture file", {fileURLForPath(png), {}, {}, {}}, PasteOutcome::screenContent, 12, false},
        {"picture data", {{}, blueBytes, {}, {}}, PasteOutcome::screenContent, 5, false},
        {"unreadable file with picture data", {fileURLForPath(bad), blueBytes, {}, {}}, PasteOutcome::screenContent, 5,
         false},
        {"unreadable file alone", {fileURLForPath(bad), {}, {}, {}}, PasteOutcome::nothing, {}, true},
        {"garbled picture data", {{}, std::vector<std::uint8_t>{1, 2, 3}, {}, {}}, PasteOutcome::nothing, {}, true},
        {"web address", {{}, {}, "https://example.org/page", {}}, PasteOutcome::webAddress, {}, false},
        {"plain text", {{}, {}, {}, "a few words"}, PasteOutcome::nothing, {}, false},
        {"nothing", {}, PasteOutcome::nothing, {}, false},
    };
    for (const auto& c : cases) {
        hub->undo->removeAllActions();
        resetPhone();
        if (c.throws) {
            EXPECT_THROW(paste(c.contents), Error) << c.name;
            EXPECT_TRUE(primaryUnits().empty()) << c.name;
            continue;
        }
        EXPECT_EQ(paste(c.contents), c.outcome) << c.name;
        const auto units = primaryUnits();
        EXPECT_EQ(units.size(), c.pastedWidth ? 1u : 0u) << c.name;
        if (c.pastedWidth && !units.empty()) {
            ASSERT_TRUE(units[0].content.asImage()) << c.name;
            EXPECT_EQ(units[0].content.asImage()->image->width(), *c.pastedWidth) << c.name;
            EXPECT_TRUE(units[0].content.asImage()->generateColors) << c.name;
        }
    }

    // A selected prop takes nothing, not even a picture.
    resetPhone();
    auto prop = std::make_unique<PlacedDevice>("phone", state, deviceScene);
    auto metadata = prop->device->metadata();
    metadata.propKind = ScenePropKind::box;
    prop->device->publishedMetadata = metadata;
    show({prop->device, phone->device});
    state->setSelectedDevice(prop->device);
    EXPECT_EQ(paste({{}, blueBytes, {}, {}}), PasteOutcome::nothing);
    // Without a selection the first device that is not a prop takes it.
    state->setSelectedDevice(nullptr);
    EXPECT_EQ(paste({{}, blueBytes, {}, {}}), PasteOutcome::screenContent);
    EXPECT_EQ(primaryUnits().size(), 1u);
    EXPECT_TRUE(state->currentDeviceState(prop->device->id()).screenContentUnits(std::nullopt).empty());
}

TEST_F(CanvasDropTest, BackgroundPasteAndClearingEveryScreen) {
    EXPECT_FALSE(pasteSceneBackground(*state, {{}, {}, {}, "text only"}));
    EXPECT_FALSE(hub->undo->canUndo());
    QImage green(3, 3, QImage::Format_RGBA8888);
    green.fill(Qt::green);
    bool pasted = false;
    step([&] { pasted = pasteSceneBackground(*state, {{}, *pngData(green), {}, {}}); });
    ASSERT_TRUE(pasted);
    EXPECT_EQ(state->values().sceneBackgroundContents.contentType, MaterialContents::ContentType::image);

    auto tablet = std::make_unique<PlacedDevice>("tablet", state, deviceScene);
    show({phone->device, tablet->device});
    drop(writePNG("a.png", 4, 4), DropTarget{phone->device, std::nullopt});
    drop(writePNG("b.png", 4, 4), DropTarget{tablet->device, std::nullopt});
    hub->undo->removeAllActions();

    step([&] { state->clearMockupScreens(); });
    EXPECT_TRUE(primaryUnits().empty());
    EXPECT_TRUE(state->currentDeviceState(tablet->device->id()).screenContentUnits(std::nullopt).empty());
    EXPECT_EQ(hub->undo->undoActionName(), "Clear Mockup Screens");
    hub->undo->undo();
    EXPECT_EQ(primaryUnits().size(), 1u);
    EXPECT_EQ(state->currentDeviceState(tablet->device->id()).screenContentUnits(std::nullopt).size(), 1u);
    EXPECT_FALSE(hub->undo->canUndo()) << "one step for every device";
}

}  // namespace
}  // namespace pivora::test
