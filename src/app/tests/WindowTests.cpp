#include <QAction>
#include <QApplication>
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
#include "ui/shell/ExportImageToolbarItem.h"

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
    EXPECT_EQ(canvasSplit->widget(0)->objectName(), "canvas");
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

TEST_F(WindowTest, KeyEquivalentsGoToMenusAndSpaceIsLeftAlone) {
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

    // Without a timeline the space bar is not consumed, with or without modifiers.
    for (auto modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                           Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, modifiers);
        EXPECT_FALSE(window->performKeyEquivalent(space));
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

}  // namespace
}  // namespace pivora
