#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/DocumentServices.h"
#include "document/DocumentWindowControllerBase.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "document/tests/SceneFixtures.h"
#include "document/tests/TestSupport.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;
using testing::catalogueEntry;
using testing::drainMainQueue;
using testing::freshFolder;
using testing::runUntil;


// Restores the process-wide hooks and closes every listed document when a test ends.
struct ServicesFixture : ::testing::Test {
    DocumentServiceHooks saved = DocumentServiceHooks::shared();
    ~ServicesFixture() override {
        DocumentServiceHooks::shared() = saved;
        auto documents = DocumentController::shared().documents();
        for (const auto& document : documents) document->close();
        drainMainQueue();
    }
};

struct OpeningHandle : DocumentOpeningHandle {
    void cancel() override {}
    std::shared_ptr<DocumentWindowControllerBase> presentedEditor() const override { return nullptr; }
    void showOpeningWindow() override {}
};

std::optional<DocumentError> saveAndWait(Document& document, const fs::path& path,
                                         Document::SaveOperation operation = Document::SaveOperation::saveAs) {
    bool done = false;
    std::optional<DocumentError> result;
    document.saveToURL(path.string(), Document::documentTypeName, operation, [&](const auto& error) {
        result = error;
        done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return result;
}

using ServicesFront = ServicesFixture;

TEST_F(ServicesFront, FrontDocumentSharedIsTheFrontHubUnlessItIsStillOpening) {
    EXPECT_EQ(frontDocumentShared(), nullptr);
    auto back = Document::makeUntitled();
    DocumentController::shared().addDocument(back);
    EXPECT_EQ(frontDocumentShared(), back->shared());

    auto front = Document::makeUntitled();
    DocumentController::shared().addDocument(front);
    front->openingController = std::make_shared<OpeningHandle>();
    EXPECT_EQ(frontDocumentShared(), nullptr);  // the document behind does not count
    front->openingController.reset();
    EXPECT_EQ(frontDocumentShared(), front->shared());
}

TEST_F(ServicesFront, PresentingListsTheDocumentLaterAndCallsBackOnceOnTheFirstScene) {
    auto quiet = Document::makeUntitled();
    EXPECT_FALSE(quiet->fileURL());
    EXPECT_EQ(quiet->fileType(), Document::documentTypeName);
    quiet->presentInNewWindow();
    EXPECT_TRUE(DocumentController::shared().documents().empty());  // not at once
    drainMainQueue();
    EXPECT_EQ(DocumentController::shared().frontDocument(), quiet);
    EXPECT_FALSE(quiet->hasOpenInNewWindowObserver());

    auto document = Document::makeUntitled();
    int calls = 0;
    document->presentInNewWindow([&] { ++calls; });
    drainMainQueue();
    EXPECT_TRUE(document->hasOpenInNewWindowObserver());
    auto center = document->shared()->notificationCenter();
    center->post(NotificationName::canvasChangedScene);
    center->post(NotificationName::canvasChangedScene);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(document->hasOpenInNewWindowObserver());

    // Closing before the scene arrives drops the observer.
    auto closing = Document::makeUntitled();
    closing->presentInNewWindow([&] { ++calls; });
    drainMainQueue();
    closing->close();
    EXPECT_FALSE(closing->hasOpenInNewWindowObserver());
    closing->shared()->notificationCenter()->post(NotificationName::canvasChangedScene);
    EXPECT_EQ(calls, 1);
}

using ServicesMutation = ServicesFixture;

TEST_F(ServicesMutation, ChangesInsideScopesLeaveTheDocumentUneditedButUndoStepsStillCount) {
    auto document = Document::makeUntitled();
    auto state = document->shared()->pivoraState();
    DocumentServiceHooks::shared().runDeviceOperation = [](Document& target, const std::string& operation,
                                                           const nlohmann::json& arguments, auto completion) {
        target.shared()->pivoraState()->stateChanged(true, true);
        completion(nullptr, nlohmann::json{{"operation", operation}, {"echo", arguments}});
    };
    nlohmann::json answer;
    document->performDeviceEdit("setDeviceColor", {{"hex", "#ff0000"}}, [&](std::exception_ptr error, const auto& result) {
        EXPECT_FALSE(error);
        answer = result;
    });
    EXPECT_EQ(answer["operation"], "setDeviceColor");
    EXPECT_EQ(answer["echo"]["hex"], "#ff0000");
    drainMainQueue();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->automationRevision.get(), 0u);
    EXPECT_FALSE(document->isMutatingInCurrentScope());  // the binding ended with the operation

    // The same change through a composition scope, nested, and one that throws.
    const int depth = document->withCompositionMutation([&] {
        document->withCompositionMutation([&] { state->stateChanged(true, true); });
        return document->compositionMutationDepth;
    });
    EXPECT_EQ(depth, 1);
    EXPECT_THROW(document->withCompositionMutation([&]() -> int { throw Error("The composition failed."); }), Error);
    EXPECT_EQ(document->compositionMutationDepth, 0);
    drainMainQueue();
    EXPECT_FALSE(document->isDocumentEdited());

    // An undo step registered inside a scope reaches the change count through the undo manager.
    document->withCompositionMutation([&] { state->registerUndo("Change Something", [](PivoraState&) {}); });
    drainMainQueue();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->automationRevision.get(), 1u);

    // Outside any scope the plain change marks the document.
    state->stateChanged(true, true);
    drainMainQueue();
    EXPECT_EQ(document->automationRevision.get(), 2u);
}

TEST_F(ServicesMutation, DeviceEditFailuresPassThroughUnchanged) {
    auto document = Document::makeUntitled();
    auto failWith = [&](std::function<void(Document&, const std::string&, const nlohmann::json&,
                                           std::function<void(std::exception_ptr, const nlohmann::json&)>)>
                            hook) {
        DocumentServiceHooks::shared().runDeviceOperation = std::move(hook);
        std::string message;
        document->performDeviceEdit("rotateDevice", nlohmann::json::object(), [&](std::exception_ptr error, const auto&) {
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            }
        });
        return message;
    };
    EXPECT_EQ(failWith(nullptr), "Device operations are not available in this version of Pivora.");
    EXPECT_EQ(failWith([](auto&, auto&, auto&, auto) { throw Error("Device \"X\" does not exist."); }),
              "Device \"X\" does not exist.");
    EXPECT_EQ(failWith([](auto&, auto&, auto&, auto completion) {
                  completion(std::make_exception_ptr(Error("Angle must be a number.")), nlohmann::json());
              }),
              "Angle must be a number.");
    EXPECT_FALSE(document->isMutatingInCurrentScope());
}

using ServicesExportUsage = ServicesFixture;

TEST_F(ServicesExportUsage, TransientUsageIsNeverRegisteredAndPlainUsageFollowsTheFile) {
    struct Call {
        std::string kind;
        std::optional<std::string> from;
        std::string to;
    };
    std::vector<Call> calls;
    auto& hooks = DocumentServiceHooks::shared();
    hooks.bindExportUsageToProjectURL = [&](const auto&, const std::optional<std::string>& from, const std::string& to) {
        calls.push_back({"bind", from, to});
    };
    hooks.unregisterExportUsage = [&](const auto&, const std::string& url) { calls.push_back({"unregister", url, ""}); };
    const auto folder = freshFolder("usage");

    // Plain usage on an untitled document: nothing until the first save.
    auto untitled = Document::makeUntitled();
    untitled->recordExportUsage(nullptr, false);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(untitled->exportUsageProjectURL());
    ASSERT_FALSE(saveAndWait(*untitled, folder / "Plain.pivora"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "bind");
    EXPECT_FALSE(calls[0].from);
    EXPECT_EQ(untitled->exportUsageProjectURL(), untitled->fileURL());

    // Transient usage on that saved document: the old registration goes, later saves register nothing.
    calls.clear();
    untitled->recordExportUsage(nullptr, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "unregister");
    EXPECT_EQ(calls[0].from, untitled->fileURL());
    EXPECT_FALSE(untitled->exportUsageProjectURL());
    EXPECT_TRUE(untitled->hasTransientExportUsage());
    ASSERT_FALSE(saveAndWait(*untitled, folder / "Moved.pivora"));
    EXPECT_EQ(calls.size(), 1u);

    // A plain usage on a saved document is registered under its file at once.
    calls.clear();
    untitled->recordExportUsage(nullptr, false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].to, (folder / "Moved.pivora").string());
}

TEST_F(ServicesExportUsage, WindowCreationAdoptsTheRegisteredUsageOfTheFile) {
    const auto folder = freshFolder("adopt");
    auto first = Document::makeUntitled();
    ASSERT_FALSE(saveAndWait(*first, folder / "Again.pivora"));
    std::string askedFor;
    DocumentServiceHooks::shared().registeredExportUsage = [&](const std::string& url, const auto& own) {
        askedFor = url;
        return own;
    };
    auto reopened = DocumentController::shared().openDocument((folder / "Again.pivora").string(), false);
    reopened->makeWindowControllers();
    EXPECT_EQ(askedFor, *reopened->fileURL());
    EXPECT_EQ(reopened->exportUsageProjectURL(), reopened->fileURL());

    askedFor.clear();
    Document::makeUntitled()->makeWindowControllers();
    EXPECT_TRUE(askedFor.empty());
}

using ServicesFolders = ServicesFixture;

TEST_F(ServicesFolders, ContainingFolderOfUntitledFileAndPackageDocuments) {
    const auto folder = freshFolder("containing");
    fs::create_directories(folder / "Package.pivora");
    std::ofstream(folder / "Plain.pivora") << "x";
    struct Case {
        std::optional<std::string> fileURL;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {(folder / "Plain.pivora").string(), folder.string()},
        {(folder / "Package.pivora").string(), (folder / "Package.pivora").string()},
    };
    for (const auto& each : cases) {
        auto document = Document::makeUntitled();
        document->setFileURL(each.fileURL);
        EXPECT_EQ(document->containingFolderURL(), each.expected) << each.fileURL.value_or("untitled");
    }
}

using ServicesLatestScene = ServicesFixture;

TEST_F(ServicesLatestScene, EmptyCatalogueFailsWithoutDownloading) {
    auto& hooks = DocumentServiceHooks::shared();
    int downloads = 0;
    hooks.downloadScene = [&](auto&&...) { ++downloads; };
    for (auto catalogue : {std::function<std::vector<CatalogueSceneEntry>()>(),
                           std::function<std::vector<CatalogueSceneEntry>()>(
                               [] { return std::vector<CatalogueSceneEntry>{catalogueEntry("ipad-pro", "iPad Pro", "ipad")}; })}) {
        hooks.catalogueScenes = catalogue;
        std::exception_ptr failure;
        Document::openLatestScene(nullptr, [&](std::exception_ptr error) { failure = error; });
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const DocumentOpenerError& error) {
            EXPECT_EQ(error, DocumentOpenerError(DocumentOpenerError::Code::noLatestScene));
        }
    }
    EXPECT_EQ(downloads, 0);
}

TEST_F(ServicesLatestScene, DownloadsTheFirstPhoneSceneAndOpensItAsATemplate) {
    auto& hooks = DocumentServiceHooks::shared();
    hooks.catalogueScenes = [] {
        return std::vector<CatalogueSceneEntry>{
            catalogueEntry("ipad-pro", "iPad Pro", "ipad"), catalogueEntry("phone-16", "Phone 16", "iphone"), catalogueEntry("phone-15", "Phone 15", "iphone")};
    };
    std::string downloaded;
    std::exception_ptr downloadError;
    hooks.downloadScene = [&](const std::string& name, auto progress, auto completion) {
        downloaded = name;
        progress(1.0);
        completion(downloadError);
    };
    hooks.scenesFolderURL = [] { return std::string("/scenes"); };
    std::vector<std::string> opened;
    TemplateAnalyticsContext context;
    hooks.openTemplateFile = [&](const std::string& file, const TemplateAnalyticsContext& c, const std::string& event) {
        opened.push_back(file + " " + event);
        context = c;
    };
    double progressSeen = 0;
    bool finished = false;
    Document::openLatestScene([&](double value) { progressSeen = value; }, [&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        finished = true;
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(downloaded, "phone-16");
    EXPECT_EQ(progressSeen, 1.0);
    EXPECT_TRUE(opened.empty());  // the opening starts on a later turn
    drainMainQueue();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "/scenes/phone-16.pivora open_scene");
    EXPECT_EQ(context.type, "device");
    EXPECT_EQ(context.filename, "phone-16.pivora");

    // A download failure reaches the caller and opens nothing.
    downloadError = std::make_exception_ptr(Error("The scene could not be downloaded. Check the connection."));
    std::exception_ptr failure;
    Document::openLatestScene(nullptr, [&](std::exception_ptr error) { failure = error; });
    EXPECT_EQ(failure, downloadError);
    drainMainQueue();
    EXPECT_EQ(opened.size(), 1u);
}

using ServicesAssistant = ServicesFixture;

TEST_F(ServicesAssistant, AssistantIsMadeOnceClosedWithTheDocumentAndResetAfterAMove) {
    struct FakeAssistant : DocumentAssistant {
        int closes = 0, resets = 0;
        void close() override { ++closes; }
        void resetAfterDocumentMove() override { ++resets; }
    };
    auto& hooks = DocumentServiceHooks::shared();
    std::string folderSeen;
    int made = 0;
    auto assistant = std::make_shared<FakeAssistant>();
    hooks.agentConnectionSettingsURL = [] { return std::string("/home/u/.local/share/Pivora/Agent/connection.json"); };
    hooks.makeAssistant = [&](Document&, const std::string& folder) {
        ++made;
        folderSeen = folder;
        return assistant;
    };
    const auto folder = freshFolder("assistant");
    auto document = Document::makeUntitled();
    EXPECT_FALSE(document->hasAssistant());
    EXPECT_EQ(document->assistant(), assistant);
    EXPECT_EQ(document->assistant(), assistant);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(folderSeen, "/home/u/.local/share/Pivora/Agent/Conversations/");

    ASSERT_FALSE(saveAndWait(*document, folder / "A.pivora"));  // first save: no earlier place
    EXPECT_EQ(assistant->resets, 0);
    ASSERT_FALSE(saveAndWait(*document, folder / "A.pivora"));  // same place
    EXPECT_EQ(assistant->resets, 0);
    ASSERT_FALSE(saveAndWait(*document, folder / "B.pivora"));
    EXPECT_EQ(assistant->resets, 1);
    ASSERT_FALSE(saveAndWait(*document, folder / "B.pivora", Document::SaveOperation::saveTo));
    EXPECT_EQ(assistant->resets, 1);

    document->close();
    EXPECT_EQ(assistant->closes, 1);
    EXPECT_FALSE(document->hasAssistant());
}

}  // namespace
}  // namespace pivora
