#include "document/Document.h"
#include "document/Shared.h"
#include "model/materials/MaterialContents.h"
#include "platform/foundation/UndoManager.h"
#include "scene/tests/devices/PlacementFixture.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/ShadowAppearance.h"
#include "ui/canvas/SceneContextMenu.h"

#include "ui/tests/TestApplication.h"

#include <QMenu>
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
    const std::vector<std::string> expected = {"Select " + model + " (1)", "-", "Change Screen Media…", "Color", "Shadow",
                                               "-", "Replace…", "Duplicate", "Delete"};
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
