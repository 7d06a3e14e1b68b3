// The format sidebar's editor pages and panels over a real document: the Fade and Desktop pages
// (opened, closed by their back buttons, by another selection and by a timeline selection), the
// desktop editors' undo steps, the label editor request, and Getting Started's dismissal.
#include "FormatSidebarFixture.h"

#include "model/screens/DeviceScreenContentPresentationMode.h"

#include <QCheckBox>
#include <QImage>
#include <QToolButton>
#include <QPushButton>

#include "model/screens/DesktopScreenSettings.h"
#include "scene/lighting/SceneFadePresets.h"
#include "timeline/Keyframe.h"
#include "ui/lighting/SceneFadeEditors.h"
#include "ui/editors/SelectedDeviceSidebarEditor.h"
#include "ui/format/DesktopConfigurationSidebar.h"
#include "ui/format/DesktopContentControls.h"
#include "ui/editors/SelectedDeviceScreenEditor.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/graphics/ImageRef.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/GettingStartedView.h"
#include "ui/format/SidebarControls.h"

namespace pivora::test {
namespace {

class SidebarPagesTest : public FormatSidebarTest {
protected:
    void SetUp() override {
        FormatSidebarTest::SetUp();
        UserDefaults::standard().removeObject(DismissedInfo::defaultsKey);
        UserDefaults::standard().removeObject(GettingStartedView::checklistKey);
    }
    void back(FormatSidebarView& view) {
        view.header()->backButton()->click();
        runMainQueue();
    }
};

TEST_F(SidebarPagesTest, FadePageOpensFromTheSidebarAndClosesOnBackOrATimelineSelection) {
    assemble("phone");
    FormatSidebarView view(shared);
    view.setFadeEditorShown(true);
    ASSERT_EQ(view.page(), FormatSidebarView::Page::fade);
    auto* editor = view.pageWidget()->findChild<SceneFadeEditor*>();
    ASSERT_TRUE(editor) << "the page hosts the detailed fade editor";
    editor->presetEditor()->fadeSwitch()->click();
    runMainQueue();
    EXPECT_TRUE(state->values().sceneFade.isEnabled);
    EXPECT_EQ(undoName(), "Change Fade");
    ASSERT_TRUE(editor->presetEditor()->presetPopup()->choose(QString::fromStdString(rawValue(SceneFadePreset::aLot))));
    runMainQueue();
    EXPECT_EQ(matchingPreset(state->values().sceneFade), SceneFadePreset::aLot);
    back(view);
    EXPECT_EQ(view.page(), FormatSidebarView::Page::main);
    EXPECT_FALSE(view.showsFadeEditor());

    // A keyframe selected on the timeline closes the page and shows the animation page.
    auto keyframe = Keyframe::make();
    state->setKeyframes({keyframe, Keyframe::make()});
    view.setFadeEditorShown(true);
    state->setSelectedAnimationKeyframes({keyframe});
    runMainQueue();
    EXPECT_EQ(view.page(), FormatSidebarView::Page::animation);
    EXPECT_FALSE(view.showsFadeEditor());
}

TEST_F(SidebarPagesTest, DesktopRequestsOpenThePageOnlyForShownDevices) {
    assemble("laptop");
    auto device = devices().front();
    FormatSidebarView view(shared);
    shared->notificationCenter()->post("rs.desktopInspectorRequested", DesktopInspectorRequest{"no-such-device", {}});
    runMainQueue();
    EXPECT_EQ(view.page(), FormatSidebarView::Page::main);
    view.setFadeEditorShown(true);
    shared->notificationCenter()->post("rs.desktopInspectorRequested", DesktopInspectorRequest{device->id(), {}});
    runMainQueue();
    EXPECT_EQ(view.page(), FormatSidebarView::Page::desktop);
    EXPECT_FALSE(view.showsFadeEditor());
    // Another selected device closes it.
    state->setSelectedDevice(device);
    runMainQueue();
    EXPECT_EQ(view.page(), FormatSidebarView::Page::selectedDevice);
    EXPECT_FALSE(view.desktopEditorTarget());
}

TEST_F(SidebarPagesTest, LabelEditorRequestsOpenTheSelectedDevicesLabelsSection) {
    assemble("phone");
    auto device = devices().front();
    FormatSidebarView view(shared);
    // Ignored without a selected device, and for another device.
    shared->sceneLabelEditorRequest = SceneLabelEditorRequest{Uuid::random(), device->id(), "top"};
    EXPECT_FALSE(DeviceSidebarExpandedSections::isExpanded(device->id(), "labels"));
    state->setSelectedDevice(device);
    shared->sceneLabelEditorRequest = SceneLabelEditorRequest{Uuid::random(), "other", "top"};
    EXPECT_FALSE(DeviceSidebarExpandedSections::isExpanded(device->id(), "labels"));
    shared->sceneLabelEditorRequest = SceneLabelEditorRequest{Uuid::random(), device->id(), "top"};
    EXPECT_TRUE(DeviceSidebarExpandedSections::isExpanded(device->id(), "labels"));
}

TEST_F(SidebarPagesTest, GettingStartedShowsFirstAndItsDismissalLeavesADivider) {
    assemble("phone");
    FormatSidebarView view(shared);
    auto* panel = view.panel("gettingStarted");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isExpanded()) << "the only panel open on first launch";
    EXPECT_FALSE(view.panel("environment")->isExpanded());
    auto* checklist = panel->content() ? qobject_cast<GettingStartedView*>(panel->content()) : nullptr;
    ASSERT_TRUE(checklist);
    checklist->checkBox(1)->click();
    EXPECT_EQ(GettingStartedView::completedSets(), std::vector<std::string>{"Move camera"});
    checklist->dismissButton()->click();
    runMainQueue();
    EXPECT_TRUE(DismissedInfo::load().gettingStartedSidebar);
    EXPECT_FALSE(view.panel("gettingStarted"));
    EXPECT_TRUE(view.pageWidget()->findChild<QFrame*>("gettingStartedDivider"));
}

TEST_F(SidebarPagesTest, ALaptopsDesktopIsChosenInItsSectionAndConfiguredOnTheDesktopPage) {
    assemble("laptop");
    auto device = devices().front();
    state->setSelectedDevice(device);
    FormatSidebarView view(shared);
    runMainQueue();
    auto* section = view.deviceEditor()->section("desktop");
    ASSERT_TRUE(section) << "a computer model has a Desktop section";
    section->setExpanded(true);
    runMainQueue(5);
    auto* inspector = section->findChild<DesktopPresetInspector*>();
    ASSERT_TRUE(inspector);

    // A preset stores a desktop for the primary screen, one step; the screen editor then edits a desktop.
    ASSERT_TRUE(inspector->presetPopup()->choose(int(DesktopScreenPreset::browserDark)));
    runMainQueue();
    auto stored = storedDesktopScreenSettings(*state, device->id(), std::nullopt);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->preset, DesktopScreenPreset::browserDark);
    EXPECT_EQ(undoName(), "Change Desktop");

    // "Configure…" opens the Desktop page for that screen; each change there is one step.
    auto* configure = inspector->findChild<QPushButton*>("configureDesktop");
    ASSERT_TRUE(configure);
    configure->click();
    runMainQueue();
    ASSERT_EQ(view.page(), FormatSidebarView::Page::desktop);
    ASSERT_TRUE(view.desktopEditorTarget());
    EXPECT_EQ(view.desktopEditorTarget()->deviceID, device->id());
    auto* page = view.pageWidget()->findChild<DesktopConfigurationSidebar*>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->contentInspector()) << "the page ends with the desktop inspector";
    EXPECT_FALSE(page->contentInspector()->activeUnit()) << "no clip on the screen: nothing to inspect";
    const bool dock = page->dockToggle()->isChecked();
    const size_t before = undoCount();
    page->dockToggle()->click();
    runMainQueue();
    EXPECT_EQ(storedDesktopScreenSettings(*state, device->id(), std::nullopt)->showsDock, !dock);
    EXPECT_EQ(undoCount(), before + 1);
    undo();
    EXPECT_EQ(storedDesktopScreenSettings(*state, device->id(), std::nullopt)->showsDock, dock);

    // "No desktop" switches the desktop off and keeps what it was.
    back(view);
    EXPECT_EQ(view.page(), FormatSidebarView::Page::selectedDevice);
    inspector = view.deviceEditor()->section("desktop")->findChild<DesktopPresetInspector*>();
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(inspector->presetPopup()->choose(int(DesktopScreenPreset::none)));
    runMainQueue();
    const auto off = storedDesktopScreenSettings(*state, device->id(), std::nullopt);
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->isEnabled);
    EXPECT_EQ(off->appearance, DesktopAppearance::dark) << "the rest stays for the next time it is switched on";
}

TEST_F(SidebarPagesTest, APhoneHasNoDesktopSection) {
    assemble("phone");
    state->setSelectedDevice(devices().front());
    FormatSidebarView view(shared);
    runMainQueue();
    ASSERT_TRUE(view.deviceEditor());
    EXPECT_FALSE(view.deviceEditor()->section("desktop"));
}

TEST_F(SidebarPagesTest, TheDesktopInspectorEditsHowTheClipSitsOnTheDesktopWithOneStepPerEdit) {
    assemble("laptop");
    auto device = devices().front();
    QImage shot(400, 300, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    ASSERT_TRUE(state->placeScreenContents(
        {DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(shot), "shot.png"))},
        device->id(), std::nullopt, 0));
    state->setSelectedDevice(device);
    FormatSidebarView view(shared);
    runMainQueue();
    view.deviceEditor()->section("screen")->setExpanded(true);
    runMainQueue(5);
    auto* editor = view.deviceEditor()->screenEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->desktopInspector()) << "the imported picture brings a desktop that follows it";

    DesktopScreenSettings desktop;
    desktop.applyPreset(DesktopScreenPreset::window);
    state->setDesktopScreenSettings(device->id(), std::nullopt, desktop, "Change Desktop");
    runMainQueue();
    auto* inspector = editor->desktopInspector();
    ASSERT_TRUE(inspector) << "the screen shows a desktop";
    ASSERT_TRUE(inspector->activeUnit());
    // A clip without presentations sits in a window at scale 1.
    EXPECT_EQ(inspector->presentation(), ScreenVideoPresentation::neutral());
    EXPECT_TRUE(inspector->placementField(0)->isVisibleTo(inspector));

    auto clip = [&] { return state->screenContentUnits(device->id(), std::nullopt).front(); };
    const size_t before = undoCount();
    ASSERT_TRUE(inspector->modePopup()->choose(int(ScreenVideoPresentation::Mode::scroll)));
    EXPECT_EQ(clip().desktopPresentation->mode, ScreenVideoPresentation::Mode::scroll);
    EXPECT_EQ(undoName(), "Change Screen Presentation");
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_FALSE(inspector->placementField(0)->isVisibleTo(inspector));
    inspector->setMode(ScreenVideoPresentation::Mode::window);

    // Typed values are clamped; a drag is one step when it ends.
    inspector->setPlacementComponent(0, 5);
    EXPECT_DOUBLE_EQ(clip().desktopPresentation->placement.scale, 3);
    inspector->setPlacementComponent(1, -2);
    EXPECT_DOUBLE_EQ(clip().desktopPresentation->placement.offsetX, -1);
    const size_t beforeDrag = undoCount();
    inspector->beginPlacementDrag();
    inspector->setPlacementComponent(0, 1.2);
    inspector->setPlacementComponent(0, 1.5);
    EXPECT_DOUBLE_EQ(clip().desktopPresentation->placement.scale, 1.5) << "the clip shows the drag";
    EXPECT_EQ(undoCount(), beforeDrag) << "without an undo step until the drag ends";
    inspector->commitPlacementDrag();
    EXPECT_DOUBLE_EQ(clip().desktopPresentation->placement.scale, 1.5);
    EXPECT_EQ(undoCount(), beforeDrag + 1);
    undo();
    EXPECT_DOUBLE_EQ(clip().desktopPresentation->placement.scale, 3);
    EXPECT_FALSE(clip().videoPresentation) << "the screen's own presentation is left alone";

    // The scroll row, with the screen's range: typed values are limited to it; a drag shows its
    // values on the screen only and stores the last one at the time it began.
    EXPECT_FALSE(inspector->scrollField()->isVisibleTo(inspector)) << "nothing to scroll";
    // Filling the desktop's width, the picture is taller than the content area: it scrolls.
    inspector->setMode(ScreenVideoPresentation::Mode::scroll);
    // No canvas here to show the edited clip: the screen is brought up to date as the canvas would.
    state->applyScreenContents(state->values().shownDevices, 0, DeviceScreenContentPresentationMode::previewScrubbing);
    runMainQueue();
    inspector->refresh();
    const double maximum = state->values().deviceScreenScrollMaxes.at(device->id());
    ASSERT_GT(maximum, 0) << "the desktop computes the scroll range";
    EXPECT_TRUE(inspector->scrollField()->isVisibleTo(inspector));
    auto storedScroll = [&](double time) { return state->screenScroll(device->id(), std::nullopt, time).value_or(-1); };
    inspector->setScrollPercent(150);
    EXPECT_DOUBLE_EQ(storedScroll(0), maximum);
    inspector->setScrollPercent(-5);
    EXPECT_DOUBLE_EQ(storedScroll(0), 0);
    inspector->beginScrollDrag();
    inspector->setScrollPercent(50);
    EXPECT_DOUBLE_EQ(device->desktopScreenScroll, maximum / 2) << "the screen shows the drag";
    EXPECT_DOUBLE_EQ(storedScroll(0), 0) << "the document waits for the drag's end";
    EXPECT_DOUBLE_EQ(inspector->scrollPercent(), 50);
    inspector->commitScrollDrag();
    EXPECT_DOUBLE_EQ(storedScroll(0), maximum / 2);

    // Without a desktop the inspector goes.
    state->setDesktopScreenSettings(device->id(), std::nullopt, std::nullopt, "Change Desktop");
    runMainQueue();
    EXPECT_FALSE(editor->desktopInspector());
}
}  // namespace
}  // namespace pivora::test
