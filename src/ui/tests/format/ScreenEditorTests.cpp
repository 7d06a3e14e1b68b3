// The Screen section of the device page over a real document: the display picker and size row, the
// audio, hold and presentation controls of the video under the playhead (each edit one undo step, a
// drag one step when it ends), the still-image presentation defaults, the primary scroll percent and
// the additional screen's scroll.
#include "FormatSidebarFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "TestVideos.h"
#include "model/screens/ContentWindowDefaults.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/graphics/ImageRef.h"
#include "scene/devices/DeviceScreen.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/editors/DownsampledScreenImage.h"
#include "ui/editors/HoverVideoPreview.h"
#include "ui/editors/MediaCards.h"
#include "ui/editors/SelectedDeviceScreenEditor.h"
#include "ui/editors/SelectedDeviceSidebarEditor.h"
#include "ui/editors/VideoAudioControls.h"
#include "ui/format/SidebarControls.h"

#include <QUrl>

namespace pivora::test {
namespace {

void type(InspectorField* field, const QString& text) {
    auto* edit = field->spinBox()->findChild<QLineEdit*>();
    edit->setText(text);
    field->spinBox()->interpretText();
}

class ScreenEditorTest : public FormatSidebarTest {
protected:
    void SetUp() override {
        FormatSidebarTest::SetUp();
        for (const char* key : {ContentWindowDefaults::enabledKey, ContentWindowDefaults::scaleKey,
                                ContentWindowDefaults::offsetXKey, ContentWindowDefaults::offsetYKey})
            UserDefaults::standard().removeObject(key);
    }

    // The device page of the first device with its Screen section open.
    SelectedDeviceScreenEditor* openScreenEditor(FormatSidebarView& view) {
        state->setSelectedDevice(devices().front());
        runMainQueue();
        auto* section = view.deviceEditor()->section("screen");
        section->setExpanded(true);
        runMainQueue(5);
        return view.deviceEditor()->screenEditor();
    }

    // A 2-second video clip on the first device's primary screen from time 0.
    DeviceScreenContentUnit putVideoClip() {
        const std::string path = testing::makeTempFolder() + "/clip.mp4";
        testing::TestVideoSpec spec;
        spec.path = path;
        spec.frameCount = 16;
        testing::writeTestVideo(spec);
        auto device = devices().front();
        EXPECT_TRUE(state->placeScreenContents(
            {DeviceScreenContentType::video(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString())},
            device->id(), std::nullopt, 0));
        state->undoManager()->removeAllActions();
        const auto units = state->screenContentUnits(device->id(), std::nullopt);
        EXPECT_EQ(units.size(), 1u);
        return units.front();
    }

    DeviceScreenContentUnit storedClip(const Uuid& id) {
        for (const auto& unit : state->screenContentUnits(devices().front()->id(), std::nullopt))
            if (unit.id == id) return unit;
        ADD_FAILURE() << "clip gone";
        return {};
    }
};

TEST_F(ScreenEditorTest, VideoAudioControlsMuteTypeAndDragWithOneUndoStepEach) {
    assemble("phone");
    const auto clip = putVideoClip();
    FormatSidebarView view(shared);
    auto* editor = openScreenEditor(view);
    ASSERT_TRUE(editor->activeVideoUnit());
    auto* audio = editor->audioControls();
    ASSERT_TRUE(audio);
    // Never set: muted, no volume row, holding its frames.
    EXPECT_TRUE(audio->controls()->muteSwitch()->isChecked());
    EXPECT_FALSE(audio->controls()->showsVolume());
    ASSERT_TRUE(editor->holdToggle());
    EXPECT_TRUE(editor->holdToggle()->isChecked());

    audio->controls()->muteSwitch()->click();
    EXPECT_EQ(storedClip(clip.id).videoMuted, std::optional<bool>(false));
    EXPECT_EQ(undoName(), "Unmute Video");
    EXPECT_TRUE(audio->controls()->showsVolume());
    EXPECT_DOUBLE_EQ(audio->controls()->volumeField()->value(), 100);

    type(audio->controls()->volumeField(), "50");
    EXPECT_FLOAT_EQ(*storedClip(clip.id).videoAudioVolume, 0.5f);
    EXPECT_EQ(undoName(), "Change Video Volume");

    // A drag applies every value live and leaves one step that restores the start.
    const size_t before = undoCount();
    auto* field = audio->controls()->volumeField();
    field->beginDrag();
    field->dragBy(-20);
    field->dragBy(-20);
    field->endDrag();
    const float dragged = *storedClip(clip.id).videoAudioVolume;
    EXPECT_LT(dragged, 0.5f);
    EXPECT_EQ(undoCount(), before + 1);
    undo();
    EXPECT_FLOAT_EQ(*storedClip(clip.id).videoAudioVolume, 0.5f);

    editor->holdToggle()->click();
    EXPECT_EQ(storedClip(clip.id).holdVideoFrames, std::optional<bool>(false));
    EXPECT_EQ(undoName(), "Hold Video Frames");
}

TEST_F(ScreenEditorTest, VideoPresentationIsStoredOnTheClipAndADragIsOneStep) {
    assemble("phone");
    const auto clip = putVideoClip();
    FormatSidebarView view(shared);
    auto* editor = openScreenEditor(view);
    ASSERT_TRUE(editor->showsPresentationControls());
    EXPECT_EQ(editor->presentationMode(), ScreenVideoPresentation::Mode::window);
    EXPECT_DOUBLE_EQ(editor->placementField(0)->value(), 1);

    // Typed values are clamped by the model: 5 gives 3, −2 gives −1.
    type(editor->placementField(0), "5");
    ASSERT_TRUE(storedClip(clip.id).videoPresentation);
    EXPECT_DOUBLE_EQ(storedClip(clip.id).videoPresentation->placement.scale, 3);
    EXPECT_EQ(undoName(), "Change Video Presentation");
    type(editor->placementField(1), "-2");
    EXPECT_DOUBLE_EQ(storedClip(clip.id).videoPresentation->placement.offsetX, -1);
    EXPECT_DOUBLE_EQ(editor->placementField(1)->value(), -1);

    // A drag leaves the document alone until it ends, then stores one value in one step.
    const size_t before = undoCount();
    editor->beginPlacementDrag();
    editor->setPlacementScale(1.2);
    editor->setPlacementScale(1.5);
    EXPECT_DOUBLE_EQ(storedClip(clip.id).videoPresentation->placement.scale, 3);
    editor->commitPlacementDrag();
    EXPECT_DOUBLE_EQ(storedClip(clip.id).videoPresentation->placement.scale, 1.5);
    EXPECT_EQ(undoCount(), before + 1);
    undo();
    EXPECT_DOUBLE_EQ(storedClip(clip.id).videoPresentation->placement.scale, 3);

    ASSERT_TRUE(editor->presentationPopup()->choose(int(ScreenVideoPresentation::Mode::scroll)));
    EXPECT_EQ(storedClip(clip.id).videoPresentation->mode, ScreenVideoPresentation::Mode::scroll);
    EXPECT_FALSE(editor->placementField(0)->isVisibleTo(editor));
}

TEST_F(ScreenEditorTest, PrimaryScrollPercentMapsOntoTheScreensRange) {
    assemble("phone");
    std::optional<double> scroll = 150;
    std::optional<double> maximum = 300;
    SelectedDeviceScreenEditor probe(devices().front(), state,
                                     {{}, false, {}, {[&] { return maximum; }, nullptr},
                                      {[&] { return scroll; }, [&](const std::optional<double>& v) { scroll = v; }}});
    EXPECT_DOUBLE_EQ(probe.scrollPercent(), 50);
    struct Case {
        double percent;
        double stored;
    };
    for (const Case& c : {Case{120, 300}, Case{-5, 0}, Case{25, 75}}) {
        probe.setScrollPercent(c.percent);
        EXPECT_DOUBLE_EQ(*scroll, c.stored) << c.percent;
    }
    // No known maximum: the percentage maps onto 0...1 (the document has none for this screen).
    maximum.reset();
    state->mutableValues().deviceScreenScrollMaxes.erase(devices().front()->id());
    probe.setScrollPercent(40);
    EXPECT_DOUBLE_EQ(*scroll, 0.4);
    // Without a scroll value and without a video, writing is ignored.
    scroll.reset();
    probe.setScrollPercent(40);
    EXPECT_FALSE(scroll);
}

TEST_F(ScreenEditorTest, TheScreenCardPreviewsTheClipUnderThePlayheadOrItsHeldFrame) {
    assemble("phone");
    // A clip from 2 s: before it, its first frame is held.
    const std::string path = testing::makeTempFolder() + "/late.mp4";
    testing::TestVideoSpec spec;
    spec.path = path;
    spec.frameCount = 16;
    testing::writeTestVideo(spec);
    auto device = devices().front();
    ASSERT_TRUE(state->placeScreenContents(
        {DeviceScreenContentType::video(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString())},
        device->id(), std::nullopt, 2));
    const auto clip = state->screenContentUnits(device->id(), std::nullopt).front();
    ASSERT_DOUBLE_EQ(clip.start, 2);
    state->setSceneTime(2.5);
    FormatSidebarView view(shared);
    auto* editor = openScreenEditor(view);
    auto* card = editor->media()->card();
    // Under the playhead the clip plays in the hover preview, not as a still.
    EXPECT_TRUE(card->videoPreview()->isVisibleTo(card));
    EXPECT_FALSE(card->imagePreview()->isVisibleTo(card));
    EXPECT_FALSE(card->videoPreview()->model()->heldEndpoint);
    EXPECT_EQ(card->videoPreview()->model()->loadedPath(), std::optional<std::string>(path));

    state->setSceneTime(1);
    runMainQueue();
    editor->media()->refresh();
    EXPECT_EQ(card->videoPreview()->model()->heldEndpoint, std::optional(ScreenVideoHold::Endpoint::first));
    EXPECT_EQ(card->videoPreview()->model()->heldDuration(), std::optional<double>(clip.duration));
    EXPECT_FALSE(card->videoPreview()->showsBadge()) << "a held frame is shown still, without the play badge";
}

TEST_F(ScreenEditorTest, TheDisplayPickerEditsTheCoverScreenWithItsOwnSizeMediaAndScroll) {
    assemble("foldable");
    auto device = devices().front();
    FormatSidebarView view(shared);
    auto* editor = openScreenEditor(view);
    auto* picker = editor->displayPicker();
    ASSERT_TRUE(picker) << "a device with two displays offers the picker";
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), "Inner Screen");
    EXPECT_EQ(picker->itemText(1), "Cover Screen");
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(editor->sizeRow()->sizeLabel()->text(), "1768 × 2208");
    EXPECT_FALSE(editor->additionalScroll());

    picker->setCurrentIndex(1);
    emit picker->activated(1);
    runMainQueue();
    EXPECT_EQ(device->validSelectedScreenID(), std::optional<std::string>("outer"));
    EXPECT_EQ(editor->sizeRow()->sizeLabel()->text(), "904 × 2316") << "the cover screen's own size";
    auto* media = editor->media();
    ASSERT_TRUE(media) << "the cover screen has its own media card";

    // A picture taller than the cover screen goes on the cover screen only, and can scroll there.
    QImage tall(904, 6000, QImage::Format_RGB32);
    tall.fill(QColor(30, 90, 200));
    const QString file = home.filePath("tall.png");
    ASSERT_TRUE(tall.save(file));
    emit media->card()->filesChosen({file});
    runMainQueue();
    ASSERT_EQ(state->screenContentUnits(device->id(), "outer").size(), 1u);
    EXPECT_TRUE(state->screenContentUnits(device->id(), std::nullopt).empty()) << "the inner screen keeps its clips";
    EXPECT_EQ(undoName(), "Add Screen Content");
    ASSERT_TRUE(media->card()->imagePreview()->image());
    EXPECT_EQ(media->card()->imagePreview()->image()->size(), QSize(904, 6000));

    editor->refresh();
    auto* scroll = editor->additionalScroll();
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->isVisibleTo(editor)) << "the picture leaves room to scroll";
    const double maximum = additionalScreenMaximumScroll(*std::dynamic_pointer_cast<DeviceScreen>(device->additionalScreens().front()));
    EXPECT_GT(maximum, 0);
    scroll->setScroll(maximum / 2);
    EXPECT_DOUBLE_EQ(state->screenScroll(device->id(), "outer", state->sceneTime()).value_or(-1), maximum / 2);
    EXPECT_FALSE(state->screenScroll(device->id(), std::nullopt, state->sceneTime()).value_or(0) > 0);

    // The scroll animation runs from the current scroll to the end, as one step.
    const size_t before = undoCount();
    scroll->addButton()->click();
    runMainQueue();
    EXPECT_EQ(undoCount(), before + 1);
    state->setSceneTime(std::min(state->totalDuration(), 3.0));
    runMainQueue();
    EXPECT_NEAR(state->screenScroll(device->id(), "outer", state->sceneTime()).value_or(-1), maximum, 1e-6);
    undo();
    EXPECT_NEAR(state->screenScroll(device->id(), "outer", state->sceneTime()).value_or(-1), maximum / 2, 1e-6);

    // Back on the inner screen: its card, no additional scroll.
    picker->setCurrentIndex(0);
    emit picker->activated(0);
    runMainQueue();
    EXPECT_EQ(device->validSelectedScreenID(), std::nullopt);
    EXPECT_FALSE(editor->additionalScroll());
    EXPECT_EQ(editor->sizeRow()->sizeLabel()->text(), "1768 × 2208");
}

TEST_F(ScreenEditorTest, TheSizeRowShowsThePosedPrimaryScreenAndNoneForABrowserWindow) {
    // New devices take explicit poses, so the size is the primary screen's as posed: the document's
    // orientation does not turn it. A browser window has no size row.
    struct Case {
        const char* scene;
        bool landscape;
        std::optional<QString> size;
        const char* name;
    };
    for (const Case& c : {Case{"phone", false, "1125 × 2436", "Generic Phone"},
                          Case{"tablet", false, "1668 × 2388", "Generic Tablet"},
                          Case{"tablet", true, "1668 × 2388", "Generic Tablet"},
                          Case{"Safari on macOS 27", false, std::nullopt, ""}}) {
        SCOPED_TRACE(std::string(c.scene) + (c.landscape ? " landscape" : " portrait"));
        state = PivoraState::make();
        shared = Shared::makeWithState(state);
        shared->setDelegate(owner);
        assemble(c.scene);
        if (c.landscape) state->setOrientation(Orientation::landscape);
        const auto info = screenSizeInfo(*devices().front(), *state);
        ASSERT_EQ(info.has_value(), c.size.has_value());
        if (!info) continue;
        EXPECT_EQ(ScreenSizeExportRow::sizeText(*info), *c.size);
        EXPECT_EQ(info->name, c.name);
    }
    // The copies of the menu.
    const ScreenSizeInfo info{"A \"B\"", 390, 844};
    EXPECT_EQ(ScreenSizeExportRow::svgText(info),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"390\" height=\"844\" viewBox=\"0 0 390 844\">"
              "<rect width=\"390\" height=\"844\" fill=\"#FFFFFF\"/></svg>");
    EXPECT_EQ(ScreenSizeExportRow::frameText(info), "{\"type\":\"FRAME\",\"name\":\"A \\\"B\\\"\",\"width\":390,\"height\":844}");
}

}  // namespace
}  // namespace pivora::test
