// The document opening window: its loading layout, merged requests, failures, cancelling, and the
// hand-over to the editor behind an input shield.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QFrame>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/WindowController.h"
#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/shell/ExportImageToolbarItem.h"
#include "ui/shell/OpeningWindow.h"
#include "ui/shell/PivoraWindow.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop until the condition holds (the file read runs on a worker thread).
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 400 && !condition(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(2000);
    }
    return condition();
}

fs::path scratch(const std::string& name) {
    const auto folder = fs::temp_directory_path() / ("pivora-opening-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / name;
}

using Controller = DocumentOpeningWindowController;

TEST(OpeningContentView, SketchesTheEditorColumns) {
    const auto layout = DocumentOpeningContentView::layoutFor(1000, 700);
    EXPECT_EQ(layout.inspectorDivider, QRectF(737, 0, 1, 700));
    EXPECT_EQ(layout.timelineDivider, QRectF(0, 191, 737, 1));
    EXPECT_EQ(layout.progress, QRectF(293.5, 435.5, 150, 20));
    // Narrow and short windows: the inspector takes 35 % and the timeline never goes below 120.
    const auto small = DocumentOpeningContentView::layoutFor(400, 200);
    EXPECT_DOUBLE_EQ(small.inspectorDivider.x(), 400 - 140);
    EXPECT_DOUBLE_EQ(small.timelineDivider.y(), 120);
}

class OpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerDocumentCodingSupport();
        UserDefaults::standard().removeObject("windowFrame.pivowin");
        delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
        auto source = Document::make();
        file = scratch("Scene.pivoratemplate");
        source->writeToURL(file.string(), Document::templateTypeName);
    }
    void TearDown() override {
        while (!DocumentController::shared().documents().empty()) {
            DocumentController::shared().documents().front()->close();
            drain();
        }
        delegate.reset();
        drain();
    }
    std::shared_ptr<Document> open(const std::string& identifier, Controller::Loader loader, int* ready, int* finished) {
        return Controller::openDocument(
            identifier, "Scene", file.string(), std::move(loader),
            [ready](const std::shared_ptr<Document>&) { if (ready) ++*ready; },
            [finished] { if (finished) ++*finished; });
    }
    std::unique_ptr<AppDelegate> delegate;
    fs::path file;
};

TEST_F(OpeningTest, LoadsThenHandsTheWindowToTheEditor) {
    int ready = 0, finished = 0;
    auto document = open("scene-1", Controller::openDocumentAsync(file.string()), &ready, &finished);
    auto opening = std::dynamic_pointer_cast<Controller>(document->openingController);
    ASSERT_TRUE(opening);
    EXPECT_EQ(document->basedOntemplate, file.string());
    PivoraWindow* loading = opening->window();
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->width(), 960);
    const QSize loadingSize = loading->size();
    EXPECT_TRUE(opening->contentView()->progress()->maximum() == 0);
    // The loading window wears the editor's toolbar with every item off.
    const auto bars = loading->findChildren<QToolBar*>();
    ASSERT_FALSE(bars.isEmpty());
    for (QAction* action : bars.front()->actions()) EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

    ASSERT_TRUE(waitFor([&] { return ready == 1; }));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(document->openingController);
    auto editor = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_EQ(editor->window()->size(), loadingSize);
    drain();
    EXPECT_FALSE(editor->window()->findChild<DocumentOpeningInputShield*>());
    EXPECT_TRUE(Controller::savedFrame(Controller::frameName).has_value());
    // The toolbar is back in the editor with its items as they were before the opening.
    ASSERT_FALSE(editor->window()->findChildren<QToolBar*>().isEmpty());
    EXPECT_TRUE(editor->exportImageToolbarItem()->isEnabled());
    // The window's timeline gives a scene without camera moves its first keyframe, so there is a movie.
    EXPECT_TRUE(waitFor([&] { return editor->renderMovieButton()->isEnabled(); }));
    EXPECT_EQ(document->windowControllers().size(), 1u);

    // Once ready, the same identifier opens a second document.
    auto again = open("scene-1", Controller::openDocumentAsync(file.string()), nullptr, nullptr);
    EXPECT_NE(again, document);
}

TEST_F(OpeningTest, RequestsForTheSameFileWhileLoadingShareOneDocument) {
    int ready = 0, finished = 0, secondReady = 0, secondFinished = 0, secondLoads = 0;
    auto first = open("same", Controller::openDocumentAsync(file.string()), &ready, &finished);
    auto second = open("same",
                       [&](std::shared_ptr<Controller::Cancellation>, Controller::LoadCompletion) { ++secondLoads; },
                       &secondReady, &secondFinished);
    EXPECT_EQ(first, second);
    EXPECT_EQ(DocumentController::shared().documents().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return ready == 1; }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(secondFinished, 1);
    EXPECT_EQ(secondReady, 0);
    EXPECT_EQ(secondLoads, 0);
}

TEST_F(OpeningTest, CorruptFileShowsASheetAndDismissingItClosesTheDocument) {
    const auto bad = scratch("Broken.pivoratemplate");
    std::ofstream(bad) << "this is not a document";
    int ready = 0, finished = 0;
    auto document = open("broken", Controller::openDocumentAsync(bad.string()), &ready, &finished);
    auto opening = std::dynamic_pointer_cast<Controller>(document->openingController);
    ASSERT_TRUE(waitFor([&] { return opening->failureSheet() != nullptr; }));
    EXPECT_TRUE(opening->failureSheet()->text().contains("isn't in the correct format"));
    // A second failure while the sheet is up is not shown.
    opening->presentFailure(std::make_exception_ptr(Error("Another failure.")));
    EXPECT_TRUE(opening->failureSheet()->text().contains("isn't in the correct format"));
    opening->failureSheet()->done(QMessageBox::Ok);
    drain();
    EXPECT_TRUE(document->isClosing());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(DocumentController::shared().documents().empty());
}

TEST_F(OpeningTest, ClosingTheLoadingWindowCancelsQuietly) {
    int ready = 0, finished = 0;
    Controller::LoadCompletion pending;
    std::shared_ptr<Controller::Cancellation> task;
    auto document = open(
        "slow",
        [&](std::shared_ptr<Controller::Cancellation> t, Controller::LoadCompletion completion) {
            task = std::move(t);
            pending = std::move(completion);
        },
        &ready, &finished);
    auto opening = std::dynamic_pointer_cast<Controller>(document->openingController);
    drain();
    ASSERT_TRUE(pending);
    opening->window()->close();  // the desktop's close button
    drain();
    EXPECT_TRUE(opening->isCancelled());
    EXPECT_TRUE(task->cancelled);
    EXPECT_EQ(finished, 1);
    // A loader that answers late touches nothing and shows nothing.
    pending(PivoraState::make(), nullptr);
    drain();
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(opening->failureSheet());
    EXPECT_TRUE(DocumentController::shared().documents().empty());
}

TEST_F(OpeningTest, ShieldSwallowsInputUntilTheSceneReportsItIsAssembled) {
    Controller::sceneAssemblyReportsFinish() = [] { return true; };
    int ready = 0, finished = 0;
    auto document = open("shielded", Controller::openDocumentAsync(file.string()), &ready, &finished);
    auto opening = std::dynamic_pointer_cast<Controller>(document->openingController);
    ASSERT_TRUE(opening);
    ASSERT_TRUE(waitFor([&] { return opening->presentedEditor() != nullptr; }));
    auto editor = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
    ASSERT_TRUE(editor);
    auto* shield = editor->window()->findChild<DocumentOpeningInputShield*>();
    ASSERT_TRUE(shield);
    EXPECT_EQ(shield->accessibleName(), "Loading scene");
    EXPECT_EQ(shield->geometry(), editor->window()->rect());
    EXPECT_FALSE(editor->exportImageToolbarItem()->isEnabled());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(shield, &press));
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(ready, 0);

    document->shared()->pivoraState()->mutableValues().sceneAssemblyProgress = SceneAssemblyProgress::didFinish;
    document->shared()->pivoraState()->postDirect("rs.scenesetupdidfinish");
    ASSERT_TRUE(waitFor([&] { return ready == 1; }));
    EXPECT_EQ(finished, 1);
    drain();
    EXPECT_FALSE(editor->window()->findChild<DocumentOpeningInputShield*>());
    EXPECT_TRUE(editor->exportImageToolbarItem()->isEnabled());
    Controller::sceneAssemblyReportsFinish() = nullptr;
}

TEST_F(OpeningTest, TemplatesFromTheMenuOpenThroughTheLoadingWindow) {
    auto document = delegate->openTemplate(file.string(), "template_open_appmenu", false);
    ASSERT_TRUE(document);
    EXPECT_TRUE(std::dynamic_pointer_cast<Controller>(document->openingController));
    ASSERT_TRUE(waitFor([&] { return !document->openingController; }));
    EXPECT_EQ(document->shared()->pivoraState()->values().templateAnalyticsContext.type, "custom");
    EXPECT_EQ(document->basedOntemplate, file.string());
}

}  // namespace
}  // namespace pivora
