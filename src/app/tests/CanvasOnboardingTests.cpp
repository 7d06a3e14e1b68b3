// The canvas's steps of the first-run sequence on a document window made by the application's
// start-up: the placeholder step (undoable) and the end of the sequence, with and without a window
// controller.
#include "app/tests/WindowTestSupport.h"
#include "document/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "scene/devices/Device.h"
#include "ui/canvas/CanvasOnboarding.h"
#include "ui/canvas/CanvasSceneView.h"

#include <QWidget>
#include <QMoveEvent>

#include <algorithm>
#include <limits>

namespace pivora::testing {
namespace {

using CanvasOnboardingTest = AppWindowTest;

// The lowest place a window was moved to.
struct MoveRecorder : QObject {
    int lowest = std::numeric_limits<int>::min();
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move) lowest = std::max(lowest, static_cast<QMoveEvent*>(event)->pos().y());
        return false;
    }
};

TEST_F(CanvasOnboardingTest, ThePlaceholderStepIsUndoableAndTheEndIsRememberedOnce) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    const auto device = shownDevicesOf(*state).front();
    const auto before = device->screenContents();
    int bounces = 0;
    auto observer = document->shared()->notificationCenter()->addObserver(
        NotificationName::bounceMovieButton, [&](const Notification&) { ++bounces; });

    QWidget* window = documentCanvasOf(document)->view()->window();
    const QPoint home = window->pos();
    MoveRecorder dips;
    window->installEventFilter(&dips);
    CanvasOnboardingSteps steps(*documentCanvasOf(document));
    steps.showOnboardingStepPlaceholder();
    EXPECT_EQ(device->screenContents(), before) << "the contents change on a later main-queue turn";
    ASSERT_TRUE(runUntil([&] { return device->screenContents() != before; }));
    // Meanwhile the window dipped down, and it comes back to where it was.
    EXPECT_TRUE(runUntil([&] { return dips.lowest > home.y() && window->pos() == home; }));
    window->removeEventFilter(&dips);
    const auto* placeholder = device->screenContents().asPlaceholder();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->type.kind, PlaceholderType::Kind::onboardingStep1);
    auto undo = state->undoManager();
    EXPECT_EQ(undo->undoActionName(), "Set Device Screen Contents");
    undo->undo();
    EXPECT_EQ(device->screenContents(), before);

    UserDefaults::standard().removeObject("oobe.hsoseq");
    OOBESeqViewModel sequence;
    steps.finishOnboardingSequence(sequence);
    EXPECT_TRUE(sequence.popUpVisible);
    EXPECT_EQ(bounces, 1);
    EXPECT_TRUE(UserDefaults::standard().boolForKey("oobe.hsoseq"));
    document->shared()->notificationCenter()->removeObserver(observer);
}

TEST_F(CanvasOnboardingTest, WithoutAWindowControllerTheEndOnlyShowsThePopUp) {
    auto document = Document::make();
    DocumentCanvas canvas;
    canvas.setShared(document->shared());
    ASSERT_FALSE(document->shared()->windowController());
    int bounces = 0;
    auto observer = document->shared()->notificationCenter()->addObserver(
        NotificationName::bounceMovieButton, [&](const Notification&) { ++bounces; });
    UserDefaults::standard().removeObject("oobe.hsoseq");
    OOBESeqViewModel sequence;
    CanvasOnboardingSteps(canvas).finishOnboardingSequence(sequence);
    EXPECT_TRUE(sequence.popUpVisible);
    EXPECT_EQ(bounces, 0);
    EXPECT_FALSE(UserDefaults::standard().boolForKey("oobe.hsoseq"));
    document->shared()->notificationCenter()->removeObserver(observer);
    canvas.prepareForDocumentClose();
}

}  // namespace
}  // namespace pivora::testing
