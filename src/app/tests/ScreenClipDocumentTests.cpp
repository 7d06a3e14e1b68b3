// A document holding screen clips on a shown device, edited through the document state as the
// timeline edits them, keeps every clip field through a save and a reopen by the application.
#include <filesystem>

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/media/tests/TestVideos.h"
#include "app/AppDelegate.h"
#include "app/tests/WindowTestSupport.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "document/tests/TestSupport.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreenContentTimeline.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;

// The screen-clip part of a device state in its coded form.
nlohmann::json screenClips(const PivoraState& state, const std::string& deviceID) {
    const nlohmann::json coded = state.values().deviceStates.at(deviceID);
    nlohmann::json clips;
    clips["primary"] = coded.value("screenContentAnimationUnits", nlohmann::json::array());
    clips["additional"] = coded.value("additionalScreens", nlohmann::json::object());
    return clips;
}

void edit(PivoraState& state, const std::function<void()>& change) {
    auto undo = state.undoManager();
    undo->beginUndoGrouping();
    change();
    undo->endUndoGrouping();
}

TEST(ScreenClipDocument, ClipsSurviveSaveAndReopen) {
    UserDefaults::standard().setDouble("firstLaunch", 10.0);
    auto delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
    const fs::path folder = testing::freshFolder("screenclips");
    const std::string movie = (folder / "clip.mp4").string();
    testing::writeTestVideo({.path = movie, .frameCount = 40, .framesPerSecond = 10, .gopSize = 10});

    auto document = DocumentController::shared().openUntitledDocument(true);
    ASSERT_TRUE(document);
    testing::drainMainQueue();
    auto state = document->shared()->pivoraState();
    // The clips of the shown device when the document has one, else of a device kept in the state.
    const std::string id =
        state->values().shownDevices.empty() ? std::string("kept-device") : state->values().shownDevices.front()->id();

    const auto video = DeviceScreenContentType::video("file://" + movie);
    edit(*state, [&] { ASSERT_TRUE(state->addScreenContents({DeviceScreenContentType::placeholder(), video}, id, std::nullopt, 0, true)); });
    auto units = state->screenContentUnits(id, std::nullopt);
    ASSERT_EQ(units.size(), 2u);
    const auto clip = units[1];
    edit(*state, [&] { ASSERT_TRUE(state->splitScreenContentUnit(clip, clip.start + 1)); });
    units = state->screenContentUnits(id, std::nullopt);
    ASSERT_EQ(units.size(), 3u);
    edit(*state, [&] { state->setScreenVideoAudio(false, units[1], true, 0.25f); });
    edit(*state, [&] { state->setHoldVideoFrames(false, units[2]); });
    edit(*state, [&] {
        state->setVideoPresentation(ScreenVideoPresentation{ScreenVideoPresentation::Mode::window, {0.5, 0.25, -0.5}},
                                    units[2]);
    });
    const nlohmann::json before = screenClips(*state, id);
    ASSERT_EQ(before["primary"].size(), 3u);

    const fs::path path = folder / "Clips.pivora";
    document->writeToURL(path.string(), Document::documentTypeName);
    document->close();
    testing::drainMainQueue();

    auto reopened = delegate->openDocumentFile(path.string());
    ASSERT_TRUE(reopened);
    testing::drainMainQueue();
    auto restored = reopened->shared()->pivoraState();
    EXPECT_EQ(screenClips(*restored, id), before);
    const auto back = restored->screenContentUnits(id, std::nullopt);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].videoAudioVolume, 0.25f);
    EXPECT_EQ(back[1].videoMuted, false);
    EXPECT_EQ(back[2].holdVideoFrames, false);
    EXPECT_TRUE(back[2].videoTiming);
    reopened->close();
    testing::drainMainQueue();
    delegate.reset();
    testing::drainMainQueue();
}


// The same through the window the user sees: clips put on the assembled document's own device by
// its screen editing, saved through the save panel, and shown again by that device after reopening.
class ScreenClipWindowTest : public testing::AppWindowTest {};

TEST_F(ScreenClipWindowTest, ClipsPutOnTheShownDeviceSurviveSaveAndReopen) {
    const fs::path folder = testing::freshFolder("screenclipswindow");
    const std::string movie = (folder / "clip.mp4").string();
    testing::writeTestVideo({.path = movie, .frameCount = 40, .framesPerSecond = 10, .gopSize = 10});
    const std::string picture = (folder / "shot.png").string();
    QImage shot(40, 80, QImage::Format_RGBA8888);
    shot.fill(Qt::green);
    ASSERT_TRUE(shot.save(QString::fromStdString(picture)));

    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    ASSERT_FALSE(state->values().shownDevices.empty());
    auto device = std::dynamic_pointer_cast<Device>(state->values().shownDevices.front());
    ASSERT_TRUE(device);
    const std::string id = device->id();

    device->setMediaFiles({movie, picture}, 0, true, true, false, "drag and drop");
    testing::drainMainQueue();
    auto units = device->contentUnits();
    ASSERT_EQ(units.size(), 2u);
    ASSERT_TRUE(units[0].content.asVideo());
    edit(*state, [&] { ASSERT_TRUE(state->splitScreenContentUnit(units[0], units[0].start + units[0].duration / 2)); });
    units = device->contentUnits();
    ASSERT_EQ(units.size(), 3u);
    edit(*state, [&] { state->setScreenVideoAudio(false, units[1], true, 0.4f); });
    const nlohmann::json before = screenClips(*state, id);

    auto reopened = testing::saveCloseAndReopen(*delegate, document, folder, "Window Clips");
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(testing::runUntil([&] { return testing::assembled(reopened); }));
    auto restored = reopened->shared()->pivoraState();
    EXPECT_EQ(screenClips(*restored, id), before);
    auto shown = std::dynamic_pointer_cast<Device>(restored->shownDevice(id));
    ASSERT_TRUE(shown) << "the device is shown again";
    const auto back = shown->contentUnits();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].videoAudioVolume, 0.4f);
    const auto* still = back[2].content.asImage();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->image->pixelColor(10, 10), QColor(Qt::green)) << "the picture itself came back";
    EXPECT_TRUE(testing::runUntil([&] { return shown->primaryScreenContentTimeline()->activeUnitID() == back[0].id; }))
        << "the reopened device's screen shows its first clip";
}

}  // namespace
}  // namespace pivora
