#include "document/Document.h"
#include "document/Shared.h"
#include "model/materials/MaterialContents.h"
#include "model/overlays/Text2DUnit.h"
#include "ui/canvas/CanvasCommands.h"
#include "platform/foundation/UndoManager.h"
#include "scene/poses/DevicePoseActions.h"
#include "scene/tests/devices/PlacementFixture.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/ShadowAppearance.h"
#include "ui/canvas/SceneContextMenu.h"

#include "ui/tests/TestApplication.h"

#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pivora {
namespace {

std::vector<std::string> titles(const QMenu* menu) {
    std::vector<std::string> result;
    for (const auto* action : menu->actions())
        result.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return result;
}

QAction* item(const QMenu* menu, const QString& title) {
    for (auto* action : menu->actions())
        if (action->text() == title) return action;
    return nullptr;
}

class SceneContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureTestApplication();
        document = Document::make();
        state = document->shared()->pivoraState();
        phone = std::make_unique<test::PlacedDevice>("phone", state);
        second = std::make_unique<test::PlacedDevice>("phone", state);
        state->setShownDevices({phone->device, second->device});
        actions.shared = document->shared();
        actions.selectDevice = [this](const std::shared_ptr<Device>& device) { state->setSelectedDevice(device); };
        actions.duplicateDevice = [this](const std::shared_ptr<Device>&) { ++duplicates; };
        actions.deleteDevice = [this](const std::shared_ptr<Device>&) { ++deletes; };
    }
    std::shared_ptr<Document> document;
    std::shared_ptr<PivoraState> state;
    std::unique_ptr<test::PlacedDevice> phone, second;
    SceneContextMenuActions actions;
    int duplicates = 0, deletes = 0;
};

TEST_F(SceneContextMenuTest, DeviceAndPropMenusListTheirItems) {
    std::unique_ptr<QMenu> menu(deviceContextMenu(phone->device, actions, nullptr));
    const auto model = phone->device->metadata().model.value_or("Device");
    std::vector<std::string> expected = {"Select " + model + " (1)", "-", "Change Screen Media…", "Color", "Shadow"};
    if (!devicePoseDefinitions(*phone->device).empty()) expected.push_back("Pose");
    for (const char* title : {"-", "Replace…", "Duplicate", "Delete"}) expected.push_back(title);
    EXPECT_EQ(titles(menu.get()), expected);
    struct Case {
        const char* title;
        bool enabled;
    };
    const Case cases[] = {{"Change Screen Media…", true}, {"Replace…", true}, {"Duplicate", true}, {"Delete", true}};
    for (const auto& c : cases) {
        auto* action = item(menu.get(), c.title);
        ASSERT_TRUE(action) << c.title;
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.title;
    }

    // Choosing Select selects the device and ticks it next time.
    menu->actions().front()->trigger();
    EXPECT_EQ(state->values().selectedDevice, phone->device);
    std::unique_ptr<QMenu> again(deviceContextMenu(phone->device, actions, nullptr));
    EXPECT_TRUE(again->actions().front()->isChecked());

    // While a duplication runs the editing items are off.
    actions.duplicationInProgress = [] { return true; };
    std::unique_ptr<QMenu> busy(deviceContextMenu(phone->device, actions, nullptr));
    EXPECT_FALSE(item(busy.get(), "Replace…")->isEnabled());
    EXPECT_FALSE(item(busy.get(), "Duplicate")->isEnabled());
    EXPECT_FALSE(item(busy.get(), "Delete")->isEnabled());
    EXPECT_TRUE(item(busy.get(), "Change Screen Media…")->isEnabled());
    actions.duplicationInProgress = nullptr;

    auto metadata = second->device->metadata();
    metadata.propKind = ScenePropKind::floor;
    second->device->publishedMetadata = metadata;
    std::unique_ptr<QMenu> prop(deviceContextMenu(second->device, actions, nullptr));
    EXPECT_EQ(titles(prop.get()).size(), 4u) << "select, separator, duplicate, delete";
    EXPECT_EQ(titles(prop.get())[2], "Duplicate");
}

TEST_F(SceneContextMenuTest, ColourAndBackgroundItemsChangeTheDocumentAsOneStep) {
    auto undo = document->shared()->stateUndoManager();
    undo->setGroupsByEvent(false);
    std::unique_ptr<QMenu> menu(deviceContextMenu(phone->device, actions, nullptr));
    QMenu* colors = item(menu.get(), "Color")->menu();
    ASSERT_TRUE(colors);
    ASSERT_FALSE(colors->actions().isEmpty());
    QAction* firstColor = colors->actions().front();
    undo->beginUndoGrouping();
    firstColor->trigger();
    undo->endUndoGrouping();
    EXPECT_EQ(undo->undoActionName(), "Change Device Color");
    std::unique_ptr<QMenu> after(deviceContextMenu(phone->device, actions, nullptr));
    EXPECT_TRUE(item(after.get(), "Color")->menu()->actions().front()->isChecked());

    // Background: white ticked only for a white colour background.
    MaterialContents gradient = state->values().sceneBackgroundContents;
    gradient.contentType = MaterialContents::ContentType::linear;
    gradient.colorSettings.color = Color::white(1);
    undo->beginUndoGrouping();
    state->setSceneBackgroundContents(gradient);
    undo->endUndoGrouping();
    std::unique_ptr<QMenu> background(backgroundContextMenu(actions, nullptr));
    EXPECT_FALSE(item(background.get(), "White")->isChecked());
    undo->beginUndoGrouping();
    item(background.get(), "Black")->trigger();
    undo->endUndoGrouping();
    EXPECT_EQ(state->values().sceneBackgroundContents.contentType, MaterialContents::ContentType::color);
    std::unique_ptr<QMenu> black(backgroundContextMenu(actions, nullptr));
    EXPECT_TRUE(item(black.get(), "Black")->isChecked());
    undo->undo();
    EXPECT_EQ(state->values().sceneBackgroundContents.contentType, MaterialContents::ContentType::linear);
}

TEST_F(SceneContextMenuTest, ShadowMenuTicksTheCurrentChoice) {
    ShadowAppearance appearance = state->values().shadowAppearance;
    appearance.mode = ShadowAppearance::Mode::custom;
    appearance.customSettings.placement = RealShadowSettings::Placement::bottom;
    state->setShadowAppearance(appearance);
    std::unique_ptr<QMenu> menu(makeShadowsMenu(phone->device, state, nullptr));
    ASSERT_TRUE(item(menu.get(), "Custom bottom"));
    EXPECT_TRUE(item(menu.get(), "Custom bottom")->isChecked());
    EXPECT_FALSE(item(menu.get(), "Custom")->isChecked());
    item(menu.get(), "No shadow")->trigger();
    EXPECT_EQ(state->values().shadowAppearance.mode, ShadowAppearance::Mode::none);
    item(menu.get(), "Custom")->trigger();
    EXPECT_EQ(state->values().shadowAppearance.mode, ShadowAppearance::Mode::custom);
    EXPECT_EQ(state->values().shadowAppearance.customSettings.placement, RealShadowSettings::Placement::behind);

    // Playback or a preview without editing chrome opens no menu.
    EXPECT_TRUE(canOpenSceneContextMenu(*state));
    state->setAnimationState(PivoraState::AnimationStates::playback);
    EXPECT_FALSE(canOpenSceneContextMenu(*state));
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

TEST_F(SceneContextMenuTest, ThePoseMenuTicksTheCurrentPoseAppliesOneAsOneStepAndSaysWhyOneCannot) {
    // The generated laptop design under a catalogue laptop's name (which gives it its poses).
    test::PlacedDevice laptop("laptop", state);
    auto named = laptop.device->metadata();
    named.model = "MacBook Neo";
    laptop.device->publishedMetadata = named;
    state->setShownDevices({phone->device, second->device, laptop.device});
    const auto poses = devicePoseDefinitions(*laptop.device);
    ASSERT_GE(poses.size(), 2u);
    std::unique_ptr<QMenu> menu(deviceContextMenu(laptop.device, actions, nullptr));
    ASSERT_TRUE(item(menu.get(), "Pose"));
    QMenu* submenu = item(menu.get(), "Pose")->menu();
    ASSERT_TRUE(submenu);
    ASSERT_EQ(submenu->actions().size(), qsizetype(poses.size()));
    const auto current = matchingPose(*laptop.device);
    for (qsizetype i = 0; i < submenu->actions().size(); ++i) {
        const auto& pose = poses[size_t(i)];
        EXPECT_EQ(submenu->actions()[i]->text().toStdString(), pose.name);
        EXPECT_EQ(submenu->actions()[i]->isChecked(), current && current->id == pose.id) << pose.name;
    }

    // Choosing another pose applies it as one undo step; the next menu ticks it.
    size_t other = 0;
    while (other < poses.size() && current && poses[other].id == current->id) ++other;
    ASSERT_LT(other, poses.size());
    auto undo = document->shared()->stateUndoManager();
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    submenu->actions()[qsizetype(other)]->trigger();
    undo->endUndoGrouping();
    ASSERT_TRUE(matchingPose(*laptop.device));
    EXPECT_EQ(matchingPose(*laptop.device)->id, poses[other].id);
    EXPECT_EQ(undo->undoActionName(), "Change Device Pose");
    std::unique_ptr<QMenu> again(deviceContextMenu(laptop.device, actions, nullptr));
    EXPECT_TRUE(item(again.get(), "Pose")->menu()->actions()[qsizetype(other)]->isChecked());

    // With lid keyframes and none selected, poses that move the lid are off and say why.
    undo->beginUndoGrouping();
    ASSERT_TRUE(state->addLidRotationUnit(laptop.device->id(), 0.0, 0.0, -0.3, 1.0));
    undo->endUndoGrouping();
    std::unique_ptr<QMenu> keyed(deviceContextMenu(laptop.device, actions, nullptr));
    int disabled = 0;
    for (auto* action : item(keyed.get(), "Pose")->menu()->actions()) {
        if (action->isEnabled()) continue;
        ++disabled;
        EXPECT_EQ(action->toolTip().toStdString(), kSelectLidKeyframeMessage);
    }
    EXPECT_GT(disabled, 0);

    // A device offering no pose (a prop) has no Pose item.
    auto metadata = second->device->metadata();
    metadata.propKind = ScenePropKind::box;
    second->device->publishedMetadata = metadata;
    std::unique_ptr<QMenu> prop(deviceContextMenu(second->device, actions, nullptr));
    EXPECT_FALSE(item(prop.get(), "Pose"));
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

std::vector<std::string> submenuTitles(const QMenu* menu, const QString& title) {
    return titles(item(menu, title)->menu());
}

TEST_F(SceneContextMenuTest, OverlayMenusFollowTheOverlaysKindAndEachItemIsOneStep) {
    auto undo = document->shared()->stateUndoManager();
    undo->setGroupsByEvent(false);
    Text2DUnit text;
    text.animationPreset = Text2DAnimationPreset::reveal;
    Text2DUnit picture;
    picture.contentKind = Text2DContentKind::image;
    Text2DUnit video = picture;
    video.id = Uuid::random();
    video.overlayVideo = EmbeddedOverlayVideo{};
    state->setText2DUnits({text, picture, video});
    state->setSelectedText2DUnitIDs({text.id});
    std::optional<Uuid> selected;
    actions.selectOverlay = [&](const Uuid& id) { selected = id; };
    actions.editOverlay = actions.selectOverlay;

    std::unique_ptr<QMenu> textMenu(overlayContextMenu(text.id, actions, nullptr));
    EXPECT_EQ(titles(textMenu.get()), (std::vector<std::string>{"Edit", "Select", "Animation", "Delete"}));
    EXPECT_TRUE(item(textMenu.get(), "Select")->isChecked());
    EXPECT_EQ(submenuTitles(textMenu.get(), "Animation"),
              (std::vector<std::string>{"None", "Fade Up", "Blur In", "Reveal", "Slide", "Shrink In", "Typewriter", "Cascade"}));
    EXPECT_TRUE(item(item(textMenu.get(), "Animation")->menu(), "Reveal")->isChecked());
    item(textMenu.get(), "Edit")->trigger();
    EXPECT_EQ(selected, text.id);

    std::unique_ptr<QMenu> pictureMenu(overlayContextMenu(picture.id, actions, nullptr));
    EXPECT_EQ(titles(pictureMenu.get()),
              (std::vector<std::string>{"Replace Image…", "Select", "Animation", "Delete Media Overlay"}));
    EXPECT_FALSE(item(pictureMenu.get(), "Select")->isChecked());
    EXPECT_EQ(submenuTitles(pictureMenu.get(), "Animation"), (std::vector<std::string>{"None", "Fade", "Blur", "Drop"}));
    std::unique_ptr<QMenu> videoMenu(overlayContextMenu(video.id, actions, nullptr));
    EXPECT_EQ(titles(videoMenu.get()).front(), "Replace Video…");

    // A preset is applied as "Change 2D Animation"; undo puts the former one back.
    undo->beginUndoGrouping();
    item(item(pictureMenu.get(), "Animation")->menu(), "Drop")->trigger();
    undo->endUndoGrouping();
    EXPECT_EQ(state->values().text2DUnits[1].animationPreset, Text2DAnimationPreset::drop);
    EXPECT_EQ(undo->undoActionName(), "Change 2D Animation");
    undo->undo();
    EXPECT_EQ(state->values().text2DUnits[1].animationPreset, picture.animationPreset);

    // A picture from a file replaces the overlay's; a file that is no picture changes nothing.
    QTemporaryDir dir;
    const QString png = dir.filePath("replacement.png"), fake = dir.filePath("fake.png");
    QImage(7, 5, QImage::Format_ARGB32).save(png);
    QFile bad(fake);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    std::string chosen = fake.toStdString();
    actions.chooseMediaFiles = [&](QWidget*, bool) { return std::vector<std::string>{chosen}; };
    QString shown;
    auto savedMessage = CanvasCommands::message();
    CanvasCommands::message() = [&](QWidget*, const QString&, const QString& text) { shown = text; };
    std::unique_ptr<QMenu> again(overlayContextMenu(picture.id, actions, nullptr));
    undo->beginUndoGrouping();
    item(again.get(), "Replace Image…")->trigger();
    undo->endUndoGrouping();
    EXPECT_TRUE(shown.contains("fake.png"));
    EXPECT_FALSE(state->values().text2DUnits[1].imageData);
    chosen = png.toStdString();
    undo->beginUndoGrouping();
    item(again.get(), "Replace Image…")->trigger();
    undo->endUndoGrouping();
    CanvasCommands::message() = savedMessage;
    EXPECT_EQ(state->values().text2DUnits[1].imageName, std::optional<std::string>("replacement.png"));
    EXPECT_EQ(state->values().text2DUnits[1].imageWidth, std::optional<double>(7));
    EXPECT_EQ(undo->undoActionName(), "Replace Image");

    // Delete takes the overlay out of the document and the selection; undo brings it back.
    undo->beginUndoGrouping();
    item(textMenu.get(), "Delete")->trigger();
    undo->endUndoGrouping();
    EXPECT_EQ(state->values().text2DUnits.size(), 2u);
    EXPECT_TRUE(state->values().selectedText2DUnitIDs.empty());
    EXPECT_EQ(undo->undoActionName(), "Remove 2D Item");
    undo->undo();
    EXPECT_EQ(state->values().text2DUnits.size(), 3u);
}

}  // namespace
}  // namespace pivora
