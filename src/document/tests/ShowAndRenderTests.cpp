#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/DocumentController.h"
#include "document/DocumentServices.h"
#include "document/NotificationNames.h"
#include "document/ShowAndRender.h"
#include "document/tests/SceneFixtures.h"
#include "document/tests/TestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraStateValues.h"

namespace pivora {
namespace {

using testing::catalogueEntry;
using testing::drainMainQueue;
using testing::FakeCustomScene;
using testing::FakeWindowController;
using testing::runUntil;
using testing::ShownPhone;


std::string messageOf(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

ImageRef picture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return makeImageRef(image);
}

SketchArtboard artboardNamed(double width) {
    SketchArtboard artboard;
    artboard.width = width;
    artboard.height = 100;
    return artboard;
}

// One request's outcome, once its completion ran.
struct Outcome {
    bool done = false;
    std::exception_ptr error;
    ImageRef image;
    Document::ImageCompletion completion() {
        return [this](std::exception_ptr e, const ImageRef& i) {
            done = true;
            error = e;
            image = i;
        };
    }
};

// Documents whose windows have a fake canvas, a catalogue of two scenes and an application delegate
// that opens states in new documents. Everything is put back when the test ends.
struct ShowAndRenderTest : ::testing::Test {
    DocumentServiceHooks savedHooks = DocumentServiceHooks::shared();
    Document::WindowControllerFactory savedFactory = Document::windowControllerFactory();
    std::vector<std::shared_ptr<FakeWindowController>> controllers;
    std::vector<std::shared_ptr<ShownPhone>> phones;
    std::vector<std::string> downloads;
    bool canvasOnNewWindows = true;
    std::shared_ptr<PivoraState> nextSceneState;

    ShowAndRenderTest() {
        registerDocumentCodingSupport();
        Document::windowControllerFactory() = [this] {
            auto controller = std::make_shared<FakeWindowController>();
            controller->canvas = canvasOnNewWindows;
            controllers.push_back(controller);
            return controller;
        };
        auto& hooks = DocumentServiceHooks::shared();
        hooks.catalogueScenes = [] {
            return std::vector<CatalogueSceneEntry>{catalogueEntry("phone-15", "iPhone 15", "iphone"), catalogueEntry("laptop", "Laptop", "mac")};
        };
        hooks.downloadScene = [this](const std::string& name, auto progress, auto completion) {
            downloads.push_back(name);
            progress(0.5);
            DispatchQueue::main().async([completion] { completion(nullptr); });
        };
        hooks.scenesFolderURL = [] { return std::string("/scenes"); };
        hooks.loadCloudSceneState = [this](const std::string&) {
            auto state = nextSceneState;
            nextSceneState = nullptr;
            return state;
        };
        hooks.openDocumentWithState = [](const std::shared_ptr<PivoraState>& state) {
            auto document = Document::makeWithShared(Shared::makeWithState(state));
            DocumentController::shared().addDocument(document);
            document->makeWindowControllers();
            document->showWindows();
            return document;
        };
        UserDefaults::standard().removeObject("sbpanels");
    }
    ~ShowAndRenderTest() override {
        DocumentServiceHooks::shared() = savedHooks;
        Document::windowControllerFactory() = savedFactory;
        auto documents = DocumentController::shared().documents();
        for (const auto& document : documents) document->close();
        drainMainQueue();
    }

    // A state showing the named custom scene with one attached phone.
    std::shared_ptr<PivoraState> sceneState(const std::string& name, SceneAssemblyProgress progress) {
        auto state = PivoraState::make();
        auto custom = std::make_shared<FakeCustomScene>();
        custom->name = name;
        state->setCustomScene(custom);
        auto phone = std::make_shared<ShownPhone>(state);
        phones.push_back(phone);
        state->setShownDevices({phone->device});
        state->mutableValues().sceneAssemblyProgress = progress;
        return state;
    }

    std::shared_ptr<Document> openFront(const std::string& sceneName) {
        return Document::openNewDocument(sceneState(sceneName, SceneAssemblyProgress::didFinish));
    }
};

TEST_F(ShowAndRenderTest, ImageForTheFrontScenePutsItOnTheFirstDeviceAndSnapshotsTheCanvas) {
    auto front = openFront("iPhone 15");
    auto state = front->shared()->pivoraState();
    EXPECT_TRUE(Document::frontDocumentShowsScene("iPhone 15"));
    EXPECT_FALSE(Document::frontDocumentShowsScene("iphone 15"));

    Outcome outcome;
    const auto image = picture(30, 60);
    Document::showAndRender(ShowAndRenderContent::image(image), "iPhone 15", outcome.completion());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.error) << messageOf(outcome.error);
    ASSERT_TRUE(outcome.image);
    EXPECT_EQ(outcome.image->width(), 4);
    EXPECT_EQ(DocumentController::shared().documents().size(), 1u);
    EXPECT_TRUE(downloads.empty());
    EXPECT_EQ(controllers.front()->fronted, 1);

    const auto& contents = phones.front()->device->screenContents();
    const auto* shown = contents.asImage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->image, image);
    EXPECT_TRUE(shown->generateColors);
    EXPECT_EQ(shown->logicalSize, (Size{30, 60}));
    drainMainQueue();
    EXPECT_EQ(front->undoManager()->undoActionName(), "Set Device Screen Contents");
    EXPECT_FALSE(UserDefaults::standard().object("sbpanels"));  // only artboards open the style panel
}

TEST_F(ShowAndRenderTest, ArtboardForAnotherSceneOpensTheCatalogueSceneWithLevitation) {
    openFront("Laptop");
    nextSceneState = sceneState("iPhone 15", SceneAssemblyProgress::didAddShownDevices);
    auto opened = nextSceneState;
    Outcome outcome;
    Document::showAndRender(ShowAndRenderContent::artboard(artboardNamed(320)), "iPhone 15", outcome.completion());
    // The new document waits for its scene; the assembly finishes a little later.
    ASSERT_TRUE(runUntil([&] { return DocumentController::shared().documents().size() == 2; }));
    EXPECT_FALSE(outcome.done);
    opened->mutableValues().sceneAssemblyProgress = SceneAssemblyProgress::didFinish;
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.error) << messageOf(outcome.error);
    EXPECT_EQ(downloads, std::vector<std::string>{"phone-15"});
    EXPECT_EQ(opened->values().artboard, artboardNamed(320));
    EXPECT_EQ(opened->values().artboardLevitation, 20);
    EXPECT_TRUE(opened->values().newDevicesUseExplicitPoses);
    EXPECT_EQ(opened->values().templateAnalyticsContext.type, "device");
    EXPECT_EQ(opened->values().templateAnalyticsContext.name, "iPhone 15");
    ASSERT_EQ(controllers.size(), 2u);
    EXPECT_EQ(controllers[1]->snapshots, 1);
    drainMainQueue();
    EXPECT_EQ(controllers[1]->fronted, 1);
    EXPECT_EQ(DocumentController::shared().frontDocument()->shared()->pivoraState(), opened);
    auto panels = UserDefaults::standard().object("sbpanels");
    ASSERT_TRUE(panels);
    EXPECT_EQ((*panels)["deviceStyle"], true);
    EXPECT_EQ((*panels)["gettingStarted"], true);
    EXPECT_EQ(panels->size(), 8u);
}

TEST_F(ShowAndRenderTest, ArtboardReplacingAnotherKeepsTheLevitationAndUndoes) {
    auto front = openFront("iPhone 15");
    auto state = front->shared()->pivoraState();
    state->setArtboard(artboardNamed(100));
    state->setArtboardLevitation(7);
    drainMainQueue();
    int keyframeNotes = 0;
    auto token = state->notificationCenter()->addObserver(NotificationName::keyframesChanged,
                                                          [&](const auto&) { ++keyframeNotes; });
    Outcome outcome;
    Document::showAndRender(ShowAndRenderContent::artboard(artboardNamed(200)), "iPhone 15", outcome.completion());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(state->values().artboardLevitation, 7);
    EXPECT_EQ(state->values().artboard, artboardNamed(200));
    EXPECT_EQ(keyframeNotes, 1);
    drainMainQueue();
    EXPECT_EQ(front->undoManager()->undoActionName(), "Apply Artboard");
    front->undoManager()->undo();
    EXPECT_EQ(state->values().artboard, artboardNamed(100));
    state->notificationCenter()->removeObserver(token);
}

TEST_F(ShowAndRenderTest, FailuresCarryTheirSentences) {
    struct Case {
        std::string name;
        std::function<void(ShowAndRenderTest&)> setUp;
        std::string sceneName;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"photo without scene name", [](auto&) {}, "", "Can't find scene: "},
        {"letter case differs", [](auto&) {}, "IPHONE 15", "Can't find scene: IPHONE 15"},
        {"no application delegate",
         [](auto& t) {
             DocumentServiceHooks::shared().openDocumentWithState = nullptr;
             t.nextSceneState = t.sceneState("iPhone 15", SceneAssemblyProgress::didFinish);
         },
         "iPhone 15", "Can't cast app delegate"},
        {"new window without canvas",
         [](auto& t) {
             t.canvasOnNewWindows = false;
             t.nextSceneState = t.sceneState("iPhone 15", SceneAssemblyProgress::didFinish);
         },
         "iPhone 15", "No CVC on new document"},
        {"unreadable scene file", [](auto&) {}, "iPhone 15",
         "The scene's file could not be read. Download the scene again or choose another one."},
        {"front document without canvas",
         [](auto& t) {
             t.canvasOnNewWindows = false;
             t.openFront("Laptop");
         },
         "Laptop", "Can't show and render in current document: Misssing at least one dependency"},
    };
    for (const auto& each : cases) {
        canvasOnNewWindows = true;
        nextSceneState = nullptr;
        auto restore = DocumentServiceHooks::shared();
        each.setUp(*this);
        Outcome outcome;
        Document::showAndRender(ShowAndRenderContent::image(picture(2, 2)), each.sceneName, outcome.completion());
        ASSERT_TRUE(runUntil([&] { return outcome.done; })) << each.name;
        EXPECT_EQ(messageOf(outcome.error), each.expected) << each.name;
        EXPECT_FALSE(outcome.image) << each.name;
        DocumentServiceHooks::shared() = restore;
        for (const auto& document : std::vector(DocumentController::shared().documents())) document->close();
    }
}

TEST_F(ShowAndRenderTest, ImageWithoutAnyScreenDeviceShowsNothingButStillRenders) {
    auto state = PivoraState::make();
    auto custom = std::make_shared<FakeCustomScene>();
    custom->name = "Empty";
    state->setCustomScene(custom);
    auto document = Document::openNewDocument(state);
    Outcome outcome;
    Document::showAndRender(ShowAndRenderContent::image(picture(2, 2)), "Empty", outcome.completion());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.image);
    drainMainQueue();
    EXPECT_FALSE(document->undoManager()->canUndo());
}

TEST_F(ShowAndRenderTest, WaitingForAFinishedSceneContinuesAtOnce) {
    int calls = 0;
    Document::waitForSceneAssembly(sceneState("x", SceneAssemblyProgress::didFinish), [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    auto waiting = sceneState("y", SceneAssemblyProgress::isWaiting);
    Document::waitForSceneAssembly(waiting, [&] { ++calls; });
    drainMainQueue();
    EXPECT_EQ(calls, 1);
    waiting->mutableValues().sceneAssemblyProgress = SceneAssemblyProgress::didFinish;
    EXPECT_TRUE(runUntil([&] { return calls == 2; }));
}

}  // namespace
}  // namespace pivora
