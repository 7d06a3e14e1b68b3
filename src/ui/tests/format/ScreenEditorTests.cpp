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

TEST_F(ScreenEditorTest, DisplayPickerSwitchesBetweenThePrimaryAndTheCoverScreen) {
    assemble("foldable");
    FormatSidebarView view(shared);
    auto* editor = openScreenEditor(view);
    ASSERT_TRUE(editor);
    auto* picker = editor->displayPicker();
    ASSERT_TRUE(picker);
    const auto& screens = *devices().front()->metadata().screens;
    ASSERT_EQ(picker->count(), int(screens.size()));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(editor->media()->card()->objectName(), "mediaCard");

    // The second row stores the cover screen's id; the media card and the size row follow it.
    emit picker->activated(1);
    runMainQueue();
    auto device = devices().front();
    EXPECT_EQ(device->validSelectedScreenID(), std::optional<std::string>(screens[1].id));
    editor = view.deviceEditor()->screenEditor();
    EXPECT_TRUE(editor->additionalScroll());
    EXPECT_EQ(editor->sizeRow()->sizeLabel()->text(),
              ScreenSizeExportRow::sizeText({"", screens[1].pixelSize.width, screens[1].pixelSize.height}));
    // The first row is the primary screen: no id is stored.
    emit editor->displayPicker()->activated(0);
    runMainQueue();
    EXPECT_EQ(device->selectedScreenID.get(), std::nullopt);
    EXPECT_FALSE(view.deviceEditor()->screenEditor()->additionalScroll());
}

TEST_F(ScreenEditorTest, SizeRowTurnsWithTheDocumentsOrientation) {
    assemble("phone");
    auto device = devices().front();
    ASSERT_TRUE(device->metadata().screenSize);
    const Size stored = *device->metadata().screenSize;
    auto info = screenSizeInfo(*device, *state);
    ASSERT_TRUE(info);
    EXPECT_LE(info->width, info->height) << "portrait";
    state->mutableValues().orientation = Orientation::landscape;
    info = screenSizeInfo(*device, *state);
    ASSERT_TRUE(info);
    EXPECT_GE(info->width, info->height) << "landscape";
    EXPECT_EQ(std::max(info->width, info->height), std::max(stored.width, stored.height));
    EXPECT_EQ(ScreenSizeExportRow::sizeText({"x", 1179, 2556}), "1179 × 2556");
    EXPECT_EQ(ScreenSizeExportRow::frameText({"A \"B\"", 10, 20}),
              "{\"type\":\"FRAME\",\"name\":\"A \\\"B\\\"\",\"width\":10,\"height\":20}");
}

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

TEST_F(ScreenEditorTest, StillImagesOfComputerScreensUseTheUserWidePresentation) {
    assemble("laptop");
    auto device = devices().front();
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    device->setScreenContents(
        DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(picture), "shot", true)),
        false, false, false);
    FormatSidebarView view(shared);
    auto* editor = openScreenEditor(view);
    ASSERT_FALSE(editor->activeVideoUnit());
    ASSERT_TRUE(editor->showsPresentationControls()) << "a computer model";
    EXPECT_EQ(editor->presentationMode(), ScreenVideoPresentation::Mode::scroll);

    ASSERT_TRUE(editor->presentationPopup()->choose(int(ScreenVideoPresentation::Mode::window)));
    EXPECT_TRUE(ContentWindowDefaults::isEnabled());
    EXPECT_TRUE(editor->isRefreshingScreenContent());
    EXPECT_FALSE(editor->presentationPopup()->isEnabled());
    EXPECT_TRUE(runMainQueueUntil([&] { return !editor->isRefreshingScreenContent(); }));
    EXPECT_TRUE(editor->presentationPopup()->isEnabled());
    ASSERT_TRUE(device->screenContents().asImage()) << "the picture is installed again";

    // No clip: the placement goes to the defaults, clamped, without an undo step.
    const size_t before = undoCount();
    type(editor->placementField(0), "5");
    type(editor->placementField(2), "-2");
    EXPECT_DOUBLE_EQ(ContentWindowDefaults::placement().scale, 3);
    EXPECT_DOUBLE_EQ(ContentWindowDefaults::placement().offsetY, -1);
    EXPECT_DOUBLE_EQ(editor->placementField(0)->value(), 3);
    EXPECT_EQ(undoCount(), before);
    // A drag without a clip writes directly: nothing waits for its end.
    editor->beginPlacementDrag();
    editor->setPlacementOffsetX(0.5);
    EXPECT_DOUBLE_EQ(ContentWindowDefaults::placement().offsetX, 0.5);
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

TEST_F(ScreenEditorTest, AdditionalScreenScrollAppearsForTallContentAndAddsAnAnimation) {
    assemble("foldable");
    auto device = devices().front();
    ASSERT_FALSE(device->deviceScreens().empty());
    auto cover = device->deviceScreens().front();
    AdditionalScreenScrollEditor editor(cover);
    EXPECT_TRUE(editor.isHidden()) << "nothing on the screen: nothing to scroll";

    const Size screen = cover->metadata().pixelSize;
    QImage tall(int(screen.width), int(screen.height * 3), QImage::Format_RGB32);
    tall.fill(Qt::darkGreen);
    ASSERT_TRUE(state->placeScreenContents(
        {DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(tall), "tall", true))},
        device->id(), cover->metadata().id, 0));
    editor.refresh();
    EXPECT_FALSE(editor.isHidden());
    const double maximum = additionalScreenMaximumScroll(*cover);
    EXPECT_GT(maximum, 0);

    editor.slider()->setValue(editor.slider()->maximum() / 4);
    EXPECT_NEAR(editor.scroll(), maximum / 4, 1e-3);
    state->undoManager()->removeAllActions();
    editor.addButton()->click();
    const auto units = state->screenScrollUnits(device->id(), cover->metadata().id);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_NEAR(units.front().startScroll, maximum / 4, 1e-3);
    EXPECT_NEAR(units.front().endScroll, maximum, 1e-9);
    EXPECT_EQ(undoName(), "Add Screen Scroll");
}

}  // namespace
}  // namespace pivora::test
