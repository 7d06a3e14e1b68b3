// The scene fade away from the canvas, in a document window made by the application's own start-up:
// copies for pasting elsewhere carry the fade over the background the canvas shows, and renders
// made away from the canvas find that background through it.
#include "app/tests/WindowTestSupport.h"

#include "export/SnapshotConfig.h"
#include "model/materials/MaterialContents.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Node.h"
#include "scene/lighting/SceneFadeBackground.h"
#include "scene/lighting/SceneFadeImage.h"
#include "platform/graphics/ImageIO.h"
#include "ui/export/ExportWindow.h"
#include "ui/export/StillExport.h"
#include "ui/export/StillRenderProgressSheet.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QThread>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

namespace pivora {
namespace {

using testing::AppWindowTest;

class SceneFadeWindowTest : public AppWindowTest {
protected:
    void setBackground(const std::shared_ptr<Document>& document, std::optional<Color> colour) {
        auto& state = *document->shared()->pivoraState();
        MaterialContents contents;
        contents.contentType = colour ? MaterialContents::ContentType::color : MaterialContents::ContentType::transparent;
        if (colour) contents.colorSettings.color = *colour;
        state.setSceneBackgroundContents(contents);
        // The canvas hears of it on the main queue, then draws pictures on a worker.
        testing::drainMainQueue();
        ASSERT_TRUE(testing::runUntil([&] { return !testing::canvasOf(document)->isRenderingSceneLook(); }));
    }
    QImage copy(const std::shared_ptr<Document>& document) {
        QGuiApplication::clipboard()->clear();
        testing::windowOf(document)->copyCanvasImage(false);
        return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGBA8888);
    }
};

// Only a sliver at the left edge is kept: the devices in the middle fade away entirely.
SceneFadeSettings leftEdgeFade() {
    SceneFadeSettings fade;
    fade.isEnabled = true;
    fade.focusX = 0.05;
    fade.focusY = 0.5;
    fade.width = 0.1;
    fade.height = 0.8;
    fade.softness = 0.2;
    fade.direction = 0;
    fade.start = 0;
    fade.length = 0.05;
    fade.blur = 0.01;
    return fade;
}

bool isRed(const QColor& c) { return c.red() > 240 && c.green() < 15 && c.blue() < 15 && c.alpha() == 255; }

// Where leftEdgeFade() takes everything away: how many pixels of the unfaded picture were not the
// red background, and how many of the faded one still are not.
std::pair<int, int> fadedAway(const QImage& plain, const QImage& faded) {
    const auto mask = sceneFadeMask(leftEdgeFade(), faded.width(), faded.height());
    int deviceFaded = 0, notRed = 0;
    for (int y = 0; y < faded.height(); ++y)
        for (int x = 0; x < faded.width(); ++x) {
            if (mask[std::size_t(y * faded.width() + x)] != 0.f) continue;
            notRed += !isRed(faded.pixelColor(x, y));
            deviceFaded += !isRed(plain.pixelColor(x, y));
        }
    return {deviceFaded, notRed};
}

TEST_F(SceneFadeWindowTest, CopiesCarryTheFadeOverTheBackgroundTheCanvasShows) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    setBackground(document, Color::srgb(1, 0, 0));
    SnapshotConfig config = state->values().snapshotConfig.value_or(SnapshotConfig{});
    config.preferredResolution = ResolutionCategory::thumbnail;
    config.quality = StillRenderQuality::custom;
    config.customSamples = 4;
    state->mutableValues().snapshotConfig = config;

    // The real-time copy (the rendered view off) and the path-traced one (on, with a Cinema still).
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "path traced" : "real time");
        state->setSceneFade(SceneFadeSettings{});
        config.renderer = traced ? StillRenderEngine::pathtracing : StillRenderEngine::realtime;
        state->mutableValues().snapshotConfig = config;
        state->mutableValues().renderedViewEnabled = traced;
        const QImage plain = copy(document);
        ASSERT_FALSE(plain.isNull());
        state->setSceneFade(leftEdgeFade());
        const QImage faded = copy(document);
        ASSERT_EQ(faded.size(), plain.size());
        const auto [deviceFaded, notRed] = fadedAway(plain, faded);
        EXPECT_EQ(notRed, 0) << "only the background is left where the fade takes all";
        EXPECT_GT(deviceFaded, 100) << "the devices were where the fade took them away";
    }
    state->mutableValues().renderedViewEnabled = false;
    config.renderer = StillRenderEngine::realtime;
    state->mutableValues().snapshotConfig = config;

    // A transparent background: the faded part is transparent in the copy; the canvas's checker
    // stays on the canvas.
    setBackground(document, std::nullopt);
    const QImage clear = copy(document);
    const auto mask = sceneFadeMask(leftEdgeFade(), clear.width(), clear.height());
    int cleared = 0;
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); ++x)
            if (mask[std::size_t(y * clear.width() + x)] == 0.f) cleared += clear.pixelColor(x, y).alpha() == 0;
    EXPECT_EQ(cleared, int(std::count(mask.begin(), mask.end(), 0.f)));
}

// A Cinema still saved from the export window renders on a worker under its progress sheet: the
// file carries the fade as the canvas shows it.
TEST_F(SceneFadeWindowTest, CinemaStillsFromTheExportWindowCarryTheFade) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    auto* window = testing::windowOf(document);
    setBackground(document, Color::srgb(1, 0, 0));
    SnapshotConfig config = state->values().snapshotConfig.value_or(SnapshotConfig{});
    config.renderer = StillRenderEngine::pathtracing;
    config.preferredResolution = ResolutionCategory::thumbnail;
    config.quality = StillRenderQuality::custom;
    config.customSamples = 4;
    config.format = SnapshotFormat::png;
    state->setSnapshotConfig(config);
    const auto folder = std::filesystem::temp_directory_path() / ("pivora-fade-stills-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> messages;
    auto savedMessage = ExportWindow::message();
    ExportWindow::message() = [&](QWidget*, const QString& title, const QString& text) {
        messages.push_back((title + ": " + text).toStdString());
    };
    auto save = [&](const std::string& name) -> QImage {
        window->shutterPressed();
        auto* panel = qobject_cast<QFileDialog*>(ExportWindow::lastDialog());
        if (!panel) return {};
        panel->setDirectory(QString::fromStdString(folder.string()));
        panel->selectFile(QString::fromStdString((folder / name).string()));
        QMetaObject::invokeMethod(panel, "accept");
        QPointer<StillRenderProgressSheet> sheet = qobject_cast<StillRenderProgressSheet*>(ExportWindow::lastDialog());
        if (!sheet) return {};
        QElapsedTimer timer;
        timer.start();
        while (sheet && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        testing::drainMainQueue();
        if (auto* result = ExportWindow::lastDialog()) result->close();
        return readImageFile((folder / name).string()).convertToFormat(QImage::Format_RGBA8888);
    };
    const QImage plain = save("Plain.png");
    ASSERT_FALSE(plain.isNull()) << (messages.empty() ? std::string() : messages.front());
    state->setSceneFade(leftEdgeFade());
    const QImage faded = save("Faded.png");
    ExportWindow::message() = savedMessage;
    std::filesystem::remove_all(folder);
    ASSERT_EQ(faded.size(), plain.size());
    const auto [deviceFaded, notRed] = fadedAway(plain, faded);
    EXPECT_EQ(notRed, 0) << "only the background is left where the fade takes all";
    EXPECT_GT(deviceFaded, 100) << "the devices were where the fade took them away";
}

TEST_F(SceneFadeWindowTest, RendersFindTheCanvasBackgroundWhileTheFadeIsOn) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    auto canvas = testing::canvasOf(document);
    setBackground(document, Color::srgb(0, 0, 1));
    const auto camera = canvas->cameraNode();
    ASSERT_TRUE(camera);
    EXPECT_FALSE(SceneFadeBackgroundProjection::fromCanvas(camera.get(), *state)) << "the fade is off";

    state->setSceneFade(leftEdgeFade());
    EXPECT_FALSE(SceneFadeBackgroundProjection::fromCanvas(nullptr, *state)) << "no point of view";
    auto windowless = PivoraState::make();
    windowless->setSceneFade(leftEdgeFade());
    EXPECT_FALSE(SceneFadeBackgroundProjection::fromCanvas(camera.get(), *windowless)) << "no canvas";

    const auto projection = SceneFadeBackgroundProjection::fromCanvas(camera.get(), *state);
    ASSERT_TRUE(projection);
    EXPECT_NE(projection->camera, camera->camera()) << "a private copy of the camera";
    // Any size, whatever the canvas's size.
    const auto image = projection->snapshotBackground(1920, 1080);
    ASSERT_TRUE(image && image->isValid());
    EXPECT_EQ(image->width, 1920);
    EXPECT_EQ(image->height, 1080);
    const std::uint8_t* middle = &image->bytes[(std::size_t(540) * 1920 + 960) * 4];
    EXPECT_LT(middle[0], 10);
    EXPECT_GT(middle[2], 245);
}

}  // namespace
}  // namespace pivora
