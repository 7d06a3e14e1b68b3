// The canvas's commands from a document window made by the application's own start-up: the Edit
// menu's paste items, a custom canvas size, then saving and reopening the document.
#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"
#include "canvas/view/CanvasViewController.h"
#include "document/tests/TestSupport.h"
#include "model/devices/DeviceModel.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "state/DeviceState.h"
#include "ui/canvas/DocumentCanvas.h"
#include "app/WindowController.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "export/OutputRatio.h"
#include "model/materials/MaterialContents.h"
#include "platform/graphics/ImageIO.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMenuBar>
#include <QMimeData>
#include <QThread>
#include <gtest/gtest.h>

#include "DocumentSaving.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pivora {
namespace {

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QAction* menuAction(QWidget* window, const QString& name) {
    for (auto* action : window->findChildren<QAction*>())
        if (action->objectName() == name) return action;
    return nullptr;
}

TEST(CanvasCommandsWiring, PastedBackgroundAndCustomSizeSurviveSavingAndReopening) {
    auto delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
    auto document = DocumentController::shared().openUntitledDocument(true);
    auto controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
    ASSERT_TRUE(controller);
    std::vector<std::string> messages;
    CanvasCommands::message() = [&](QWidget*, const QString& title, const QString& text) {
        messages.push_back((title + text).toStdString());
    };
    const auto folder = std::filesystem::temp_directory_path() / ("pivora-canvas-wiring-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto state = document->shared()->pivoraState();

    // Garbled picture bytes on the clipboard: one sentence, nothing changes.
    const auto backgroundBefore = state->values().sceneBackgroundContents.contentType;
    auto* garbled = new QMimeData;
    garbled->setData("image/png", QByteArray("\x89PNG not really", 15));
    QGuiApplication::clipboard()->setMimeData(garbled);
    QAction* pasteBackground = menuAction(controller->window(), "pasteSceneBackground");
    ASSERT_TRUE(pasteBackground) << "the Edit menu has the background paste";
    pasteBackground->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("could not be read"), std::string::npos) << messages[0];
    EXPECT_EQ(state->values().sceneBackgroundContents.contentType, backgroundBefore);

    QImage picture(24, 12, QImage::Format_RGBA8888);
    picture.fill(QColor(10, 200, 30));
    QGuiApplication::clipboard()->setImage(picture);
    pasteBackground->trigger();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(state->values().sceneBackgroundContents.contentType, MaterialContents::ContentType::image);

    CanvasCommands::promptForText() = [](QWidget*, const QString& message, const QString&, const QString& text) {
        EXPECT_EQ(message, "Custom Size");
        EXPECT_EQ(text, "2000x1000");
        return std::optional<QString>("1200 x 800");
    };
    EXPECT_TRUE(CanvasCommands::chooseCustomSize(document->shared(), controller->window()));

    const auto file = folder / "Canvas.pivora";
    const auto failure = pivora::testing::saveDocumentAndWait(*document, file);
    ASSERT_TRUE(failure) << "the save did not finish";
    ASSERT_EQ(*failure, "");

    auto reopened = Document::make();
    reopened->readFromURL(file.string(), Document::documentTypeName);
    const auto& values = reopened->shared()->pivoraState()->values();
    ASSERT_TRUE(values.aspectRatio);
    EXPECT_EQ(values.aspectRatio->width, 1200);
    EXPECT_EQ(values.aspectRatio->height, 800);
    EXPECT_TRUE(values.aspectRatio->forceSnapshotSize);
    EXPECT_EQ(values.sceneBackgroundContents.contentType, MaterialContents::ContentType::image);
    ASSERT_TRUE(values.sceneBackgroundContents.imageSettings.image());
    const QImage reread = *values.sceneBackgroundContents.imageSettings.image();
    EXPECT_EQ(reread.size(), QSize(24, 12));
    EXPECT_EQ(QColor(reread.pixel(5, 5)).green(), 200);

    document->close();
    drain();
    std::filesystem::remove_all(folder);
}

TEST(CanvasCommandsWiring, APictureDroppedOnTheWindowsCanvasLandsOnTheScreenUnderThePointer) {
    UserDefaults::standard().setDouble("firstLaunch", 10.0);
    installApplicationWiring();
    auto delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
    auto document = DocumentController::shared().openUntitledDocument(true);
    auto controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
    ASSERT_TRUE(controller && controller->documentCanvas());
    auto canvas = controller->documentCanvas()->controller();
    auto state = document->shared()->pivoraState();
    ASSERT_TRUE(testing::runUntil(
        [&] {
            return canvas->isSceneAssembled() &&
                   state->values().sceneAssemblyProgress == SceneAssemblyProgress::didFinish;
        },
        20000));
    const auto devices = shownDevicesOf(*state);
    ASSERT_FALSE(devices.empty());
    const auto device = devices.front();
    const auto screen = device->deviceModel()->nodes->screen;
    ASSERT_TRUE(screen);
    const auto point = canvas->projectPoint(glm::vec3(screen->worldTransform() * glm::vec4(0, 0, 0, 1)));
    ASSERT_TRUE(point);

    const auto folder = testing::freshFolder("canvas-drop");
    QImage picture(40, 80, QImage::Format_RGBA8888);
    picture.fill(Qt::magenta);
    const auto png = (folder / "Drop.png").string();
    ASSERT_TRUE(writePNG(picture, png));
    std::vector<std::string> messages;
    CanvasCommands::message() = [&](QWidget*, const QString& title, const QString& text) {
        messages.push_back((title + text).toStdString());
    };

    auto units = [&] { return state->currentDeviceState(device->id()).screenContentUnits(std::nullopt); };
    const auto before = units().size();
    ASSERT_TRUE(canvas->extensions().dropFiles);
    testing::drainMainQueue();
    EXPECT_TRUE(canvas->extensions().dropFiles({png}, Point{point->x, point->y}));
    testing::drainMainQueue();
    ASSERT_EQ(units().size(), before == 0 ? 1u : before);
    const auto current = units();
    const bool shown = std::any_of(current.begin(), current.end(), [](const auto& unit) {
        return unit.content.asImage() && unit.content.asImage()->sourceName == std::string("Drop.png");
    });
    EXPECT_TRUE(shown) << "the picture is on the screen under the pointer";
    EXPECT_TRUE(messages.empty());
    document->undoManager()->undo();
    const auto undone = units();
    EXPECT_FALSE(std::any_of(undone.begin(), undone.end(), [](const auto& unit) {
        return unit.content.asImage() && unit.content.asImage()->sourceName == std::string("Drop.png");
    })) << "one undo step takes it away";

    // A text file named like a picture: one sentence, nothing changes.
    const auto fake = folder / "Fake.png";
    std::ofstream(fake) << "not a picture";
    const auto count = units().size();
    canvas->extensions().dropFiles({fake.string()}, Point{point->x, point->y});
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(units().size(), count);

    document->close();
    testing::drainMainQueue();
}

}  // namespace
}  // namespace pivora
