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

}  // namespace
}  // namespace pivora::test
