#include "document/Document.h"
#include "document/Shared.h"
#include "export/OutputRatio.h"
#include "export/OutputRatioPresets.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/ImageIO.h"
#include "platform/media/MediaAsset.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasCommands.h"
#include "ui/canvas/CanvasSizeControls.h"
#include "ui/canvas/CinemaButton.h"
#include "ui/canvas/RenderedView.h"
#include "ui/canvas/DraftCapture.h"

#include "ui/tests/TestApplication.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace pivora {
namespace {

void runFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(CanvasControls, ChooserTitleFollowsTheDocumentsAspect) {
    testing::ensureTestApplication();
    auto document = Document::make();
    auto shared = document->shared();
    auto state = shared->pivoraState();
    CanvasSizeControls controls;
    controls.setShared(shared);

    const auto preset = AspectRatioStore::shared().all().at(1);
    state->setAspectRatio(preset);
    runFor(20);
    EXPECT_EQ(controls.aspectChooser()->text().toStdString(), preset->displayName);

    CanvasCommands::promptForText() = [](QWidget*, const QString&, const QString&, const QString&) {
        return std::optional<QString>("640x480");
    };
    QAction* custom = nullptr;
    for (auto* action : controls.aspectChooser()->menu()->actions())
        if (action->text() == "Custom Size...") custom = action;
    ASSERT_TRUE(custom);
    custom->trigger();
    EXPECT_EQ(controls.aspectChooser()->text(), "Custom...");
    EXPECT_EQ(state->values().aspectRatio->width, 640);

    // Undo goes back to the preset, and the chooser with it.
    shared->stateUndoManager()->undo();
    runFor(20);
    EXPECT_EQ(controls.aspectChooser()->text().toStdString(), preset->displayName);
}

TEST(CanvasControls, CinemaButtonSwitchesTheRenderedViewUnlessRenderingOrPresenting) {
    testing::ensureTestApplication();
    auto document = Document::make();
    auto shared = document->shared();
    auto state = shared->pivoraState();
    CinemaButton button;
    button.setShared(shared);
    ASSERT_TRUE(renderedViewCanStart()) << "the path tracer starts on the test machines";
    EXPECT_TRUE(button.isEnabled()) << "off can be switched on where the path tracer starts";
    EXPECT_FALSE(button.isChecked());
    EXPECT_NEAR(button.drawingColor().alphaF(), 0.5, 0.01);
    EXPECT_EQ(button.toolTip().toStdString(), "Rendered View");
    button.click();
    EXPECT_TRUE(state->values().renderedViewEnabled);
    button.refresh();
    EXPECT_TRUE(button.isChecked());

    state->setAnimationState(PivoraState::AnimationStates::presenting);
    button.refresh();
    button.click();
    EXPECT_TRUE(state->values().renderedViewEnabled) << "presenting: the click is refused";
    EXPECT_TRUE(button.isChecked()) << "and the button shows the view on again";

    state->setAnimationState(PivoraState::AnimationStates::editable);
    button.click();
    EXPECT_FALSE(state->values().renderedViewEnabled);
    button.refresh();
    EXPECT_FALSE(button.isChecked());
}

TEST(CanvasControls, DraftCaptureRecordsTheFramesIntoAMovie) {
    testing::ensureTestApplication();
    auto document = Document::make();
    QTemporaryDir dir;
    const auto destination = std::filesystem::path(dir.path().toStdString()) / "Draft.mp4";
    DraftCaptureRecorder recorder;
    int frame = 0;
    recorder.start(document->shared(),
                   [&] {
                       QImage image(161, 91, QImage::Format_RGBA8888);
                       image.fill(QColor((frame++ * 20) % 255, 0, 0));
                       return image;
                   },
                   destination);
    EXPECT_TRUE(recorder.isRecording());
    runFor(300);
    const auto written = recorder.stop();
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, destination);
    EXPECT_FALSE(recorder.isRecording());
    const auto asset = MediaAsset::open(written->string());
    EXPECT_TRUE(asset->hasVideo());
    EXPECT_EQ(asset->naturalSize().width, 160) << "H.264 takes even sides";
    EXPECT_EQ(asset->naturalSize().height, 90);
    EXPECT_GE(recorder.framesRecorded(), 5);
    EXPECT_NEAR(asset->nominalFrameRate(), 60, 0.5);

    // Nothing to record: a sentence, and no recording starts.
    EXPECT_THROW(recorder.start(document->shared(), [] { return QImage(); }, destination), Error);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.stop());
}

}  // namespace
}  // namespace pivora
