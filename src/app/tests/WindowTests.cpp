#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/WindowController.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/DocumentWindowControllerBase.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "platform/foundation/NotificationCenter.h"
#include "state/PivoraState.h"
#include "timeline/Keyframe.h"
#include "scene/devices/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraStateValues.h"
#include "ui/shell/ExportImageToolbarItem.h"
#include "ui/shell/SidebarColumn.h"
#include "ui/shell/WindowMenuCommands.h"

namespace pivora {
namespace {

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
        document = DocumentController::shared().openUntitledDocument(true);
        controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
        ASSERT_TRUE(controller);
        // The canvas assembles the new document's scene first; its announcements come before the tests'.
        for (int i = 0; i < 200 && document->shared()->pivoraState()->values().sceneAssemblyProgress !=
                                        SceneAssemblyProgress::didFinish;
             ++i)
            drain();
        drain();
    }
    void TearDown() override {
        if (!document->isClosing()) document->close();
        drain();
    }
    QMenu* menuNamed(const QString& title) {
        for (QAction* action : controller->window()->menuBar()->actions()) {
            if (action->text() == title) return action->menu();
        }
        return nullptr;
    }
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<Document> document;
    std::shared_ptr<WindowController> controller;
};

TEST_F(WindowTest, WindowHasCanvasTimelineAndInspectorColumn) {
    PivoraWindow* window = controller->window();
    ASSERT_TRUE(window->isVisible());
    auto* content = window->findChild<QSplitter*>("contentSplit");
    ASSERT_TRUE(content);
    ASSERT_EQ(content->count(), 2);
    auto* canvasSplit = qobject_cast<QSplitter*>(content->widget(0));
    ASSERT_TRUE(canvasSplit);
    EXPECT_EQ(canvasSplit->orientation(), Qt::Vertical);
    EXPECT_EQ(canvasSplit->widget(0)->objectName(), "canvasArea");
    EXPECT_TRUE(canvasSplit->widget(0)->findChild<QWidget*>("canvas")) << "the canvas stands in its area";
    EXPECT_EQ(canvasSplit->widget(1)->objectName(), "timeline");
    auto* sidebar = qobject_cast<QStackedWidget*>(content->widget(1));
    ASSERT_TRUE(sidebar);
    EXPECT_EQ(sidebar->count(), 3);
    EXPECT_EQ(sidebar->minimumWidth(), 262);
    EXPECT_EQ(sidebar->maximumWidth(), 720);
    EXPECT_EQ(document->shared()->windowController(), controller);
    EXPECT_EQ(window->windowTitle().left(8), "Untitled");

    controller->selectInspectorTab(1);
    EXPECT_EQ(sidebar->currentIndex(), 1);
    EXPECT_EQ(controller->selectedInspectorTab(), 1);
    controller->selectInspectorTab(7);  // no such tab: nothing changes
    EXPECT_EQ(sidebar->currentIndex(), 1);

    std::vector<Size> sizes;
    auto subscription = document->shared()->windowSizePublisher.sink([&](const Size& size) { sizes.push_back(size); });
    window->resize(1000, 700);
    drain();
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), (Size{1000, 700}));

    controller->positionForTutorial();
    EXPECT_EQ(window->geometry().size(), QSize(835, 567));
}

TEST_F(WindowTest, MovieButtonFollowsCameraKeyframes) {
    auto center = document->shared()->notificationCenter();
    center->post(NotificationName::keyframesChanged, std::vector<std::shared_ptr<Keyframe>>{});
    drain();
    EXPECT_FALSE(controller->renderMovieButton()->isEnabled());
    center->post(NotificationName::keyframesChanged, std::vector<std::shared_ptr<Keyframe>>{std::make_shared<Keyframe>()});
    drain();
    EXPECT_TRUE(controller->renderMovieButton()->isEnabled());
    center->post(NotificationName::keyframesChanged, std::string("not a list"));
    drain();
    EXPECT_TRUE(controller->renderMovieButton()->isEnabled());
    center->post(NotificationName::keyframesChanged, std::vector<std::shared_ptr<Keyframe>>{});
    drain();
    EXPECT_FALSE(controller->renderMovieButton()->isEnabled());
}

TEST_F(WindowTest, DeviceButtonsFollowCaptureDevices) {
    EXPECT_FALSE(controller->recordDeviceButton()->isVisible());
    NotificationCenter::defaultCenter()->post(NotificationName::captureDeviceConnected, std::string("Pixel"));
    drain();
    EXPECT_TRUE(controller->recordDeviceButton()->isVisible());
    EXPECT_TRUE(controller->deviceMirrorButton()->isVisible());
    EXPECT_EQ(controller->recordDeviceButton()->text(), "Record Pixel");
    NotificationCenter::defaultCenter()->post(NotificationName::captureDeviceConnected);  // no name: ignored
    drain();
    EXPECT_EQ(controller->recordDeviceButton()->text(), "Record Pixel");
    NotificationCenter::defaultCenter()->post(NotificationName::captureDeviceDisconnected);
    drain();
    EXPECT_EQ(controller->recordDeviceButton()->text(), "Record");
    EXPECT_FALSE(controller->recordDeviceButton()->isVisible());
}

TEST_F(WindowTest, ToolbarAvailabilityReachesTheImageButton) {
    auto* item = controller->exportImageToolbarItem();
    auto* button = controller->window()->findChild<QToolButton*>("exportImageButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Image");
    EXPECT_TRUE(button->isEnabled());
    controller->setToolbarEnabled(false);
    EXPECT_FALSE(item->isItemEnabled());
    EXPECT_FALSE(button->isEnabled());
    int pressed = 0;
    QObject::connect(item, &ExportImageToolbarItem::shutterPressed, [&] { ++pressed; });
    button->click();
    EXPECT_EQ(pressed, 0);
    controller->setToolbarEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(pressed, 1);
}

TEST_F(WindowTest, MenusHoldTheDropdownEntriesAndAreOffWhileOpening) {
    QMenu* exportMenu = menuNamed("Export");
    QMenu* importMenu = menuNamed("Import");
    ASSERT_TRUE(exportMenu && importMenu);
    EXPECT_EQ(exportMenu->actions().size(), 9);
    EXPECT_EQ(importMenu->actions().size(), 6);
    EXPECT_EQ(exportMenu->actions()[0]->text(), "Video");
    EXPECT_EQ(exportMenu->actions()[0]->shortcut(), QKeySequence("Ctrl+Shift+E"));
    EXPECT_EQ(exportMenu->actions()[1]->shortcut(), QKeySequence("Shift+E"));
    EXPECT_EQ(importMenu->actions().last()->text(), "Mirror iPhone or iPad");

    struct Opening : DocumentOpeningHandle {
        void cancel() override {}
        std::shared_ptr<DocumentWindowControllerBase> presentedEditor() const override { return nullptr; }
        void showOpeningWindow() override {}
    };
    QMenu* file = menuNamed("File");
    ASSERT_TRUE(file);
    document->openingController = std::make_shared<Opening>();
    emit file->aboutToShow();
    for (QAction* action : file->actions()) {
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
    document->openingController.reset();
    emit file->aboutToShow();
    for (QAction* action : file->actions()) {
        if (!action->isSeparator()) {
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        }
    }

    // Undo follows the document's undo manager.
    QMenu* edit = menuNamed("Edit");
    emit edit->aboutToShow();
    EXPECT_FALSE(edit->actions()[0]->isEnabled());
}

TEST_F(WindowTest, KeyEquivalentsGoToMenusAndSpacePlaysTheScene) {
    PivoraWindow* window = controller->window();
    QMenu* window_ = menuNamed("Window");
    ASSERT_TRUE(window_);
    int triggered = 0;
    auto* probe = window_->addAction("Probe");
    probe->setShortcut(QKeySequence("Ctrl+Alt+P"));
    QObject::connect(probe, &QAction::triggered, [&] { ++triggered; });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(window->performKeyEquivalent(press));
    EXPECT_EQ(triggered, 1);
    probe->setEnabled(false);
    EXPECT_FALSE(window->performKeyEquivalent(press));

    // Without a timeline the space bar plays the document's scene and stops it; with Ctrl it is left
    // to the focused view.
    auto state = document->shared()->pivoraState();
    const struct {
        Qt::KeyboardModifiers modifiers;
        bool consumed;
        PivoraState::AnimationStates after;
    } presses[] = {{Qt::KeyboardModifiers(), true, PivoraState::AnimationStates::playback},
                   {Qt::KeyboardModifiers(Qt::ShiftModifier), true, PivoraState::AnimationStates::editable},
                   {Qt::KeyboardModifiers(Qt::ControlModifier), false, PivoraState::AnimationStates::editable}};
    for (const auto& press : presses) {
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, press.modifiers);
        EXPECT_EQ(window->performKeyEquivalent(space), press.consumed) << int(press.modifiers);
        EXPECT_EQ(state->animationState(), press.after) << int(press.modifiers);
    }
}

TEST_F(WindowTest, PresentationAndMoveToStartChangeTheState) {
    auto state = document->shared()->pivoraState();
    std::vector<std::string> posted;
    NotificationObserverBag bag;
    bag.observe(document->shared()->notificationCenter(), NotificationName::animationStateChanged,
                [&](const Notification& note) { posted.push_back(note.name); });
    controller->enterPresentation();
    EXPECT_EQ(state->animationState(), PivoraState::AnimationStates::presenting);
    EXPECT_EQ(posted.size(), 1u);

    state->setSceneTime(2);
    controller->moveToStart();  // presenting: nothing moves
    EXPECT_DOUBLE_EQ(state->sceneTime(), 2);
    controller->renderMovieClicked();  // back to editing
    EXPECT_EQ(state->animationState(), PivoraState::AnimationStates::editable);
    controller->moveToStart();
    EXPECT_DOUBLE_EQ(state->sceneTime(), 0);
}

TEST_F(WindowTest, ClosingTheDocumentClosesItsWindowOnce) {
    QPointer<PivoraWindow> window = controller->window();
    document->close();
    EXPECT_TRUE(controller->didPrepareForDocumentClose());
    EXPECT_FALSE(window && window->isVisible());
    EXPECT_EQ(DocumentController::shared().documentForURL("/nowhere"), nullptr);
    for (const auto& open : DocumentController::shared().documents()) EXPECT_NE(open, document);
}

TEST_F(WindowTest, FrontWindowControllerFollowsTheFrontDocument) {
    EXPECT_EQ(delegate->frontWindowController(), controller);
    struct Opening : DocumentOpeningHandle {
        void cancel() override {}
        std::shared_ptr<DocumentWindowControllerBase> presentedEditor() const override { return nullptr; }
        void showOpeningWindow() override {}
    };
    document->openingController = std::make_shared<Opening>();
    EXPECT_EQ(delegate->ensureFrontWindowController(), nullptr);
    document->openingController.reset();
    EXPECT_EQ(delegate->ensureFrontWindowController(), controller);
}

// ---- the window's own menus -----------------------------------------------------------------------------

QList<QAction*> leafActions(QMenu* menu) {
    QList<QAction*> result;
    for (QAction* action : menu->actions()) {
        if (action->menu()) result += leafActions(action->menu());
        else if (!action->isSeparator()) result.append(action);
    }
    return result;
}

QStringList titles(QMenu* menu) {
    QStringList result;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) result << action->text();
    }
    return result;
}

TEST_F(WindowTest, CommandMenusStandBeforeTheWindowMenu) {
    QStringList bar;
    for (QAction* action : controller->window()->menuBar()->actions()) bar << action->text();
    const auto window = bar.indexOf("Window");
    ASSERT_GE(window, 0);
    for (const char* title : {"View", "Timeline", "Arrange"}) {
        EXPECT_GE(bar.indexOf(title), 0) << title;
        EXPECT_LT(bar.indexOf(title), window) << title;
    }
    EXPECT_EQ(bar.count("Edit"), 1);

    const QStringList edit = titles(menuNamed("Edit"));
    for (const char* title : {"Delete", "Select All", "Delete Device", "Duplicate"}) {
        EXPECT_TRUE(edit.contains(title)) << title;
    }
    QMenu* duplicate = nullptr;
    for (QAction* action : menuNamed("Edit")->actions()) {
        if (action->text() == "Duplicate") duplicate = action->menu();
    }
    ASSERT_TRUE(duplicate);
    QStringList modes;
    for (QAction* action : duplicate->actions()) modes << action->objectName();
    EXPECT_EQ(modes, (QStringList{"onTop", "above", "below", "right", "left", "rightHalfDown", "leftHalfDown"}));
    EXPECT_EQ(titles(menuNamed("Timeline")),
              (QStringList{"Play/Pause", "Add Keyframe", "Delete Animation", "Zoom In", "Zoom Out", "Zoom to Fit"}));
    EXPECT_EQ(leafActions(menuNamed("Arrange")).size(), 18);
    EXPECT_EQ(leafActions(menuNamed("View")).size(), 17);

    // Installing twice on one bar adds nothing.
    controller->installMenuCommands(controller->window()->menuBar());
    EXPECT_EQ(leafActions(menuNamed("Arrange")).size(), 18);
}

TEST_F(WindowTest, ShortcutsReachTheirCommands) {
    QMenuBar* bar = controller->window()->menuBar();
    struct Case {
        const char* keys;
        const char* identifier;
    };
    const Case cases[] = {
        {"Backspace", "delete"},       {"Del", "delete"},
        {"Ctrl+A", "selectAll"},       {"Ctrl+D", "onTop"},
        {"Ctrl+Backspace", "animationDelete"},
        {"Ctrl+Alt+K", "addKeyframe"}, {"Ctrl+=", "zoomIn"},
        {"Ctrl+-", "zoomOut"},         {"Ctrl+0", "fit"},
        {"Ctrl+Alt+R", "renderedView"}, {"0", "preset0"},
        {"5", "preset5"},              {"Ctrl+Alt+1", "looksSidebar"},
        {"Ctrl+Alt+3", "lensSidebar"}, {"Left", "left"},
        {"Shift+Left", "left"},        {"Ctrl+Shift+Left", "left"},
        {"Down", "down"},              {"Alt+Up", "in"},
        {"Alt+Shift+Down", "out"},     {"Ctrl+Up", "x.up"},
        {"Ctrl+Right", "y.down"},      {"Ctrl+Alt+Left", "z.down"},
        {"Ctrl+Meta+Up", "x.up.small"}, {"Ctrl+Alt+Meta+Right", "z.up.small"},
    };
    QList<QAction*> all;
    for (QAction* action : bar->actions()) {
        if (action->menu()) all += leafActions(action->menu());
    }
    for (const auto& c : cases) {
        const QKeySequence keys(c.keys);
        QStringList found;
        for (QAction* action : all) {
            if (action->shortcuts().contains(keys)) found << action->objectName();
        }
        EXPECT_EQ(found, QStringList{c.identifier}) << c.keys;
    }
}

TEST_F(WindowTest, KeyEquivalentsAreValidatedBeforeTheyAct) {
    PivoraWindow* window = controller->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    drain();
    if (!controller->canHandleEditingShortcut()) GTEST_SKIP() << "the platform plugin gives no active window";

    auto state = document->shared()->pivoraState();
    int presets = 0;
    NotificationObserverBag bag;
    bag.observe(document->shared()->notificationCenter(), NotificationName::keyboardPositionPresetSelected,
                [&](const Notification&) { ++presets; });
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
    EXPECT_TRUE(window->performKeyEquivalent(five));
    EXPECT_EQ(presets, 1);

    // With a device selected the digit is no camera preset: the item is off and the key goes on.
    state->setSelectedDevice(Device::make());
    EXPECT_FALSE(window->performKeyEquivalent(five));
    EXPECT_EQ(presets, 1);
    state->setSelectedDevice(nullptr);

    // An overlay selected in the document moves with the arrow keys through the window.
    Text2DUnit unit;
    state->setText2DUnits({unit});
    state->setSelectedText2DUnitIDs({unit.id});
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(window->performKeyEquivalent(right));
    EXPECT_DOUBLE_EQ(state->values().text2DUnits[0].x, 20);
    EXPECT_DOUBLE_EQ(state->values().text2DUnits[0].xEnd, 20);
}

TEST_F(WindowTest, CommandsOfMissingPartsAreOffWithAReason) {
    // The window has its timeline controller: every Timeline item is on, but Delete Animation,
    // which waits for a selection.
    QMenu* timeline = menuNamed("Timeline");
    emit timeline->aboutToShow();
    ASSERT_TRUE(controller->timelineController());
    for (QAction* action : timeline->actions()) {
        if (action->isSeparator()) continue;
        EXPECT_EQ(action->isEnabled(), action->text() != "Delete Animation") << action->text().toStdString();
    }

    struct Opening : DocumentOpeningHandle {
        void cancel() override {}
        std::shared_ptr<DocumentWindowControllerBase> presentedEditor() const override { return nullptr; }
        void showOpeningWindow() override {}
    };
    QMenu* view = menuNamed("View");
    document->openingController = std::make_shared<Opening>();
    emit view->aboutToShow();
    for (QAction* action : leafActions(view)) EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    document->openingController.reset();
    emit view->aboutToShow();
    EXPECT_EQ(leafActions(view)[1]->text(), "Format Sidebar");
    EXPECT_TRUE(leafActions(view)[1]->isEnabled());
}

// ---- the Get Started hint ------------------------------------------------------------------------------

TEST_F(WindowTest, GetStartedStandsBeforeTheMovieItemWhileTheUserIsNew) {
    auto& defaults = UserDefaults::standard();
    auto* toolbar = controller->window()->findChild<QToolBar*>("toolbar");
    ASSERT_TRUE(toolbar);
    auto names = [toolbar] {
        QStringList result;
        for (QAction* action : toolbar->actions()) result << action->objectName();
        return result;
    };
    defaults.setBool("filawaacast", true);
    defaults.setInteger("expcou", 0);
    drain();
    QStringList items = names();
    ASSERT_EQ(items.count("getStarted"), 1);
    EXPECT_EQ(items.indexOf("getStarted") + 1, items.indexOf("exportMovie"));
    EXPECT_EQ(toolbar->actions()[items.indexOf("getStarted")]->text(), "Get Started");

    defaults.setInteger("expcou", -1);  // the rule still holds: no second hint
    drain();
    EXPECT_EQ(names().count("getStarted"), 1);
    defaults.setInteger("expcou", 1);
    drain();
    EXPECT_EQ(names().count("getStarted"), 0);

    defaults.setInteger("expcou", 0);
    defaults.setBool("oobe.hsoseq", true);  // the guide was seen
    drain();
    EXPECT_FALSE(WindowController::shouldShowGetStartedItem());
    defaults.removeObject("oobe.hsoseq");
    defaults.removeObject("filawaacast");
    EXPECT_FALSE(WindowController::shouldShowGetStartedItem());
    drain();
}

// ---- the inspector column ------------------------------------------------------------------------------

TEST_F(WindowTest, ClickingTheChosenSegmentCollapsesTheColumn) {
    InspectorSidebar* sidebar = controller->inspectorSidebar();
    auto* control = controller->window()->findChild<QToolButton*>("inspectorSegment0");
    ASSERT_TRUE(control);
    auto state = document->shared()->pivoraState();
    std::vector<int64_t> tabs;
    NotificationObserverBag bag;
    bag.observe(document->shared()->notificationCenter(), NotificationName::inspectorTabChanged,
                [&](const Notification& note) { tabs.push_back(*note.objectAs<int64_t>()); });

    EXPECT_EQ(sidebar->selectedSegment(), 0);
    EXPECT_EQ(sidebar->inspectors().size(), 3u);  // a document window has the assistant
    control->click();
    EXPECT_TRUE(sidebar->isColumnCollapsed());
    EXPECT_EQ(sidebar->selectedSegment(), -1);
    EXPECT_EQ(sidebar->lastSelected(), -1);
    EXPECT_FALSE(UserDefaults::standard().contains("selectedInspector"));

    control->click();
    EXPECT_FALSE(sidebar->isColumnCollapsed());
    EXPECT_EQ(sidebar->selectedSegment(), 0);
    EXPECT_EQ(UserDefaults::standard().integerForKey("selectedInspector"), 0);

    sidebar->lensSidebarClicked();
    EXPECT_EQ(sidebar->currentInspector(), sidebar->inspectors()[2]);
    EXPECT_EQ(state->values().selectedInspectorTab, 2);
    ASSERT_FALSE(tabs.empty());
    EXPECT_EQ(tabs.back(), 2);
    sidebar->lensSidebarClicked();  // the chosen one again: collapses
    EXPECT_TRUE(sidebar->isColumnCollapsed());

    // While collapsed, showing a sidebar swaps it but leaves the control alone.
    sidebar->selectInspectorTab(sidebar->inspectors()[1]);
    EXPECT_EQ(sidebar->currentInspector(), sidebar->inspectors()[1]);
    EXPECT_EQ(sidebar->selectedSegment(), -1);
    EXPECT_EQ(tabs.back(), -1);
    const size_t posted = tabs.size();
    sidebar->selectInspectorTab(sidebar->inspectors()[1]);  // already shown: nothing
    EXPECT_EQ(tabs.size(), posted);
}

TEST_F(WindowTest, SwappingSidebarsKeepsTheStoredColumnWidth) {
    InspectorSidebar* sidebar = controller->inspectorSidebar();
    controller->window()->resize(1400, 800);
    drain();
    struct Case {
        double stored;
        int expected;
    };
    for (const Case& c : {Case{300, 300}, Case{900, 720}}) {
        UserDefaults::standard().setDouble("inspectorColumnWidth", c.stored);
        sidebar->setColumnWidth(400);
        sidebar->animationSidebarClicked();
        drain();
        EXPECT_EQ(sidebar->columnWidth(), c.expected) << c.stored;
        sidebar->looksSidebarClicked();
        drain();
    }
    EXPECT_EQ(UserDefaults::standard().doubleForKey("inspectorColumnWidth"), 900);  // the swap's own width is not kept
}

TEST(InspectorSidebarTest, WindowsWithoutADocumentHaveNoAssistantSidebar) {
    auto hub = Shared::make();
    QSplitter split;
    auto* column = new QStackedWidget;
    split.addWidget(new QWidget);
    split.addWidget(column);
    QButtonGroup control;
    for (int i = 0; i < 3; ++i) {
        auto* segment = new QToolButton(&split);
        segment->setCheckable(true);
        control.addButton(segment, i);
    }
    InspectorSidebar sidebar(&split, column, &control, [hub] { return hub->pivoraState(); });
    auto* format = new QWidget;
    auto* animation = new QWidget;
    sidebar.setInspectors({{format, InspectorSidebar::Kind::format}, {animation, InspectorSidebar::Kind::animation}});
    sidebar.showInspector(0);
    EXPECT_EQ(sidebar.currentInspector(), format);
    sidebar.lensSidebarClicked();
    EXPECT_EQ(sidebar.currentInspector(), format);  // no third sidebar: only the choice is stored
    EXPECT_EQ(UserDefaults::standard().integerForKey("selectedInspector"), 2);
    EXPECT_EQ(control.button(2)->toolTip(), "Connect your AI agent to Pivora");
    sidebar.updateAgentStatus(true, false);
    EXPECT_EQ(control.button(2)->toolTip(), "Agent connected");
    EXPECT_FALSE(control.button(2)->icon().isNull());
    sidebar.updateAgentStatus(false, false);
    EXPECT_TRUE(control.button(2)->icon().isNull());
}

}  // namespace
}  // namespace pivora
