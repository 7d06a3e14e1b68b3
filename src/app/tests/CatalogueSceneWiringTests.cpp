// Catalogue scenes through the application's start-up wiring: the document services list them,
// fetch them into the scenes folder and open them as documents.
#include <filesystem>
#include <fstream>

#include <QTemporaryDir>

#include "app/tests/WindowTestSupport.h"
#include "document/DocumentServices.h"
#include "scene/assembly/SceneDownloader.h"

namespace pivora::testing {
namespace {

namespace fs = std::filesystem;

class CatalogueSceneWiringTest : public AppWindowTest {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        AppWindowTest::SetUp();
    }
    QTemporaryDir home;
};

TEST_F(CatalogueSceneWiringTest, LatestSceneIsFetchedIntoTheScenesFolderAndOpens) {
    const auto& hooks = DocumentServiceHooks::shared();
    ASSERT_TRUE(hooks.catalogueScenes && hooks.downloadScene && hooks.loadCloudSceneState && hooks.scenesFolderURL);
    const auto entries = hooks.catalogueScenes();
    const auto phone = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.category == "iphone"; });
    ASSERT_NE(phone, entries.end());

    std::optional<std::exception_ptr> outcome;
    Document::openLatestScene({}, [&](std::exception_ptr error) { outcome = error; });
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    const fs::path file = fs::path(hooks.scenesFolderURL()) / (phone->name + ".pivora");
    EXPECT_TRUE(fs::is_regular_file(file));

    // The opened document shows the scene's device.
    std::shared_ptr<Document> document;
    const bool opened = runUntil([&] {
        const auto& documents = DocumentController::shared().documents();
        document = documents.empty() ? nullptr : documents.back();
        return document && !document->openingController && assembled(document);
    });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(document->shared()->pivoraState()->values().shownDevices.empty());

    // The file reads back as the scene; a file that is no document gives nothing.
    auto state = hooks.loadCloudSceneState(file.string());
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->values().shownDevices.empty());
    const fs::path foreign = fs::path(home.path().toStdString()) / "foreign.pivora";
    std::ofstream(foreign) << "not a document";
    EXPECT_FALSE(hooks.loadCloudSceneState(foreign.string()));

    // A name that is neither built in nor downloadable fails with a sentence, on the main queue.
    std::optional<std::exception_ptr> failure;
    hooks.downloadScene("No Such Scene", {}, [&](std::exception_ptr error) { failure = error; });
    EXPECT_FALSE(failure.has_value());
    ASSERT_TRUE(runUntil([&] { return failure.has_value(); }));
    EXPECT_TRUE(*failure);
}

}  // namespace
}  // namespace pivora::testing
