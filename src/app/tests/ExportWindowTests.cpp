#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "DocumentSaving.h"

#include "app/AppDelegate.h"
#include "app/ToolbarDropdownActions.h"
#include "app/WindowController.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "export/RenderConfig.h"
#include "platform/graphics/ImageIO.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/StateValueTypes.h"
#include "ui/export/ExportWindow.h"
#include "ui/export/RenderConfigForm.h"
#include "ui/export/RenderResultViews.h"
#include "ui/export/StillExport.h"
#include "ui/export/StillRenderProgressSheet.h"
#include "render/CyclesStill.h"
#include "render/StillRenderScene.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "scene/devices/Device.h"
#include "export/SnapshotConfig.h"
#include "ui/export/RenderingModalModel.h"
#include "ui/export/MovieExport.h"
#include "MovieProbe.h"
#include "model/audio/AudioUnit.h"
#include <cstdlib>
#include <QPointer>

#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace pivora {
namespace {

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class ExportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
        document = DocumentController::shared().openUntitledDocument(true);
        controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
        ASSERT_TRUE(controller);
        folder = std::filesystem::temp_directory_path() / ("pivora-export-window-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ExportWindow::message() = [this](QWidget*, const QString& title, const QString& text) {
            messages.push_back((title + ": " + text).toStdString());
        };
    }
    void TearDown() override {
        if (auto* dialog = ExportWindow::lastDialog()) dialog->close();
        if (!document->isClosing()) document->close();
        drain();
        std::filesystem::remove_all(folder);
    }
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<Document> document;
    std::shared_ptr<WindowController> controller;
    std::filesystem::path folder;
    std::vector<std::string> messages;
};

TEST_F(ExportWindowTest, TheImageItemSavesAStillOfTheOpenDocument) {
    controller->shutterPressed();
    auto* panel = qobject_cast<QFileDialog*>(ExportWindow::lastDialog());
    ASSERT_TRUE(panel) << "the still save panel opens";
    // The still settings sit under the name and folder fields.
    auto* format = panel->findChild<QWidget*>("formatPicker");
    ASSERT_TRUE(format);
    panel->setDirectory(QString::fromStdString(folder.string()));
    panel->selectFile(QString::fromStdString((folder / "Shot.png").string()));
    QMetaObject::invokeMethod(panel, "accept");
    drain();
    const auto written = folder / "Shot.png";
    ASSERT_TRUE(std::filesystem::exists(written)) << "the still was written where the user chose";
    const QImage image = readImageFile(written.string());
    const auto state = document->shared()->pivoraState();
    EXPECT_EQ(image.size(), QSize(3840, 2160)) << "the remembered settings ask for 4K";
    ASSERT_TRUE(state->values().lastSnapshot);
    EXPECT_EQ(state->values().lastSnapshot->url, written.string());
    ASSERT_TRUE(state->values().snapshotConfig);
    auto* result = ExportWindow::lastDialog();
    ASSERT_TRUE(result);
    auto* pane = result->findChild<FileActionPaneView*>();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->title()->text(), "Your image has been saved");
    EXPECT_TRUE(messages.empty());

    // The saved document remembers the still settings after reopening.
    const auto file = folder / "Stills.pivora";
    const auto failure = pivora::testing::saveDocumentAndWait(*document, file);
    ASSERT_TRUE(failure) << "the save did not finish";
    ASSERT_EQ(*failure, "");
    auto reopened = Document::make();
    reopened->readFromURL(file.string(), Document::documentTypeName);
    ASSERT_TRUE(reopened->shared()->pivoraState()->values().snapshotConfig);
    EXPECT_EQ(*reopened->shared()->pivoraState()->values().snapshotConfig, *state->values().snapshotConfig);
}

TEST_F(ExportWindowTest, ACinemaStillIsPathTracedOverTheDocumentsBackground) {
    const auto state = document->shared()->pivoraState();
    auto device = Device::make();
    device->publishedMetadata = generateBuiltInDeviceScene("phone").metadata;
    state->mutableValues().shownDevices.push_back(device);
    ASSERT_TRUE(ExportServices::shared().pathTracerReady()) << "start-up installs the path tracer";
    SnapshotConfig config;
    config.quality = StillRenderQuality::custom;
    config.customSamples = 4;
    config.preferredResolution = ResolutionCategory::thumbnail;
    // Our path tracer, and Blender's Cycles where Blender is installed.
    for (const auto engine : {StillRenderEngine::pathtracing, StillRenderEngine::cycles}) {
        if (engine == StillRenderEngine::cycles && !locateBlender()) continue;
        SCOPED_TRACE(rawValue(engine));
        config.renderer = engine;
        std::vector<double> progress;
        const auto written = exportStill(document->shared(), folder / ("Cinema-" + rawValue(engine) + ".png"), config,
                                         [&](double fraction) { progress.push_back(fraction); });
        ASSERT_TRUE(std::filesystem::exists(written));
        const QImage image = readImageFile(written.string()).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(image.size(), QSize(320, 180));
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 1.0);
        // The corners show the background; the device in the middle covers it.
        const QColor corner = image.pixelColor(0, 0);
        EXPECT_EQ(corner.alpha(), 255);
        EXPECT_EQ(image.pixelColor(319, 179), corner);
        int differing = 0;
        for (int y = 60; y < 120; ++y)
            for (int x = 140; x < 180; ++x) {
                const QColor c = image.pixelColor(x, y);
                differing += std::abs(c.red() - corner.red()) + std::abs(c.green() - corner.green()) +
                                     std::abs(c.blue() - corner.blue()) > 30;
            }
        EXPECT_GT(differing, 40 * 60 / 2) << "the device is drawn in the middle";
        ASSERT_TRUE(state->values().lastSnapshot);
        EXPECT_EQ(state->values().lastSnapshot->url, written.string());
    }
    config.renderer = StillRenderEngine::pathtracing;

    std::atomic<bool> cancel{true};
    EXPECT_THROW(exportStill(document->shared(), folder / "Cancelled.png", config, {}, &cancel), StillRenderCancelled);
    EXPECT_FALSE(std::filesystem::exists(folder / "Cancelled.png")) << "a cancelled still leaves no file";
}

TEST_F(ExportWindowTest, TheImageItemRendersCinemaStillsUnderAProgressSheet) {
    const auto state = document->shared()->pivoraState();
    auto device = Device::make();
    device->publishedMetadata = generateBuiltInDeviceScene("tablet").metadata;
    state->mutableValues().shownDevices.push_back(device);
    SnapshotConfig config;
    config.renderer = StillRenderEngine::pathtracing;
    config.quality = StillRenderQuality::custom;
    config.customSamples = 4;
    config.preferredResolution = ResolutionCategory::thumbnail;
    state->setSnapshotConfig(config);
    auto saveAs = [&](const char* name) -> StillRenderProgressSheet* {
        controller->shutterPressed();
        auto* panel = qobject_cast<QFileDialog*>(ExportWindow::lastDialog());
        if (!panel) return nullptr;
        panel->setDirectory(QString::fromStdString(folder.string()));
        panel->selectFile(QString::fromStdString((folder / name).string()));
        QMetaObject::invokeMethod(panel, "accept");  // starts the render before returning
        return qobject_cast<StillRenderProgressSheet*>(ExportWindow::lastDialog());
    };
    auto waitWhile = [](const std::function<bool()>& busy) {
        QElapsedTimer timer;
        timer.start();
        while (busy() && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    };

    QPointer<StillRenderProgressSheet> sheet = saveAs("Cinema.png");
    ASSERT_TRUE(sheet) << "a Cinema still renders under the progress sheet";
    EXPECT_EQ(sheet->windowTitle(), "Pivora Cinema");
    waitWhile([&] { return bool(sheet); });
    drain();
    EXPECT_TRUE(messages.empty()) << messages.front();
    const auto written = folder / "Cinema.png";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(readImageFile(written.string()).size(), QSize(320, 180));
    ASSERT_TRUE(ExportWindow::lastDialog());
    EXPECT_EQ(ExportWindow::lastDialog()->objectName(), "stillResult") << "the result follows the sheet";
    ExportWindow::lastDialog()->close();
    drain();

    // Cancel stops the trace and writes nothing; pressing it twice changes nothing more.
    config.customSamples = 100000;
    state->setSnapshotConfig(config);
    sheet = saveAs("Cancelled.png");
    ASSERT_TRUE(sheet);
    // While the tracer refines, the sheet shows its picture so far, and the main thread stays free.
    EXPECT_TRUE(sheet->previewImage().isNull());
    waitWhile([&] { return sheet && sheet->previewImage().isNull(); });
    ASSERT_TRUE(sheet);
    const QImage preview = sheet->previewImage();
    ASSERT_FALSE(preview.isNull()) << "a preview arrives before the render ends";
    EXPECT_EQ(preview.size(), QSize(320, 180));
    EXPECT_EQ(preview.pixelColor(0, 0).alpha(), 255) << "laid over the document's background";
    ASSERT_TRUE(sheet->renderingView()->preview()->pixmap().toImage().width() > 0) << "the sheet shows it";
    EXPECT_GT(sheet->fraction(), 0.0) << "the share of samples done shows from the first pass";
    EXPECT_LT(sheet->fraction(), 1.0);
    sheet->cancel();
    sheet->cancel();
    EXPECT_EQ(sheet->stage(), "Canceling\u2026");
    waitWhile([&] { return bool(sheet); });
    drain();
    EXPECT_FALSE(sheet) << "the sheet closes after a cancel";
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "Cancelled.png"));
}

// Runs the event loop until the render modal's model has finished (or a time limit passes).
std::shared_ptr<RenderingModalModel> waitForRender(double seconds = 60) {
    auto* modal = qobject_cast<RenderUIView*>(ExportWindow::lastDialog());
    if (!modal) return nullptr;
    auto model = modal->model();
    QElapsedTimer timer;
    timer.start();
    while (!model->finishedRendering && timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    drain();
    return model;
}

TEST_F(ExportWindowTest, ExportMenuPresetsOpenTheSettingsAndExportTheTimeline) {
    RenderConfigForm::savePanel() = [this](const std::filesystem::path& suggested, const std::vector<std::string>&,
                                           QWidget*) -> std::optional<std::filesystem::path> {
        return folder / suggested.filename();
    };
    const auto state = document->shared()->pivoraState();
    state->mutableValues().totalDuration = 0.4;  // a short timeline keeps the test quick (the new document shows a device)
    performToolbarDropdownAction(*controller, ToolbarDropdownItemAction::exportLottie);
    drain();
    EXPECT_EQ(state->values().renderConfig, ExportPresets::web()) << "the preset object itself is installed";
    auto* sheet = ExportWindow::lastDialog();
    ASSERT_TRUE(sheet);
    auto* form = sheet->findChild<RenderConfigForm*>();
    ASSERT_TRUE(form);
    form->chooseDestination();
    drain();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(ExportPresets::web()->destinationDirectory.get(), std::optional<std::string>(folder.string()));
    auto model = waitForRender();
    ASSERT_TRUE(model) << "the render modal opens";
    ASSERT_TRUE(model->finishedRendering);
    EXPECT_FALSE(model->exportError.get()) << *model->exportError.get();
    ASSERT_TRUE(model->renderedProductUrl.get());
    const auto lottie = *model->renderedProductUrl.get();
    EXPECT_EQ(lottie.parent_path(), folder);
    EXPECT_EQ(lottie.extension(), ".json");
    EXPECT_TRUE(std::filesystem::exists(lottie));
    EXPECT_DOUBLE_EQ(model->progressFraction.get(), 1.0);
    EXPECT_EQ(state->animationState(), PivoraState::AnimationStates::editable) << "the editor is back";
    ExportPresets::web()->destinationDirectory = std::nullopt;
    ExportPresets::web()->setDestinationFileName(std::nullopt);
}

TEST_F(ExportWindowTest, TheMovieItemWritesTheDocumentsMovieAndCancelLeavesNone) {
    const auto state = document->shared()->pivoraState();
    auto config = state->values().renderConfig->copy();
    config->mode = RenderMode::mov;
    config->size = ResolutionCategory::tiny;
    config->fps = 30;
    config->codec = VideoCodecType::h264;
    config->container = VideoContainer::mov;
    config->destinationDirectory = folder.string();
    config->setDestinationFileName("Launch.mov");
    state->mutableValues().totalDuration = 0.4;  // a short timeline keeps the test quick (the new document shows a device)
    // The document's sound clip is mixed into the movie.
    const auto tone = folder / "tone.wav";
    std::system(("ffmpeg -v error -f lavfi -i sine=duration=1 " + testing::quoted(tone.string())).c_str());
    AudioUnit clip;
    clip.fileURL = "file://" + tone.string();
    clip.duration = 1;
    state->mutableValues().audioUnits.push_back(clip);
    ExportWindow::startRender(document->shared(), config, controller->window());
    auto model = waitForRender();
    ASSERT_TRUE(model) << "the render modal opens";
    ASSERT_TRUE(model->finishedRendering);
    EXPECT_FALSE(model->exportError.get()) << *model->exportError.get();
    EXPECT_DOUBLE_EQ(model->progressFraction.get(), 1.0);
    const auto movie = folder / "Launch.mov";
    ASSERT_EQ(model->renderedProductUrl.get(), std::optional<std::filesystem::path>(movie));
    auto facts = testing::probeStream(movie.string());
    EXPECT_EQ(facts["codec_name"], "h264");
    EXPECT_EQ(facts["r_frame_rate"], "30/1");
    EXPECT_EQ(facts["nb_read_frames"], std::to_string(std::llround(30 * state->totalDuration())));
    EXPECT_EQ(facts["width"], "150");
    EXPECT_EQ(testing::probeStream(movie.string(), "a")["codec_name"], "aac");
    state->mutableValues().audioUnits.clear();
    std::filesystem::remove(tone);
    EXPECT_EQ(state->animationState(), PivoraState::AnimationStates::editable);
    if (auto* modal = ExportWindow::lastDialog()) modal->close();
    drain();

    // A Cinema movie is path traced frame by frame, with the same frame count.
    const double length = state->totalDuration();
    state->mutableValues().totalDuration = 0.2;
    config->movieEngine = MovieRenderEngine::pathtracing;
    config->moviePathtracingQuality = MoviePathtracingQuality{8, StillDenoisingQuality::low};
    config->setDestinationFileName("Cinema.mov");
    std::vector<std::string> statuses;  // posted on the render thread
    std::mutex statusLock;
    auto statusToken = document->shared()->notificationCenter()->addObserver(
            "experimentalMovieStatus", [&](const Notification& posted) {
                std::lock_guard lock(statusLock);
                if (auto* text = std::any_cast<std::string>(&posted.object)) statuses.push_back(*text);
            });
    ExportWindow::startRender(document->shared(), config, controller->window());
    auto cinema = waitForRender(60);
    ASSERT_TRUE(cinema);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(cinema->exportError.get());
    const auto cinemaMovie = folder / "Cinema.mov";
    ASSERT_TRUE(std::filesystem::exists(cinemaMovie));
    EXPECT_EQ(testing::probeStream(cinemaMovie.string())["nb_read_frames"], "6");
    std::filesystem::remove(cinemaMovie);
    document->shared()->notificationCenter()->removeObserver(statusToken);
    {
        std::lock_guard lock(statusLock);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), "Preparing frame 1 of 6\u2026");
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Denoising frame 6 of 6\u2026"), statuses.end());
    }
    if (auto* modal = ExportWindow::lastDialog()) modal->close();
    drain();
    config->movieEngine = MovieRenderEngine::realtime;
    state->mutableValues().totalDuration = length;

    // A cancelled export closes its modal and leaves nothing under the name.
    config->setDestinationFileName("Cancelled.mov");
    state->mutableValues().totalDuration = 60;
    ExportWindow::startRender(document->shared(), config, controller->window());
    auto* modal = qobject_cast<RenderUIView*>(ExportWindow::lastDialog());
    ASSERT_TRUE(modal);
    QPointer<QDialog> guard(modal);
    auto cancelling = modal->model();
    cancelling->cancel();
    QElapsedTimer timer;
    timer.start();
    while (state->animationState() == PivoraState::AnimationStates::rendering && timer.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    drain();
    EXPECT_EQ(state->animationState(), PivoraState::AnimationStates::editable);
    EXPECT_TRUE(cancelling->finishedRendering) << "the modal closed after the cancel";
    EXPECT_FALSE(cancelling->renderedProductUrl.get());
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "Launch.mov") left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace pivora
