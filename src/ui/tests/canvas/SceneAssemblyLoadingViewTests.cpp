// The overlay over the canvas while the scene assembles follows the document's progress.
#include <QCoreApplication>
#include <QProgressBar>
#include <gtest/gtest.h>

#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/SceneAssemblyLoadingView.h"
#include "ui/tests/TestApplication.h"

namespace pivora {
namespace {

void setProgress(PivoraState& state, const SceneAssemblyProgress& progress) {
    state.objectWillChange.send();
    state.mutableValues().sceneAssemblyProgress = progress;
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(SceneAssemblyLoadingView, CoversTheCanvasUntilTheSceneHasAssembled) {
    testing::ensureTestApplication();
    QWidget canvas;
    canvas.resize(400, 300);
    auto state = PivoraState::make();
    auto* overlay = new SceneAssemblyLoadingView(&canvas, state);
    canvas.show();
    // A new document waits: the bar runs without a value, over the whole canvas.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), canvas.rect());
    EXPECT_EQ(overlay->bar()->maximum(), 0);
    EXPECT_LE(overlay->bar()->width(), SceneAssemblyLoadingView::loaderWidth);

    setProgress(*state, SceneAssemblyProgress::downloading(0.25));
    EXPECT_EQ(overlay->bar()->maximum(), 1000);
    EXPECT_EQ(overlay->bar()->value(), 250);
    setProgress(*state, SceneAssemblyProgress::didAddShownDevices);
    EXPECT_EQ(overlay->bar()->maximum(), 0);
    canvas.resize(500, 320);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->geometry(), canvas.rect());

    setProgress(*state, SceneAssemblyProgress::didFinish);
    EXPECT_FALSE(overlay->isVisible());
    // A later assembly (a replaced scene) shows it again.
    setProgress(*state, SceneAssemblyProgress::didStart);
    EXPECT_TRUE(overlay->isVisible());
}

}  // namespace
}  // namespace pivora
