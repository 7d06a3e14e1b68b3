// The canvas's rendered view, from the application's start-up: the View menu's "Rendered View"
// switches it on, a path-traced picture of the canvas appears over it and refines while the main
// thread keeps turning, the setting survives saving and reopening, and playback, presenting and still
// exports pause it.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"
#include "app/WindowController.h"
#include "app/tests/DocumentSaving.h"
#include "app/tests/ModalDriver.h"
#include "app/tests/WindowTestSupport.h"
#include "canvas/view/CanvasViewController.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "document/tests/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "render/ViewportRender.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/DocumentCanvas.h"
#include "ui/canvas/MultiSnapshotBatch.h"
#include "ui/canvas/RenderedView.h"
#include "scene/labels/SceneLabelStore.h"
#include <QDialog>
#include <QLabel>
#include "ui/export/StillExport.h"
#include "export/SnapshotConfig.h"
#include "ui/shell/StartWindow.h"
#include "TestVideos.h"
#include "render/ViewportVideoFrames.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/ImageData.h"
#include "state/DeviceState.h"

namespace pivora {
namespace {

using testing::drainMainQueue;
using testing::freshFolder;
using testing::runUntil;
using testing::assembled;
using testing::windowOf;

// Turns the event loop until `done`, noting the longest the main thread went without turning.
struct Responsiveness {
    qint64 longestGap = 0;
    bool runUntil(const std::function<bool()>& done, int milliseconds) {
        QElapsedTimer total, gap;
        total.start();
        gap.start();
        while (!done()) {
            if (total.elapsed() > milliseconds) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestGap = std::max(longestGap, gap.restart());
            QThread::msleep(2);
        }
        return true;
    }
};

// The "Rendered View" item of a window's menus, validated as when its menu opens.
QAction* renderedViewItem(WindowController* window) { return testing::validatedMenuItem(window, "renderedView"); }

class RenderedViewTest : public testing::AppWindowTest {};

TEST_F(RenderedViewTest, TheMenuItemShowsARefiningPictureWithoutStallingTheWindowAndItIsSaved) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = windowOf(document);
    window->window()->resize(720, 480);  // a small canvas keeps the full-size passes short
    drainMainQueue();
    auto* viewport = window->documentCanvas()->renderedView();
    ASSERT_TRUE(viewport);
    auto* layer = viewport->layer();
    ASSERT_TRUE(layer);
    auto state = document->shared()->pivoraState();
    auto* item = renderedViewItem(window);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled()) << "off, the item switches the view on";
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(layer->isVisible());

    item->trigger();
    EXPECT_TRUE(state->values().renderedViewEnabled);
    EXPECT_TRUE(renderedViewItem(window)->isChecked());
    Responsiveness main;
    ASSERT_TRUE(main.runUntil([&] { return layer->hasFrame(); }, 10000)) << "a first image";
    EXPECT_TRUE(layer->isVisible());
    auto* view = window->documentCanvas()->view();
    const int fullWidth = int(std::lround(view->width() * view->window()->devicePixelRatioF()));
    // Coarse first, then level by level to the full size, then more samples at it.
    ASSERT_TRUE(main.runUntil([&] { return layer->frame().width() == fullWidth && layer->sampleCount() >= 3; }, 20000))
        << "refined to " << layer->frame().width() << " px, " << layer->sampleCount() << " samples";
    // A pass traced on the main thread would hold it for seconds; a busy machine running the suite
    // in parallel can hold it for a few hundred milliseconds anyway.
    EXPECT_LT(main.longestGap, 1000) << "the main thread kept turning while the worker traced";

    // The device shows in the middle over the document's white background.
    const QImage frame = layer->frame().convertToFormat(QImage::Format_RGB32);
    const QColor corner = frame.pixelColor(2, 2);
    EXPECT_GT(corner.red() + corner.green() + corner.blue(), 3 * 230);
    const auto devices = shownDevicesOf(*state);
    ASSERT_EQ(devices.size(), 1u);
    const auto box = devices.front()->deviceNode()->worldBoundingBox();
    const auto projected = window->documentCanvas()->controller()->projectPoint((box.min + box.max) * 0.5f);
    ASSERT_TRUE(projected);
    const double scale = double(frame.width()) / view->width();
    const QColor centre = frame.pixelColor(int(projected->x * scale), int(projected->y * scale));
    EXPECT_NE(centre.rgb(), corner.rgb()) << "the device covers its projection";

    // Saved with the view on, and reopened: the view comes back on by itself.
    const auto file = freshFolder("rendered-view") / "Traced.pivora";
    ASSERT_EQ(testing::saveDocumentAndWait(*document, file, Document::SaveOperation::saveAs), std::string());
    document->close();
    drainMainQueue();
    auto reopened = DocumentController::shared().openDocument(file.string(), true);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(runUntil([&] { return assembled(reopened); }, 15000));
    EXPECT_TRUE(reopened->shared()->pivoraState()->values().renderedViewEnabled);
    auto* reopenedViewport = windowOf(reopened)->documentCanvas()->renderedView();
    ASSERT_TRUE(main.runUntil([&] { return reopenedViewport->layer()->hasFrame(); }, 10000));

    // Switched off from the menu: the real-time picture shows and the worker stays warm for a while.
    renderedViewItem(windowOf(reopened))->trigger();
    drainMainQueue();
    EXPECT_FALSE(reopened->shared()->pivoraState()->values().renderedViewEnabled);
    EXPECT_FALSE(reopenedViewport->isEnabled());
    EXPECT_FALSE(reopenedViewport->layer()->isVisible());
    EXPECT_TRUE(reopenedViewport->expiryPending());
}

TEST_F(RenderedViewTest, PlaybackPresentingAndStillExportsPauseTheView) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* viewport = windowOf(document)->documentCanvas()->renderedView();
    auto state = document->shared()->pivoraState();
    state->setRenderedViewEnabled(true);
    drainMainQueue();
    ASSERT_TRUE(viewport->isEnabled());
    ASSERT_TRUE(runUntil([&] { return viewport->layer()->hasFrame(); }, 10000));
    using Suspension = PathTracedViewport::Suspension;

    state->setAnimationState(PivoraState::AnimationStates::playback);
    const int before = viewport->activation();
    viewport->submitRenderRequest();
    EXPECT_EQ(viewport->suspension(), Suspension::inactive);
    EXPECT_EQ(viewport->activation(), before + 1) << "older work is void";
    EXPECT_FALSE(viewport->layer()->isVisible()) << "the real-time picture shows";

    state->setAnimationState(PivoraState::AnimationStates::presenting);
    viewport->submitRenderRequest();
    EXPECT_EQ(viewport->suspension(), Suspension::exporting) << "inactive is upgraded";
    state->setAnimationState(PivoraState::AnimationStates::playback);
    viewport->submitRenderRequest();
    EXPECT_EQ(viewport->suspension(), Suspension::exporting) << "exporting is not replaced by inactive";

    state->setAnimationState(PivoraState::AnimationStates::editable);
    // Leaving presentation mode gives the scene back to the canvas on the next main-queue turn.
    drainMainQueue();
    viewport->submitRenderRequest();
    EXPECT_FALSE(viewport->suspension());
    ASSERT_TRUE(runUntil([&] { return viewport->layer()->hasFrame(); }, 10000)) << "resumed";

    // Two overlapping still exports: the view resumes only after the second ends.
    viewport->stillExportWillStart();
    viewport->stillExportWillStart();
    EXPECT_EQ(viewport->suspension(), Suspension::exporting);
    viewport->stillExportDidEnd();
    viewport->submitRenderRequest();
    EXPECT_EQ(viewport->suspension(), Suspension::exporting);
    viewport->stillExportDidEnd();
    viewport->stillExportDidEnd();
    EXPECT_EQ(viewport->stillExports(), 0) << "never below zero";
    EXPECT_FALSE(viewport->suspension());
    ASSERT_TRUE(runUntil([&] { return viewport->layer()->hasFrame(); }, 10000));

    // A still exported from the document pauses the view while it renders, through the start-up wiring.
    SnapshotConfig still;
    still.renderer = StillRenderEngine::pathtracing;
    still.quality = StillRenderQuality::custom;
    still.customSamples = 2;
    still.preferredResolution = ResolutionCategory::thumbnail;
    std::vector<std::optional<Suspension>> during;
    const auto folder = freshFolder("rendered-view-still");
    exportStill(document->shared(), folder / "Still.png", still, [&](double) { during.push_back(viewport->suspension()); });
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.front(), Suspension::exporting);
    EXPECT_EQ(viewport->stillExports(), 0);
    EXPECT_FALSE(viewport->suspension()) << "and resumes after it";

    // An unchanged canvas submits nothing more once its still request went out.
    ASSERT_TRUE(runUntil([&] {
        const int sequence = viewport->sequence();
        drainMainQueue();
        QThread::msleep(200);
        QCoreApplication::processEvents();
        return viewport->sequence() == sequence;
    }, 5000));
}

TEST_F(RenderedViewTest, SeveralPicturesDroppedOnTheCanvasBecomeStillsOfTheDeviceShowingEach) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto canvas = windowOf(document)->documentCanvas()->controller();
    const auto folder = freshFolder("snapshot-batch");
    std::vector<std::string> files;
    for (const auto& [name, color] : std::vector<std::pair<std::string, QColor>>{{"red.png", Qt::red}, {"blue.jpg", Qt::blue}}) {
        QImage picture(60, 120, QImage::Format_RGB32);
        picture.fill(color);
        ASSERT_TRUE(picture.save(QString::fromStdString((folder / name).string())));
        files.push_back((folder / name).string());
    }
    files.push_back((folder / "notes.txt").string());  // not a picture: left out of the batch
    const auto output = folder / "out";
    std::filesystem::create_directories(output);
    // The folder panel is the one thing answered here, with the file name as the top label.
    auto& choose = MultiSnapshotController::chooseDestination();
    const auto previous = choose;
    choose = [&](QWidget*) {
        return std::optional<MultiSnapshotController::Destination>({output, {true, false}});
    };
    // The first device has a label store (as once its labels were edited), without a top label yet.
    auto state = document->shared()->pivoraState();
    const auto device = state->values().shownDevices.front();
    state->setLabelStore(SceneLabelStore::make(), device->id());
    ASSERT_TRUE(canvas->extensions().dropFiles);
    canvas->extensions().dropFiles(files, Point{10, 10});
    choose = previous;
    QDialog* sheet = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (auto* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->windowTitle() == "Rendering") sheet = dialog;
        if (!sheet) return false;
        for (auto* label : sheet->findChildren<QLabel*>())
            if (label->text() == "Rendering completed") return true;
        return false;
    }, 60000)) << (canvasMessages.empty() ? QString() : canvasMessages.front()).toStdString();
    for (const char* name : {"3d - red.png", "3d - blue.jpg"}) {
        const QImage still(QString::fromStdString((output / name).string()), "PNG");
        ASSERT_FALSE(still.isNull()) << name << " is written as PNG whatever its extension";
        EXPECT_EQ(still.width(), 3840) << "the 4K size of the document's aspect";
    }
    EXPECT_FALSE(std::filesystem::exists(output / "3d - notes.txt"));
    // Each still shows its own picture on the device's screen in the middle.
    const QImage red(QString::fromStdString((output / "3d - red.png").string()), "PNG");
    const QImage blue(QString::fromStdString((output / "3d - blue.jpg").string()), "PNG");
    // The middle third of the still is mostly screen, whatever the device's bezels or hinge there.
    const auto screenShare = [](const QImage& still, auto dominant) {
        int hits = 0, total = 0;
        for (int y = still.height() / 3; y < still.height() * 2 / 3; y += 8)
            for (int x = still.width() / 3; x < still.width() * 2 / 3; x += 8, ++total)
                hits += dominant(still.pixelColor(x, y)) ? 1 : 0;
        return double(hits) / total;
    };
    const auto reddish = [](const QColor& c) { return c.red() > c.blue() + 60 && c.red() > c.green() + 60; };
    const auto bluish = [](const QColor& c) { return c.blue() > c.red() + 60 && c.blue() > c.green() + 60; };
    EXPECT_GT(screenShare(red, reddish), 0.2);
    EXPECT_EQ(screenShare(red, bluish), 0.0);
    EXPECT_GT(screenShare(blue, bluish), 0.2);
    EXPECT_EQ(screenShare(blue, reddish), 0.0);
    // The last picture's name is in the top label.
    auto store = std::dynamic_pointer_cast<SceneLabelStore>(state->labelStore(device->id()));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->label("sceneLabelTop")->text.string, "blue");
    auto* close = sheet->findChild<QPushButton*>();
    for (auto* button : sheet->findChildren<QPushButton*>())
        if (button->text() == "Close") close = button;
    ASSERT_TRUE(close && close->text() == "Close");
    close->click();
    drainMainQueue();
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

// A device showing a movie: the first snapshot waits for the screen's frame (real-time picture, no
// error), then the traced picture follows; memory pressure lets the prepared scene go and the view
// starts again on its own.
TEST_F(RenderedViewTest, AScreenVideoIsWaitedForAndMemoryPressureStartsTheViewAfresh) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = windowOf(document);
    window->window()->resize(640, 420);
    drainMainQueue();
    auto state = document->shared()->pivoraState();
    const auto devices = shownDevicesOf(*state);
    ASSERT_FALSE(devices.empty());
    const auto folder = freshFolder("rendered-view-video");
    const std::string movie = (folder / "screen.mp4").string();
    testing::writeTestVideo({.path = movie, .frameCount = 20, .framesPerSecond = 10});
    auto undo = state->undoManager();
    undo->beginUndoGrouping();
    devices.front()->setScreenContents(DeviceScreenContentType::video("file://" + movie), false, true, true);
    undo->endUndoGrouping();
    // The screen plays the movie once its player is set up.
    auto showsVideo = [&] {
        bool found = false;
        auto scene = window->documentCanvas()->view()->scene();
        if (!scene) return false;
        scene->rootNode()->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
            if (auto geometry = node->geometry())
                for (const auto& material : geometry->materials())
                    if (material && std::holds_alternative<std::shared_ptr<VideoFrameSource>>(material->diffuse()->contents()))
                        found = true;
            return !found;
        });
        return found;
    };
    ASSERT_TRUE(runUntil(showsVideo, 10000)) << "the screen shows the movie";

    auto* viewport = window->documentCanvas()->renderedView();
    ASSERT_TRUE(viewport);
    renderedViewItem(window)->trigger();
    bool waited = viewport->waitingForVideoFrames();
    Responsiveness main;
    ASSERT_TRUE(main.runUntil(
            [&] {
                waited = waited || viewport->waitingForVideoFrames();
                return viewport->layer()->hasFrame();
            },
            15000))
        << "a traced picture once the screen's frame is ready";
    EXPECT_TRUE(waited) << "the first snapshot waited for the video frame";
    EXPECT_TRUE(viewport->isEnabled()) << "waiting is no failure";
    EXPECT_FALSE(viewport->waitingForVideoFrames());
    EXPECT_EQ(viewport->videoFrames().entryCount(), 1u);

    const int activation = viewport->activation();
    viewport->memoryPressureDidRise();
    EXPECT_GT(viewport->activation(), activation);
    EXPECT_FALSE(viewport->snapshot());
    EXPECT_FALSE(viewport->layer()->hasFrame());
    ASSERT_TRUE(main.runUntil([&] { return viewport->layer()->hasFrame(); }, 15000)) << "the view starts again";
    EXPECT_TRUE(viewport->isEnabled());
}

}  // namespace
}  // namespace pivora
