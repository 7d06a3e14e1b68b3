// The format sidebar over a real document: page choice by selection, the device page's edits (each
// one undo step), the environment and background panels, screen media imports and the device list.
#include "FormatSidebarFixture.h"

#include <filesystem>

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "model/catalogue/RecentDeviceScenes.h"
#include "platform/graphics/ImageRef.h"
#include "platform/scenegraph/Node.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/DevicePoseMenu.h"
#include "scene/assembly/BuiltInSceneThumbnails.h"
#include "ui/format/ScenePickerSheet.h"
#include "ui/shell/SidebarColumn.h"
#include "ui/format/DeviceSidebarEditor.h"
#include "ui/format/EnvironmentSidebarEditor.h"
#include "ui/format/SidebarControls.h"
#include "ui/format/SidebarDeviceList.h"
#include "timeline/Keyframe.h"
#include "ui/editors/AnimationEditors.h"
#include "ui/editors/MaterialContentsEditor.h"
#include "ui/lighting/BackgroundSidebarEditor.h"
#include "ui/lighting/SkyEditor.h"
#include "ui/editors/DownsampledScreenImage.h"
#include "ui/editors/MediaCards.h"
#include "ui/editors/SelectedDeviceEditor.h"
#include "ui/editors/SelectedDeviceSidebarEditor.h"
#include "ui/editors/SpanUnitEditors.h"
#include "ui/editors/TransformValues.h"

namespace pivora::test {
namespace {

// Types text into a number field and presses Return, as the user would.
void type(InspectorField* field, const QString& text) {
    auto* edit = field->spinBox()->findChild<QLineEdit*>();
    edit->setText(text);
    field->spinBox()->interpretText();
}

ChevronSidebarView* open(ChevronSidebarView* section) {
    section->setExpanded(true);
    runMainQueue(5);
    return section;
}

TEST_F(FormatSidebarTest, SelectingADeviceShowsItsPageAndBackReturnsToTheList) {
    assemble("phone");
    FormatSidebarView view(shared);
    ASSERT_EQ(view.page(), FormatSidebarView::Page::main);
    ASSERT_EQ(view.deviceList()->rows().size(), 1u);

    view.deviceList()->rows().front()->selectButton()->click();
    EXPECT_EQ(state->values().selectedDevice, devices().front());
    ASSERT_EQ(view.page(), FormatSidebarView::Page::selectedDevice);
    EXPECT_EQ(view.header()->title().toStdString(), devices().front()->displayName(devices()));
    ASSERT_TRUE(view.deviceEditor());
    EXPECT_TRUE(view.deviceEditor()->section("screen"));
    EXPECT_TRUE(view.deviceEditor()->section("appearance"));
    EXPECT_FALSE(view.deviceEditor()->section("lidRotation"));  // a phone has no lid

    // A selection made elsewhere (the canvas) is followed in the next turn.
    state->setSelectedDevice(nullptr);
    runMainQueue();
    EXPECT_EQ(view.page(), FormatSidebarView::Page::main);
    state->setSelectedDevice(devices().front());
    runMainQueue();
    EXPECT_EQ(view.page(), FormatSidebarView::Page::selectedDevice);
    view.header()->backButton()->click();
    EXPECT_EQ(view.page(), FormatSidebarView::Page::main);
    EXPECT_FALSE(state->values().selectedDevice);
}

TEST_F(FormatSidebarTest, AppearanceEditsAreOneUndoStepEachAndFollowUndo) {
    assemble("phone");
    auto device = devices().front();
    state->setSelectedDevice(device);
    FormatSidebarView view(shared);
    auto* page = view.deviceEditor();
    ASSERT_TRUE(page);
    open(page->section("appearance"));
    ASSERT_TRUE(page->caseColorWell());

    const auto before = state->deviceCaseColor(*device);
    const Color red = Color::srgb(1, 0, 0);
    page->caseColorWell()->chooseColor(red);
    EXPECT_EQ(state->deviceCaseColor(*device), red);
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(undoName(), "Change Device Color");

    page->clayToggle()->click();
    EXPECT_TRUE(state->deviceClayEnabled(*device));
    EXPECT_EQ(undoCount(), 2u);
    EXPECT_EQ(undoName(), "Toggle Device Clay Mode");

    const bool glass = state->deviceShowsGlass(*device);
    page->glassToggle()->click();
    EXPECT_NE(state->deviceShowsGlass(*device), glass);
    EXPECT_EQ(undoName(), "Change Glass Reflections");

    // Undo changes the document; the page shows the document again.
    undo();
    undo();
    runMainQueue();
    EXPECT_FALSE(page->clayToggle()->isChecked());
    undo();
    runMainQueue();
    EXPECT_EQ(state->deviceCaseColor(*device), before);
    EXPECT_EQ(page->caseColorWell()->color(), before);
}

TEST_F(FormatSidebarTest, TransformFieldsTakeArithmeticAndLeaveOneUndoStep) {
    assemble("phone");
    auto device = devices().front();
    state->setSelectedDevice(device);
    FormatSidebarView view(shared);
    open(view.deviceEditor()->section("transform"));
    auto* editor = view.deviceEditor()->transformEditor();
    ASSERT_TRUE(editor);
    using C = SelectedDeviceEditor::Component;
    // The fields show where the device's node stands.
    const auto node = device->rootNodeTransform();
    ASSERT_TRUE(node);
    EXPECT_NEAR(editor->field(C::positionY)->value(), node->position[1], 0.005);
    EXPECT_NEAR(editor->field(C::rotationX)->value(), node->eulerAngles[0] * 57.29577951308232, 0.005);
    const auto start = device->deviceNodeTransform.get();

    struct Case {
        C component;
        const char* text;
        double stored;  // position and scale as typed, rotation in radians
        const char* action;
    };
    const Case cases[] = {
        {C::positionX, "10+5", 15, "Move Device"},
        {C::positionY, "(2-0.5)*2", 3, "Move Device"},
        {C::rotationY, "q", 0.5 * M_PI, "Rotate Device"},  // a quarter turn in degrees
        {C::rotationZ, "45", 45 * 0.017453292519943295, "Rotate Device"},
        {C::scale, "0", 0.1, "Scale Device"},  // zero is never stored
        {C::scale, "-1", -1, "Scale Device"},
    };
    size_t steps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        type(editor->field(c.component), c.text);
        const auto t = device->deviceNodeTransform.get();
        const double values[] = {t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y, t.rotation.z, t.scale};
        EXPECT_NEAR(values[int(c.component)], c.stored, 1e-9);
        EXPECT_TRUE(device->isNodeTransformInSync()) << "the node takes the edit";
        EXPECT_EQ(undoCount(), ++steps);
        EXPECT_EQ(undoName(), c.action);
    }
    // The rotation field shows degrees.
    EXPECT_NEAR(editor->field(C::rotationY)->value(), 90, 1e-6);

    // Undoing every step brings back the transform from before.
    for (size_t i = 0; i < steps; ++i) undo();
    EXPECT_EQ(device->deviceNodeTransform.get(), start);

    // A drag over many steps is one undo step; a drag that ends where it began is none.
    auto* x = editor->field(C::positionX);
    const size_t before = undoCount();
    x->beginDrag();
    for (int step = 1; step <= 20; ++step) x->dragBy(step * 3);
    x->endDrag();
    EXPECT_NE(device->deviceNodeTransform.get().position.x, start.position.x);
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(undoName(), "Move Device");
    x->beginDrag();
    x->dragBy(40);
    x->dragBy(0);
    x->endDrag();
    EXPECT_EQ(undoCount(), before + 1);
}

TEST_F(FormatSidebarTest, TransformValuesCopyPasteAndReset) {
    assemble("phone");
    auto device = devices().front();
    SelectedDeviceEditor editor(device);
    auto moved = device->deviceNodeTransform.get();
    moved.position = {1, 2, 3};
    moved.rotation = {0, 0.5 * M_PI, 0};
    moved.scale = 2;
    device->setEulerAngles(moved);
    editor.copyAllTransformValues();
    EXPECT_EQ(TransformValues::fromPasteboard(), (TransformValues{{1, 2, 3}, {0, 90, 0}, 2}));

    editor.resetTransform();
    EXPECT_EQ(undoName(), "Reset Device Transform");
    EXPECT_EQ(device->deviceNodeTransform.get().scale, 1);
    const size_t afterReset = undoCount();
    editor.resetTransform();  // already at home: no step
    EXPECT_EQ(undoCount(), afterReset);

    QApplication::clipboard()->setText("position 4 5 6\nrotation 0 0 180");
    editor.pasteAllTransformValues();
    const auto pasted = device->deviceNodeTransform.get();
    EXPECT_EQ(pasted.position, glm::dvec3(4, 5, 6));
    EXPECT_NEAR(pasted.rotation.z, M_PI, 1e-12);
    EXPECT_EQ(pasted.scale, 1);  // no scale line: the scale stays
    EXPECT_EQ(undoName(), "Paste Device Transform");

    QApplication::clipboard()->clear();
    const size_t steps = undoCount();
    editor.pasteAllTransformValues();
    EXPECT_EQ(undoCount(), steps);
    EXPECT_EQ(device->deviceNodeTransform.get(), pasted);
}

TEST_F(FormatSidebarTest, LidAngleEditsTheLaptopsLidAsOneStep) {
    assemble("laptop");
    auto device = devices().front();
    state->setSelectedDevice(device);
    FormatSidebarView view(shared);
    auto* section = view.deviceEditor()->section("lidRotation");
    ASSERT_TRUE(section) << "a laptop edits its lid";
    open(section);
    auto* field = view.deviceEditor()->lidRotationField();
    ASSERT_TRUE(field);
    const double start = view.lidRotation().value_or(99);
    EXPECT_NEAR(field->value(), start, 0.005);  // the hinge's angle before any edit
    type(field, "0.5+0.25");
    EXPECT_NEAR(view.lidRotation().value_or(0), 0.75, 1e-9);
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(undoName(), "Change Rotation");
    undo();
    EXPECT_NEAR(view.lidRotation().value_or(99), start, 1e-6);
    EXPECT_NEAR(field->value(), start, 0.005);
}

TEST_F(FormatSidebarTest, EnvironmentAndBackgroundEditsAreOneStepEach) {
    assemble("phone");
    FormatSidebarView view(shared);
    open(view.panel("environment"));
    auto* environment = view.environmentEditor();
    ASSERT_TRUE(environment);

    ASSERT_TRUE(environment->popup()->choose(int(MaterialContents::ContentType::gradientPreset)));
    EXPECT_EQ(state->values().environmentContents.contentType, MaterialContents::ContentType::gradientPreset);
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(undoName(), "Change Light Source");
    // "Screens only" can be shown but not chosen.
    EXPECT_FALSE(environment->popup()->choose(EnvironmentSidebarEditor::screensOption));

    type(environment->rotationField(), "90/2");
    EXPECT_EQ(state->values().environmentReflectionRotationDegrees, 45);
    EXPECT_EQ(undoName(), "Rotate Reflections");
    const size_t beforeDrag = undoCount();
    environment->rotationField()->beginDrag();
    for (int step = 1; step <= 10; ++step) environment->rotationField()->dragBy(step * 10);
    environment->rotationField()->endDrag();
    EXPECT_NE(state->values().environmentReflectionRotationDegrees, 45);
    EXPECT_LE(state->values().environmentReflectionRotationDegrees, 180);
    EXPECT_EQ(undoCount(), beforeDrag + 1);
    undo();
    EXPECT_EQ(state->values().environmentReflectionRotationDegrees, 45);

    environment->backgroundSwitch()->click();
    EXPECT_TRUE(state->values().showEnvironmentBackground);
    EXPECT_EQ(undoName(), "Show Environment Background");

    // Screens light the scene: only the pop-up stays, showing "Screens only".
    state->setLighting(SceneLightSource::screens, std::nullopt);
    runMainQueue();
    EXPECT_TRUE(environment->environmentPart()->isHidden());
    EXPECT_EQ(environment->popup()->currentText(), "Screens only");

    open(view.panel("background"));
    ASSERT_TRUE(view.backgroundEditor());
    auto* background = view.backgroundEditor()->contentsEditor();
    ASSERT_TRUE(background);
    const size_t beforeBackground = undoCount();
    background->chooseType(MaterialContents::ContentType::linear);
    EXPECT_EQ(state->values().sceneBackgroundContents.contentType, MaterialContents::ContentType::linear);
    EXPECT_EQ(undoCount(), beforeBackground + 1);
    ASSERT_TRUE(background->colorWell(1));
    background->colorWell(1)->chooseColor(Color::srgb(0, 0, 1));
    EXPECT_EQ(state->values().sceneBackgroundContents.gradientSettings.end, Color::srgb(0, 0, 1));
    EXPECT_EQ(undoCount(), beforeBackground + 2);
    EXPECT_EQ(undoName(), "Change Scene Background");
    undo();
    runMainQueue();
    EXPECT_NE(state->values().sceneBackgroundContents.gradientSettings.end, Color::srgb(0, 0, 1));

    // Transparent and back: the gradient returns with its settings; while transparent only the
    // switch is shown.
    auto* editor = view.backgroundEditor();
    const auto gradient = state->values().sceneBackgroundContents;
    editor->transparentSwitch()->click();
    EXPECT_EQ(state->values().sceneBackgroundContents.contentType, MaterialContents::ContentType::transparent);
    EXPECT_FALSE(editor->contentsEditor());
    editor->transparentSwitch()->click();
    EXPECT_EQ(state->values().sceneBackgroundContents, gradient);
    ASSERT_TRUE(editor->contentsEditor());
    EXPECT_EQ(undoName(), "Change Scene Background");
    // Contents made transparent without a remembered type come back as a colour.
    MaterialContents clear;
    clear.contentType = MaterialContents::ContentType::transparent;
    state->setSceneBackgroundContents(clear);
    editor->refresh();
    editor->setTransparent(false);
    EXPECT_EQ(state->values().sceneBackgroundContents.contentType, MaterialContents::ContentType::color);

    // A sky that came from elsewhere shows the sky editor; its fields, ground colour and Reset.
    MaterialContents sky;
    sky.contentType = MaterialContents::ContentType::sky;
    sky.skySettings.groundColor = Color::srgb(1, 0, 0);
    state->setSceneBackgroundContents(sky);
    editor->refresh();
    auto* skyEditor = editor->contentsEditor()->skyEditor();
    ASSERT_TRUE(skyEditor);
    ASSERT_EQ(skyEditor->fields().size(), 10u);
    EXPECT_TRUE(skyEditor->fields()[8]->label()->text().isEmpty());
    EXPECT_FALSE(skyEditor->groundColorSwitch()->isChecked()) << "the switch starts off whatever is stored";
    skyEditor->fields()[3]->enterValue(0.2);  // "Elev"
    EXPECT_FLOAT_EQ(state->values().sceneBackgroundContents.skySettings.sunElevation, 0.2f);
    skyEditor->groundColorSwitch()->click();
    EXPECT_EQ(state->values().sceneBackgroundContents.skySettings.groundColor, Color::srgb(0, 1, 0));
    skyEditor->groundColorSwitch()->click();
    EXPECT_EQ(state->values().sceneBackgroundContents.skySettings.groundColor, std::nullopt);
    skyEditor->lightingSwitch()->click();
    EXPECT_TRUE(state->values().sceneBackgroundContents.skySettings.useAsLighting);
    skyEditor->resetButton()->click();
    EXPECT_EQ(state->values().sceneBackgroundContents.skySettings, MaterialContents::SkySettings{});
    EXPECT_EQ(undoName(), "Change Scene Background");
}

TEST_F(FormatSidebarTest, ImportingAnImageThroughTheScreenSectionPutsItOnTheScreen) {
    assemble("phone");
    auto device = devices().front();
    state->setSelectedDevice(device);
    FormatSidebarView view(shared);
    open(view.deviceEditor()->section("screen"));
    auto* media = view.deviceEditor()->screenMedia();
    ASSERT_TRUE(media);

    QImage picture(90, 160, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    const QString file = home.filePath("shot.png");
    ASSERT_TRUE(picture.save(file));
    emit media->card()->filesChosen({home.filePath("notes.txt"), file});
    runMainQueue();

    // The picture becomes the screen's clip (the text file is passed over).
    // The size of the one clip's picture; none when the screen holds anything else.
    auto clipImageSize = [&]() -> std::optional<QSize> {
        const auto clips = state->screenContentUnits(device->id(), std::nullopt);
        const auto* image = clips.size() == 1 ? clips.front().content.asImage() : nullptr;
        if (!image || !image->image) return std::nullopt;
        return image->image->size();
    };
    const auto clips = state->screenContentUnits(device->id(), std::nullopt);
    ASSERT_EQ(clips.size(), 1u);
    const auto* shown = clips.front().content.asImage();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->image);
    EXPECT_EQ(shown->image->size(), QSize(90, 160));
    EXPECT_EQ(shown->sourceName, std::optional<std::string>("shot.png"));
    EXPECT_EQ(undoName(), "Add Screen Content");
    // The card previews the picture through its reduced copy.
    EXPECT_TRUE(media->card()->imagePreview()->isVisibleTo(media->card()));
    ASSERT_TRUE(media->card()->imagePreview()->image());
    EXPECT_EQ(media->card()->imagePreview()->image()->size(), QSize(90, 160));

    // A pasted picture replaces the clip under the playhead; nothing readable changes nothing.
    QImage pasted(40, 40, QImage::Format_RGB32);
    pasted.fill(Qt::red);
    QApplication::clipboard()->setImage(pasted);
    media->card()->pasteButton()->click();
    EXPECT_EQ(clipImageSize(), std::optional<QSize>(QSize(40, 40)));
    EXPECT_EQ(undoName(), "Replace Screen Content");
    QApplication::clipboard()->clear();
    media->card()->pasteButton()->click();
    EXPECT_EQ(clipImageSize(), std::optional<QSize>(QSize(40, 40)));
}

TEST_F(FormatSidebarTest, DeviceListAddsSelectsAndRemovesDevices) {
    assemble("phone");
    FormatSidebarView view(shared);
    ASSERT_EQ(view.deviceList()->rows().size(), 1u);

    ASSERT_TRUE(view.addDevice("tablet"));
    runMainQueue();
    ASSERT_EQ(devices().size(), 2u);
    // The added device is selected; back on the list it has its own row.
    EXPECT_EQ(state->values().selectedDevice, devices().back());
    EXPECT_EQ(view.page(), FormatSidebarView::Page::selectedDevice);
    view.deselectDevice();
    ASSERT_EQ(view.deviceList()->rows().size(), 2u);

    // Two devices of one model: the second is numbered.
    ASSERT_TRUE(view.addDevice("tablet"));
    view.deselectDevice();
    ASSERT_EQ(view.deviceList()->rows().size(), 3u);
    EXPECT_EQ(view.deviceList()->rows()[2]->selectButton()->toolTip().toStdString(),
              "Select " + devices()[2]->displayName(devices()));
    EXPECT_NE(devices()[1]->displayName(devices()), devices()[2]->displayName(devices()));

    view.deviceList()->rows()[1]->selectButton()->click();
    EXPECT_EQ(state->values().selectedDevice, devices()[1]);
    view.deselectDevice();

    // The delete button is inert until its row is hovered.
    auto* row = view.deviceList()->rows()[1];
    EXPECT_FALSE(row->deleteButton()->isEnabled());
    const auto removed = devices()[1];
    row->setHovering(true);
    row->deleteButton()->click();
    // The deletion runs in a later turn; the list follows the document by itself.
    EXPECT_TRUE(runMainQueueUntil([&] { return view.deviceList()->rows().size() == 2u; }));
    const auto remaining = devices();
    ASSERT_EQ(remaining.size(), 2u);
    EXPECT_EQ(std::count(remaining.begin(), remaining.end(), removed), 0);
    EXPECT_EQ(undoName(), "Delete Device");
    undo();
    EXPECT_EQ(devices().size(), 3u);
    EXPECT_TRUE(runMainQueueUntil([&] { return view.deviceList()->rows().size() == 3u; }));
}

TEST_F(FormatSidebarTest, PanelsKeepTheirOpenStateAndSectionsArePerDevice) {
    assemble("phone");
    ASSERT_TRUE(canvas);
    canvas->loadDeviceScene("tablet");
    const auto a = devices()[0], b = devices()[1];
    {
        FormatSidebarView view(shared);
        EXPECT_FALSE(view.panel("environment")->isExpanded());
        open(view.panel("environment"));
    }
    FormatSidebarView again(shared);
    EXPECT_TRUE(again.panel("environment")->isExpanded());
    EXPECT_TRUE(SidebarPanel::load().environment);
    EXPECT_TRUE(SidebarPanel::load().gettingStarted);

    state->setSelectedDevice(a);
    again.refresh();
    open(again.deviceEditor()->section("screen"));
    EXPECT_TRUE(DeviceSidebarExpandedSections::isExpanded(a->id(), "screen"));
    EXPECT_FALSE(DeviceSidebarExpandedSections::isExpanded(b->id(), "screen"));
    again.deviceEditor()->section("screen")->setExpanded(false);
    EXPECT_EQ(DeviceSidebarExpandedSections::read().count(a->id()), 0u);

    // A stored value missing a key does not decode.
    UserDefaults::standard().setObject(SidebarPanel::defaultsKey, nlohmann::json{{"environment", true}});
    EXPECT_EQ(SidebarPanel::load(), SidebarPanel{});
}

TEST_F(FormatSidebarTest, ShadowChoiceWritesTheAppearanceAsOneStep) {
    assemble("phone");
    FormatSidebarView view(shared);
    open(view.panel("deviceStyle"));
    auto* editor = view.deviceStyleEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->shadowPopup()->choose(int(DeviceSidebarEditor::ShadowChoice::customBottom)));
    EXPECT_EQ(state->values().shadowAppearance.mode, ShadowAppearance::Mode::custom);
    EXPECT_EQ(state->values().shadowAppearance.customSettings.placement, RealShadowSettings::Placement::bottom);
    EXPECT_EQ(undoCount(), 1u);
    ASSERT_TRUE(editor->field("Plane Y"));
    EXPECT_FALSE(editor->field("Plane Z"));
    type(editor->field("Softness"), "2*5");
    EXPECT_EQ(state->values().shadowAppearance.customSettings.softness, 10);
    EXPECT_EQ(undoCount(), 2u);
    undo();
    EXPECT_EQ(editor->field("Softness")->value(), RealShadowSettings::placementDefaults(RealShadowSettings::Placement::bottom).softness);
    ASSERT_TRUE(editor->shadowPopup()->choose(int(DeviceSidebarEditor::ShadowChoice::none)));
    EXPECT_EQ(state->values().shadowAppearance.mode, ShadowAppearance::Mode::none);
}

}  // namespace
}  // namespace pivora::test

namespace pivora::test {
namespace {

TEST_F(FormatSidebarTest, PoseMenuAppliesAPoseAsOneStepAndShowsCustomOtherwise) {
    assemble("laptop");
    auto device = devices().front();
    // The generated laptop under the name of a catalogue laptop, whose poses it then offers.
    auto metadata = device->metadata();
    metadata.model = "MacBook Neo";
    device->publishedMetadata = metadata;
    state->setSelectedDevice(device);
    FormatSidebarView view(shared);
    auto* menu = view.header()->findChild<DevicePoseMenu*>("devicePoseMenu");
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->isHidden()) << "a laptop offers several poses";
    // Every pose item carries its id; pick the first one the device is not in.
    int target = -1;
    for (int i = 0; i < menu->count(); ++i)
        if (menu->itemData(i).isValid() && i != menu->currentIndex()) target = i;
    ASSERT_GE(target, 0);
    const QString chosen = menu->itemText(target);
    ASSERT_TRUE(menu->choosePose(menu->itemData(target).toString().toStdString()));
    EXPECT_EQ(undoName(), "Change Device Pose");
    runMainQueue();
    EXPECT_EQ(menu->currentText(), chosen);
    EXPECT_FALSE(menu->choosePose("no such pose"));

    // Turned by hand away from every pose, the device is in "Custom", which cannot be chosen.
    auto turned = device->deviceNodeTransform.get();
    turned.rotation.y += 0.3;
    device->setEulerAngles(turned);
    menu->refresh();
    EXPECT_EQ(menu->currentText(), "Custom");
    EXPECT_FALSE(menu->itemData(0).isValid());
}

}  // namespace
}  // namespace pivora::test

namespace pivora::test {
namespace {

TEST_F(FormatSidebarTest, AnimationPageEditsEasingDurationAndJumpCutOfSelectedKeyframes) {
    assemble("phone");
    auto first = Keyframe::make(), second = Keyframe::make();
    second->easing = Easing::named("Linear");
    state->setKeyframes({first, second});
    std::vector<std::string> posted;
    auto token = shared->notificationCenter()->addObserver("rs.keyframePropertiesChanged",
                                                           [&](const Notification& n) { posted.push_back(n.name); });
    FormatSidebarView view(shared);
    state->setSelectedAnimationKeyframes({first});
    runMainQueue();
    ASSERT_EQ(view.page(), FormatSidebarView::Page::animation);
    auto* editor = view.pageWidget()->findChild<AnimationSidebarEditor*>("animationEditor");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->timingControls()) << "one item: its timing is shown";

    type(editor->timingControls()->durationField(), "1+1.5");
    EXPECT_DOUBLE_EQ(first->duration.get(), 2.5);
    EXPECT_EQ(posted.size(), 1u);
    editor->timingControls()->jumpCutToggle()->click();
    EXPECT_TRUE(first->isJumpcut.get());
    EXPECT_EQ(posted.size(), 2u);
    // The duration is held within 0.1 to 10 s.
    type(editor->timingControls()->durationField(), "0");
    EXPECT_DOUBLE_EQ(first->duration.get(), 0.1);
    type(editor->timingControls()->durationField(), "60/2");
    EXPECT_DOUBLE_EQ(first->duration.get(), 10);
    EXPECT_EQ(posted.size(), 4u);

    // Two items that disagree: "Mixed" and no timing; a choice eases both with the catalogue's object.
    state->setSelectedAnimationKeyframes({first, second});
    runMainQueue();
    editor = view.pageWidget()->findChild<AnimationSidebarEditor*>("animationEditor");
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->timingControls());
    EXPECT_EQ(editor->easingPicker()->currentText(), EasingPickerView::mixedTitle);
    editor->easingPicker()->chooseEasing(Easing::named("In Out"));
    EXPECT_EQ(first->easing, Easing::named("In Out"));
    EXPECT_EQ(second->easing, Easing::named("In Out"));
    EXPECT_EQ(editor->easingPicker()->currentText(), "In Out");
    EXPECT_EQ(posted.size(), 5u);
    shared->notificationCenter()->removeObserver(token);
}

}  // namespace
}  // namespace pivora::test

namespace pivora::test {
namespace {

TEST_F(FormatSidebarTest, LidRotationUnitEditorChangesOneUnitAndDeletesTheSelection) {
    assemble("laptop");
    auto device = devices().front();
    state->setSelectedDevice(device);
    const auto unit = state->addLidRotationUnit(device->id(), 0.0, 0.1, 0.5, 2.0);
    ASSERT_TRUE(unit);
    FormatSidebarView view(shared);
    state->setSelectedDeviceLidRotationUnitIDs({{device->id(), {unit->id}}});
    runMainQueue();
    ASSERT_EQ(view.page(), FormatSidebarView::Page::animation);
    EXPECT_EQ(view.header()->title(), "Lid Rotation");
    auto* editor = view.pageWidget()->findChild<SpanUnitSidebarEditor*>("spanUnitEditor");
    ASSERT_TRUE(editor);
    const size_t steps = undoCount();

    editor->easingPicker()->chooseEasing(Easing::named("Linear"));
    EXPECT_EQ(state->lidRotationUnits(device->id()).front().easingName, "Linear");
    EXPECT_EQ(undoCount(), steps + 1);
    EXPECT_EQ(undoName(), "Change Rotation");
    type(editor->timingControls()->durationField(), "3/2");
    EXPECT_DOUBLE_EQ(state->lidRotationUnits(device->id()).front().duration, 1.5);
    EXPECT_EQ(undoCount(), steps + 2);
    EXPECT_EQ(editor->deleteButton()->text().toStdString().rfind("Delete Lid Rotation", 0), 0u);

    editor->deleteButton()->click();
    EXPECT_TRUE(state->lidRotationUnits(device->id()).empty());
    EXPECT_EQ(state->values().selectedDeviceLidRotationUnitIDs.count(device->id()), 0u);
    runMainQueue();
    EXPECT_EQ(view.page(), FormatSidebarView::Page::selectedDevice);
    undo();
    EXPECT_EQ(state->lidRotationUnits(device->id()).size(), 1u);
}

}  // namespace
}  // namespace pivora::test

namespace pivora::test {
namespace {

TEST_F(FormatSidebarTest, ExplosionLevitatesTheDeviceAndItsHintGoesForGood) {
    assemble("phone");
    UserDefaults::standard().removeObject("dsmsinfo");
    FormatSidebarView view(shared);
    ArtboardEditor editor({[&] { return view.levitation(); }, [&](const double& v) { view.setLevitation(v); }});
    EXPECT_FALSE(editor.hint()->isHidden());
    type(editor.levitationField(), "0.02*2");
    EXPECT_NEAR(state->levitation(devices().front()->id(), state->sceneTime()), 0.04, 1e-9);
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(undoName(), "Change Levitation");
    editor.dismissHint();
    EXPECT_TRUE(editor.hint()->isHidden());
    ArtboardEditor again({[] { return 0.0; }, nullptr});
    EXPECT_TRUE(again.hint()->isHidden());
    UserDefaults::standard().removeObject("dsmsinfo");
}

}  // namespace
}  // namespace pivora::test

namespace pivora::test {
namespace {

TEST_F(FormatSidebarTest, TheScenePickerOffersRecentScenesFirstAndRemembersTheChosenOne) {
    assemble("phone");
    UserDefaults::standard().setStringArray(kRecentDeviceScenesKey, {"no such scene", "tablet", "laptop"});
    FormatSidebarView view(shared);
    auto phone = devices().front();
    phone->deviceNode()->parent()->setPosition({3, 1, 0});

    view.openScenePicker(phone);
    auto* sheet = view.scenePicker();
    ASSERT_TRUE(sheet);
    // The recent scenes still in the catalogue lead, most recent first.
    ASSERT_GT(sheet->grid()->count(), 2);
    const auto nameAt = [&](int row) { return sheet->grid()->item(row)->text().toStdString(); };
    const auto entries = sceneCatalogueEntries();
    const auto displayName = [&](const std::string& name) {
        for (const auto& entry : entries)
            if (entry.name == name) return entry.displayName;
        return std::string();
    };
    EXPECT_EQ(nameAt(0), displayName("tablet"));
    EXPECT_EQ(nameAt(1), displayName("laptop"));

    ASSERT_TRUE(sheet->choose("laptop"));
    runMainQueue();
    ASSERT_EQ(devices().size(), 1u);
    auto replacement = devices().front();
    EXPECT_NE(replacement, phone);
    EXPECT_EQ(replacement->deviceNode()->parent()->position(), glm::vec3(3, 1, 0));
    EXPECT_EQ(recentDeviceScenes(), (std::vector<std::string>{"laptop", "no such scene", "tablet"}));
    sheet->close();
    UserDefaults::standard().removeObject(kRecentDeviceScenesKey);
}

}  // namespace
}  // namespace pivora::test

namespace pivora::test {
namespace {

// A picture the download host left in the scenes folder for `name`: one colour, so the test can
// tell it on screen.
void leaveDownloadedPicture(const std::string& name, Qt::GlobalColor colour) {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(colour);
    std::filesystem::create_directories(SceneDownloader::scenesFolderURL());
    ASSERT_TRUE(picture.save(QString::fromStdString(SceneDownloader::localThumbnailFile(name)), "PNG"));
}

// No drawing in these tests: only the pictures they leave are found.
struct WithoutDrawnPictures {
    WithoutDrawnPictures() {
        SceneDownloader::shared().clearThumbnailCache();
        SceneDownloader::setBuiltInThumbnailMaker({[](const std::string&) { return std::string(); }, nullptr});
    }
    ~WithoutDrawnPictures() {
        SceneDownloader::setBuiltInThumbnailMaker(BuiltInThumbnailMaker::standard());
        SceneDownloader::shared().clearThumbnailCache();
    }
};

TEST_F(FormatSidebarTest, TheScenePickerShowsEachPictureOnceItArrives) {
    WithoutDrawnPictures noDrawing;
    assemble("phone");
    UserDefaults::standard().setStringArray(kRecentDeviceScenesKey, {"tablet", "laptop"});
    leaveDownloadedPicture("laptop", Qt::red);
    FormatSidebarView view(shared);
    view.openScenePicker(nullptr);
    auto* sheet = view.scenePicker();
    ASSERT_TRUE(sheet);
    auto* laptop = sheet->grid()->item(1);
    ASSERT_EQ(laptop->data(Qt::UserRole + 1).toString(), QStringLiteral("laptop"));
    ASSERT_TRUE(runMainQueueUntil([&] { return !laptop->icon().isNull(); }));
    const QImage shown = laptop->icon().pixmap(QSize(120, 120)).toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::red));
    // A scene without a picture keeps its placeholder box, and every cell keeps its whole name.
    runMainQueue(100);
    EXPECT_TRUE(sheet->grid()->item(0)->icon().isNull());
    EXPECT_EQ(sheet->grid()->item(0)->toolTip(), sheet->grid()->item(0)->text());
    EXPECT_EQ(sheet->grid()->textElideMode(), Qt::ElideNone);
    sheet->close();
    UserDefaults::standard().removeObject(kRecentDeviceScenesKey);
}

TEST_F(FormatSidebarTest, TheDeviceRowShowsItsPictureAndItsWholeNameInANarrowSidebar) {
    WithoutDrawnPictures noDrawing;
    // The first catalogue scene, a foldable with a long name.
    const std::string scene = sceneCatalogueEntries().front().name;
    leaveDownloadedPicture(scene, Qt::blue);
    assemble(scene);
    FormatSidebarView view(shared);
    view.resize(InspectorSidebar::minimumColumnWidth, 700);
    view.show();
    ASSERT_EQ(view.deviceList()->rows().size(), 1u);
    auto* row = view.deviceList()->rows().front();
    ASSERT_TRUE(runMainQueueUntil([&] { return row->hasLoadedThumbnail(); }));
    runMainQueue(50);
    const QImage picture = row->thumbnail()->pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)), QColor(Qt::blue));
    // The name is set whole and its label is tall enough for it at the width it got.
    auto* name = row->nameLabel();
    EXPECT_EQ(name->text().toStdString(), devices().front()->displayName(devices()));
    ASSERT_GT(name->width(), 0);
    // Every word of the name fits the label's width: nothing is cut inside a word.
    for (const auto& word : name->text().split(' '))
        EXPECT_LE(name->fontMetrics().horizontalAdvance(word), name->width()) << word.toStdString();
    EXPECT_GE(name->height(), name->heightForWidth(name->width()));
    EXPECT_GE(row->selectButton()->height(), name->heightForWidth(name->width()));
}

}  // namespace
}  // namespace pivora::test
