// The 3D-label panel of the device sidebar, the label editor and its settings, and the popover they
// open in, over a windowless document whose devices come from the built-in catalogue.
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMouseEvent>

#include "platform/foundation/NotificationCenter.h"
#include "scene/labels/SceneLabelCanvas.h"
#include "scene/labels/SceneLabelStore.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"
#include "ui/labels/LabelEditorControls.h"
#include "ui/labels/SceneLabelEditors.h"
#include "ui/labels/SceneLabelSidebarModel.h"
#include "ui/labels/SceneLabelWidget.h"
#include "ui/tests/format/FormatSidebarFixture.h"

namespace pivora::test {
namespace {

// Counts a model's change signals.
struct ChangeCounter {
    explicit ChangeCounter(SceneLabelSidebarModel* model) {
        QObject::connect(model, &SceneLabelSidebarModel::changed, [this] { ++count; });
    }
    int count = 0;
};

// A press and release at the middle of the widget, through the application as a user's click goes.
void click(QWidget* widget) {
    const QPointF local = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void typeKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class LabelEditorTest : public FormatSidebarTest {
protected:
    void SetUp() override {
        FormatSidebarTest::SetUp();
        UserDefaults::standard().removeObject(globalLabelColorKey);
        assemble("phone");
        host->downloadAndLoadDeviceScene("tablet");
        canvas->adoptDevices();
        runMainQueue();
        state->undoManager()->removeAllActions();
    }
    void TearDown() override {
        UserDefaults::standard().removeObject(globalLabelColorKey);
        FormatSidebarTest::TearDown();
    }
    std::shared_ptr<SceneLabelStore> makeStore(size_t device) {
        auto store = host->labels()->ensureSceneLabelStore(devices().at(device)->id());
        runMainQueue(1);
        state->undoManager()->removeAllActions();
        return store;
    }
    void putText(SceneLabelStore& store, const std::string& position, const std::string& text,
                 std::optional<LabelFont> font = LabelFont{}) {
        auto label = store.label(position)->copy();
        label->text = LabelText(text, font);
        store.setLabel(label, position);
        runMainQueue(1);
    }
    // How many labels of the store are other objects than before: each write-back replaces one.
    static size_t replacedLabels(const SceneLabelStore::Labels& before, const SceneLabelStore& store) {
        size_t count = 0;
        for (const auto& [name, label] : store.all())
            if (!before.count(name) || before.at(name) != label) ++count;
        return count;
    }
};

TEST_F(LabelEditorTest, WithoutAStoreThePanelShowsDefaultsAndChangesNothing) {
    SceneLabelSidebarModel model(shared, devices()[0]->id());
    EXPECT_FALSE(model.store());
    EXPECT_EQ(model.angle(), 0);
    EXPECT_EQ(model.levitation(), 0);
    EXPECT_EQ(model.fontSize(), 22.5);
    EXPECT_EQ(model.fontName(), "HelveticaNeue-Bold");
    EXPECT_EQ(model.color(), SceneLabel::systemGray());
    EXPECT_FALSE(model.hasText("sceneLabelTop"));
    model.setAngle(2);
    model.setLevitation(0.5);
    model.setColor(Color::srgb(1, 0, 0));
    model.clearAll();
    EXPECT_FALSE(UserDefaults::standard().contains(globalLabelColorKey));
    EXPECT_EQ(undoCount(), 0u);

    LabelEditorView view(&model);
    EXPECT_FALSE(view.settingsEnabled());
    EXPECT_TRUE(view.picker()->isEnabled());
    // Without a canvas window there is nothing to make a store with, so no editor opens.
    EXPECT_FALSE(model.storeForEditing());
}

TEST_F(LabelEditorTest, SizeAndFontComeFromTheFirstLabelWithTextAndApplyToLabelsWithText) {
    auto store = makeStore(0);
    SceneLabelSidebarModel model(shared, devices()[0]->id());
    // A store with only empty labels: defaults, and setting them touches no label.
    EXPECT_EQ(model.fontSize(), 22.5);
    EXPECT_EQ(model.fontName(), "HelveticaNeue-Bold");
    model.setFontSize(30);
    model.setFontName("NimbusSans-Regular");
    EXPECT_EQ(undoCount(), 0u);

    // The right side comes before the left in the store's order.
    putText(*store, "sceneLabelLeftTop", "Left", LabelFont{"NimbusSans-Bold", 12});
    putText(*store, "sceneLabelRightTop", "Right", LabelFont{"NimbusSans-Italic", 40});
    EXPECT_EQ(model.fontSize(), 40);
    EXPECT_EQ(model.fontName(), "NimbusSans-Italic");

    state->undoManager()->removeAllActions();
    model.setFontSize(40);
    EXPECT_EQ(undoCount(), 0u) << "the reference label's own size is no change";
    model.setFontSize(0.4);
    EXPECT_EQ(store->all().at("sceneLabelRightTop")->text.font->pointSize, 1);
    EXPECT_EQ(store->all().at("sceneLabelLeftTop")->text.font->pointSize, 1);
    EXPECT_EQ(undoName(), "Change Label");
    model.setFontName("NimbusSans-Bold");
    EXPECT_EQ(store->all().at("sceneLabelLeftTop")->text.font->name, "NimbusSans-Bold");
    EXPECT_TRUE(store->all().at("sceneLabelTop")->text.empty());

    // A reference label without a font gives the defaults, whatever later labels carry.
    putText(*store, "sceneLabelTop", "Top", std::nullopt);
    EXPECT_EQ(model.fontSize(), 22.5);
    EXPECT_EQ(model.fontName(), "HelveticaNeue-Bold");
}

TEST_F(LabelEditorTest, AngleAndLevitationRegisterOnlyRealChanges) {
    auto store = makeStore(0);
    SceneLabelSidebarModel model(shared, devices()[0]->id());
    model.setAngle(0);
    model.setLevitation(0);
    EXPECT_EQ(undoCount(), 0u);
    model.setAngle(1);
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(undoName(), "Change Label Angle");
    model.setLevitation(0.1);
    EXPECT_EQ(undoName(), "Change Label Levitation");
    const size_t steps = undoCount();
    model.setLevitation(0.1);  // over the stored single-precision 0.1
    EXPECT_EQ(undoCount(), steps);
    EXPECT_FLOAT_EQ(float(model.levitation()), 0.1f);
    undo();
    EXPECT_EQ(model.levitation(), 0);
    undo();
    EXPECT_EQ(model.angle(), 0);
}

TEST_F(LabelEditorTest, AColourRecoloursEveryLabelUndoablyAndBecomesTheUsersDefault) {
    auto store = makeStore(0);
    putText(*store, "sceneLabelTop", "Top");
    state->undoManager()->removeAllActions();
    SceneLabelSidebarModel model(shared, devices()[0]->id());
    const Color red = Color::srgb(1, 0, 0);
    auto before = store->all();
    model.setColor(red);
    EXPECT_EQ(replacedLabels(before, *store), store->all().size()) << "every label is written back, empty ones too";
    for (const auto& [name, label] : store->all()) EXPECT_EQ(label->color, red) << name;
    EXPECT_EQ(undoName(), "Change Label");
    ASSERT_TRUE(storedGlobalLabelColor());
    EXPECT_EQ(*storedGlobalLabelColor(), red);
    before = store->all();
    const size_t steps = undoCount();
    model.setColor(red);
    EXPECT_EQ(replacedLabels(before, *store), 0u) << "the same colour changes nothing";
    EXPECT_EQ(undoCount(), steps);

    // Undo brings back the old colours; the user default stays and wins in every panel.
    undo();
    EXPECT_EQ(store->all().at("sceneLabelTop")->color, SceneLabel::systemGray());
    SceneLabelSidebarModel other(shared, devices()[1]->id());
    EXPECT_EQ(other.color(), red);

    // Data that is no archived colour is ignored.
    UserDefaults::standard().setData(globalLabelColorKey, {1, 2, 3});
    EXPECT_EQ(model.color(), SceneLabel::systemGray());
}

TEST_F(LabelEditorTest, ThePanelFollowsItsOwnStoreOnlyAndClearAllEmptiesEveryLabel) {
    auto mine = makeStore(0);
    auto theirs = makeStore(1);
    SceneLabelSidebarModel model(shared, devices()[0]->id());
    LabelEditorView view(&model);
    EXPECT_TRUE(view.settingsEnabled());
    ChangeCounter changed(&model);
    putText(*theirs, "sceneLabelTop", "Theirs");
    EXPECT_EQ(changed.count, 0);
    putText(*mine, "sceneLabelTop", "Mine");
    EXPECT_GE(changed.count, 1);
    EXPECT_TRUE(view.picker()->button("sceneLabelTop")->hasText());
    EXPECT_EQ(view.picker()->button("sceneLabelTop")->symbolName(), "plus.circle.fill");
    EXPECT_EQ(view.picker()->button("sceneLabelBottom")->symbolName(), "plus.circle");
    EXPECT_EQ(view.picker()->button("sceneLabelLeftTop")->toolTip(), "Edit upper left label");

    // A notification without a store refreshes only a panel whose device has none.
    changed.count = 0;
    shared->notificationCenter()->post("rs.labelStoreUpdated");
    EXPECT_EQ(changed.count, 0);
    SceneLabelSidebarModel storeless(shared, "no-such-device");
    ChangeCounter storelessChanged(&storeless);
    shared->notificationCenter()->post("rs.labelStoreUpdated");
    EXPECT_EQ(storelessChanged.count, 1);

    view.clearAllButton()->click();
    runMainQueue(1);
    for (const auto& [name, label] : mine->all()) {
        EXPECT_TRUE(label->text.empty()) << name;
        EXPECT_EQ(label->color, SceneLabel::systemGray()) << name;
    }
    EXPECT_FALSE(view.picker()->button("sceneLabelTop")->hasText());
    EXPECT_EQ(theirs->all().at("sceneLabelTop")->text.string, "Theirs");
}

TEST_F(LabelEditorTest, TheEditorSavesTextAsOneStepPerChangeAndUndoBringsTheOldTextBack) {
    auto store = makeStore(0);
    store->replaceAllQuietly({});  // an empty slot: typing creates the label
    SceneLabelEditorViewController editor(shared, store, "sceneLabelBottom");
    editor.textEditor()->setPlainText("Hello");
    runMainQueue(1);
    ASSERT_TRUE(store->all().count("sceneLabelBottom"));
    const auto& label = *store->all().at("sceneLabelBottom");
    EXPECT_EQ(label.text.string, "Hello");
    ASSERT_TRUE(label.text.font);
    EXPECT_EQ(label.text.font->name, "HelveticaNeue-Bold");
    EXPECT_EQ(undoName(), "Change Label");

    editor.textEditor()->setPlainText("Hello again");
    runMainQueue(1);
    undo();
    EXPECT_EQ(store->all().at("sceneLabelBottom")->text.string, "Hello");

    editor.simpleCheckbox()->setChecked(true);
    EXPECT_TRUE(store->all().at("sceneLabelBottom")->simpleRendering);
    editor.stepFontSize(+1);
    EXPECT_EQ(store->all().at("sceneLabelBottom")->text.font->pointSize, 51);
    // A new editor on the same label shows what is stored.
    SceneLabelEditorViewController reopened(shared, store, "sceneLabelBottom");
    EXPECT_EQ(reopened.textEditor()->toPlainText(), "Hello");
    EXPECT_TRUE(reopened.simpleCheckbox()->isChecked());
}

TEST_F(LabelEditorTest, NudgesMoveByAStepThatDependsOnScaleAndModifiers) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        double scale, step;
    };
    const Case cases[] = {
        {Qt::NoModifier, 1, 0.2},
        {Qt::ShiftModifier, 1, 0.6},
        {Qt::AltModifier, 1, 0.06},
        {Qt::AltModifier | Qt::ShiftModifier, 2, 0.09},
        {Qt::NoModifier, 0, 200},  // the scale is taken as at least 0.001
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SceneLabelEditorViewController::nudgeStep(c.scale, c.modifiers), c.step, 1e-12) << c.scale;

    auto store = makeStore(0);
    store->scale = 2;
    store->replaceAllQuietly({});
    SceneLabelEditorViewController editor(shared, store, "sceneLabelTop");
    editor.nudge(1, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(store->all().at("sceneLabelTop")->position);
    EXPECT_NEAR(store->all().at("sceneLabelTop")->position->y, 0.09, 1e-12);
    EXPECT_EQ(store->all().at("sceneLabelTop")->position->x, 0);
    editor.nudge(4, Qt::NoModifier);
    editor.nudge(2, Qt::NoModifier);
    editor.nudge(7, Qt::NoModifier);  // not a nudge button
    const auto position = *store->all().at("sceneLabelTop")->position;
    EXPECT_NEAR(position.x, 0.1, 1e-12);
    EXPECT_NEAR(position.y, -0.01, 1e-12);
    EXPECT_EQ(position.z, 0);
    ASSERT_EQ(editor.nudgeButtons().size(), 4u);
    EXPECT_EQ(editor.nudgeButtons()[0]->toolTip(), "Move label up. Hold Shift for 3x, Alt for 0.3x.");
}

TEST_F(LabelEditorTest, TheSettingsEditorAppliesToAllLabelsAndFollowsItsStore) {
    auto store = makeStore(0);
    auto other = makeStore(1);
    putText(*store, "sceneLabelTop", "Top", LabelFont{"NimbusSans-Bold", 20});
    SceneLabelSettingsViewController settings(shared, store);
    settings.observeStore();
    settings.fontSizeAdjusted(0);
    EXPECT_EQ(store->all().at("sceneLabelTop")->text.font->pointSize, 1);
    settings.fontSizeAdjusted(-4);
    EXPECT_EQ(store->all().at("sceneLabelTop")->text.font->pointSize, 1);
    settings.fontChanged("NimbusSans-Italic");
    EXPECT_EQ(store->all().at("sceneLabelTop")->text.font->name, "NimbusSans-Italic");

    // Resetting a store already in mode 0 is still a step.
    state->undoManager()->removeAllActions();
    settings.resetAngles();
    EXPECT_EQ(undoName(), "Change Label Angle");

    // Changes of its own store show; another device's store leaves the controls alone.
    store->setAngle(2);
    EXPECT_TRUE(settings.angle()->button(2)->isChecked());
    other->setAngle(1);
    other->setLevitation(3);
    EXPECT_TRUE(settings.angle()->button(2)->isChecked());
    EXPECT_NE(settings.levitationField()->value(), 3);

    settings.removeAllClicked();
    EXPECT_TRUE(store->all().at("sceneLabelTop")->text.empty());

    // A colour on a store without labels still becomes the users' default.
    auto empty = SceneLabelStore::make();
    SceneLabelSettingsViewController emptySettings(shared, empty);
    emptySettings.textColorChanged(Color::srgb(0, 0, 1));
    ASSERT_TRUE(storedGlobalLabelColor());
    EXPECT_EQ(*storedGlobalLabelColor(), Color::srgb(0, 0, 1));
}

TEST(LabelFonts, TheFontListHidesDotNamesAndFiltersCaseInsensitively) {
    testing::ensureTestApplication();
    const auto& names = labelFontNames();
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) EXPECT_NE(name.front(), '.');
    EXPECT_EQ(filterLabelFontNames(names, "   \n").size(), names.size());
    const std::vector<std::string> list{"HelveticaNeue-Bold", "Arial", "NEUEHaas", "Neu"};
    EXPECT_EQ(filterLabelFontNames(list, "  neue "), (std::vector<std::string>{"HelveticaNeue-Bold", "NEUEHaas"}));
    EXPECT_TRUE(filterLabelFontNames(list, "xyz").empty());
}

TEST_F(LabelEditorTest, ChoosingTheCurrentFontClosesTheListWithoutAStep) {
    makeStore(0);
    SceneLabelSidebarModel model(shared, devices()[0]->id());
    FontPickerButton picker(&model);
    picker.show();
    picker.setShowingFonts(true);
    EXPECT_TRUE(picker.isShowingFonts());
    picker.searchField()->setText("  ");
    EXPECT_EQ(size_t(picker.fontList()->count()), labelFontNames().size());
    picker.chooseFont("HelveticaNeue-Bold");
    EXPECT_FALSE(picker.isShowingFonts());
    EXPECT_EQ(undoCount(), 0u);
    // The search text stays for the next opening.
    picker.setShowingFonts(true);
    EXPECT_EQ(picker.searchField()->text(), "  ");
}

// ---- the popover -------------------------------------------------------------------------------

TEST_F(LabelEditorTest, ThePopoverClosesOnEscapeAndOnClicksOutsideWhichItSwallows) {
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QPushButton("anchor", &window);
    anchor->move(300, 100);
    int outsideClicks = 0;
    auto* outside = new QPushButton("outside", &window);
    outside->move(10, 10);
    QObject::connect(outside, &QPushButton::clicked, [&] { ++outsideClicks; });
    window.show();

    int closed = 0;
    auto* content = new QPushButton("inside");
    int insideClicks = 0;
    QObject::connect(content, &QPushButton::clicked, [&] { ++insideClicks; });
    SceneLabelEditorPopoverSession session(content, [&] { ++closed; });
    session.show(anchor);
    ASSERT_TRUE(session.isShown());
    // On the anchor's left side.
    EXPECT_LE(session.popover()->geometry().right(), anchor->mapToGlobal(QPoint(0, 0)).x());

    click(content);
    runMainQueue(1);
    EXPECT_EQ(insideClicks, 1);
    EXPECT_TRUE(session.isShown());
    typeKey(content, Qt::Key_A);
    runMainQueue(1);
    EXPECT_TRUE(session.isShown()) << "other keys reach the editor";

    click(outside);
    runMainQueue(1);
    EXPECT_FALSE(session.isShown());
    EXPECT_EQ(outsideClicks, 0) << "the closing click goes nowhere";
    EXPECT_EQ(closed, 1);

    auto* second = new QPushButton("inside");
    SceneLabelEditorPopoverSession escaping(second, [&] { ++closed; });
    escaping.show(anchor);
    typeKey(second, Qt::Key_Escape);
    runMainQueue(1);
    EXPECT_FALSE(escaping.isShown());
    EXPECT_EQ(closed, 2);
}

TEST_F(LabelEditorTest, APositionButtonOpensTheEditorOnlyForTheSelectedDeviceAndServesRequests) {
    auto store = makeStore(0);
    const std::string id = devices()[0]->id();
    SceneLabelSidebarModel model(shared, id);
    LabelEditorView view(&model);
    view.resize(260, 200);
    view.show();
    auto* top = view.picker()->button("sceneLabelTop");
    ASSERT_TRUE(top);

    // Not the selected device: nothing opens.
    state->setSelectedDevice(devices()[1]);
    top->click();
    runMainQueue();
    EXPECT_FALSE(top->editorPopoverSession());

    state->setSelectedDevice(devices()[0]);
    top->click();
    ASSERT_TRUE(runMainQueueUntil([&] { return top->editorPopoverSession() != nullptr; }));
    auto* editor = qobject_cast<SceneLabelEditorViewController*>(top->editorPopoverSession()->content());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->position(), "sceneLabelTop");
    EXPECT_EQ(editor->store(), store);
    editor->textEditor()->setPlainText("Typed");
    runMainQueue(1);
    EXPECT_TRUE(top->hasText()) << "the button shows its label's text once the store announces it";
    top->editorPopoverSession()->performClose();
    ASSERT_TRUE(runMainQueueUntil([&] { return top->editorPopoverSession() == nullptr; }));

    // A request for a device that is not selected stays pending.
    auto* leftTop = view.picker()->button("sceneLabelLeftTop");
    shared->sceneLabelEditorRequest.set(SceneLabelEditorRequest{Uuid::random(), devices()[1]->id(), "sceneLabelLeftTop"});
    runMainQueue();
    EXPECT_TRUE(shared->sceneLabelEditorRequest.get());
    EXPECT_FALSE(leftTop->editorPopoverSession());

    // One replaced before its turn opens nothing; the newer one is served and cleared.
    shared->sceneLabelEditorRequest.set(SceneLabelEditorRequest{Uuid::random(), id, "sceneLabelLeftTop"});
    shared->sceneLabelEditorRequest.set(SceneLabelEditorRequest{Uuid::random(), id, "sceneLabelRightTop"});
    ASSERT_TRUE(runMainQueueUntil([&] { return !shared->sceneLabelEditorRequest.get(); }));
    runMainQueue();
    EXPECT_FALSE(leftTop->editorPopoverSession());
    EXPECT_TRUE(view.picker()->button("sceneLabelRightTop")->editorPopoverSession());
}

TEST_F(LabelEditorTest, TheCanvasWidgetOpensEditorsOnlyForTheSelectedDevicesStore) {
    QWidget canvasView;
    canvasView.resize(800, 600);
    canvasView.show();
    SceneLabelWidgetViewController widget(&canvasView, shared);
    auto* top = widget.positionButton("sceneLabelTop");
    ASSERT_TRUE(top);
    EXPECT_FALSE(widget.isVisible()) << "nothing selected";

    // No device selected, then a device without a store: a click opens nothing.
    widget.addLabel(top);
    EXPECT_FALSE(widget.popoverSession());
    state->setSelectedDevice(devices()[0]);
    runMainQueue(1);
    widget.addLabel(top);
    EXPECT_FALSE(widget.popoverSession());
    EXPECT_FALSE(state->labelStore(devices()[0]->id())) << "the widget makes no store";

    auto store = makeStore(0);
    runMainQueue(1);
    widget.refresh();
    EXPECT_TRUE(widget.isVisible());
    EXPECT_GT(widget.x(), 400) << "at the canvas's right";
    widget.addLabel(top);
    ASSERT_TRUE(widget.popoverSession());
    EXPECT_TRUE(widget.popoverSession()->isShown());
    EXPECT_LE(widget.popoverSession()->popover()->geometry().right(), top->mapToGlobal(QPoint(0, 0)).x())
        << "on the button's left side";
    auto* editor = qobject_cast<SceneLabelEditorViewController*>(widget.popoverSession()->content());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->store(), store);
    EXPECT_EQ(editor->position(), "sceneLabelTop");

    // Semi-transient: a click elsewhere in the window closes it and still reaches its target.
    int clicks = 0;
    auto* elsewhere = new QPushButton("elsewhere", &canvasView);
    elsewhere->show();
    QObject::connect(elsewhere, &QPushButton::clicked, [&] { ++clicks; });
    click(elsewhere);
    runMainQueue(1);
    EXPECT_FALSE(widget.popoverSession() && widget.popoverSession()->isShown());
    EXPECT_EQ(clicks, 1);

    widget.presentSettings();
    ASSERT_TRUE(widget.popoverSession());
    EXPECT_TRUE(qobject_cast<SceneLabelSettingsViewController*>(widget.popoverSession()->content()));
}

}  // namespace
}  // namespace pivora::test
