// Still renders from the terminal: the job's still settings, and a render job run from the
// application's start-up on a saved project, writing its PNG and its status.
#include "DocumentSaving.h"
#include "MovieExportSupport.h"
#include "WindowTestSupport.h"

#include "app/CLIStillJob.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pivora {
namespace {

namespace fs = std::filesystem;
using Text = std::optional<std::string>;

TEST(CLIStillSettings, TextsBecomeSettingsOrTheSentenceOfWhatIsWrong) {
    struct Case {
        Text renderer, samples, quality, denoiser, denoising;
        std::string output;
        std::string expected;  // the detail text, or the failure
    } cases[] = {
        {{}, {}, {}, {}, {}, "/o/a.png", "realtime"},
        {"  REALTIME ", {}, {}, {}, {}, "/o/a.PNG", "realtime"},
        {"realtime", {}, {}, {}, {}, "/o/a.mov", "Pivora CLI got an unsupported still rendering: requires render with PNG output"},
        {"pathtracing", "256", {}, {}, {}, "/o/a.png", "pathtracing, custom, 256 samples, oidn, denoising high"},
        {"pathtracing", {}, "high", {}, {}, "/o/a.png", "pathtracing, high, 512 samples, oidn, denoising medium"},
        {"cycles", {}, "xhigh", {}, {}, "/o/a.png", "cycles, xhigh, 1024 samples, oidn, denoising low"},
        {"cycles", {}, "xhigh", {}, "off", "/o/a.png",
         "Pivora CLI got an unsupported still quality: presets cannot be combined with samples/denoising; use custom"},
        {"pathtracing", "+12", {}, "OIDN", "low", "/o/a.png", "pathtracing, custom, 12 samples, oidn, denoising low"},
        {"pathtracing", "0", {}, {}, {}, "/o/a.png", "Pivora CLI got an unsupported samples: 0; requires a positive 32-bit integer"},
        {"pathtracing", "-3", {}, {}, {}, "/o/a.png", "Pivora CLI got an unsupported samples: -3; requires a positive 32-bit integer"},
        {"pathtracing", "abc", {}, {}, {}, "/o/a.png", "Pivora CLI got an unsupported samples: abc; requires a positive 32-bit integer"},
        {"pathtracing", "3000000000", {}, {}, {}, "/o/a.png",
         "Pivora CLI got an unsupported samples: 3000000000; requires a positive 32-bit integer"},
        {"realtime", "8", {}, {}, {}, "/o/a.png", "Pivora CLI got an unsupported still quality: requires pathtracing or cycles"},
        {"pathtracing", {}, {}, "nlm", {}, "/o/a.png", "Pivora CLI got an unsupported denoiser: nlm; still exports use oidn only"},
        {"blender", {}, {}, {}, {}, "/o/a.png", "Pivora CLI got an unsupported renderer: blender"},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            got = cliSnapshotDetail(resolveCLIStillSettings(c.renderer, c.samples, c.quality, c.denoiser, c.denoising,
                                                            "render", c.output));
        } catch (const Error& error) {
            got = error.message();
        }
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(cliRenderSize(std::string(" 4K ")), ResolutionCategory::uhd);
    EXPECT_FALSE(cliRenderSize(std::string("  ")));
    EXPECT_THROW(cliRenderSize(std::string("5k")), Error);
}

class CLIStillJobTest : public testing::AppWindowTest {
protected:
    fs::path folder;
    void SetUp() override {
        AppWindowTest::SetUp();
        folder = fs::temp_directory_path() / ("pivora-cli-still-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        AppWindowTest::TearDown();
        fs::remove_all(folder);
    }
    // Writes the job, hands it to the application as the command socket does, and waits for its
    // final status.
    nlohmann::json run(const nlohmann::json& job) {
        const auto file = folder / "job.json";
        std::ofstream(file) << job.dump();
        const fs::path status = job.value("status", "");
        fs::remove(status);
        delegate->handleCLIJobFile(file.string());
        nlohmann::json last;
        testing::runUntil([&] {
            std::ifstream in(status);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.empty()) return false;
            last = nlohmann::json::parse(text);
            return last.value("status", "") != "running";
        });
        return last;
    }
};

TEST_F(CLIStillJobTest, ARenderJobWithAPNGOutputWritesTheStillOfTheSavedProject) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    Text2DUnit picture;
    picture.contentKind = Text2DContentKind::image;
    picture.imageData = testing::flatPNG(QColor(255, 0, 0));
    picture.imageWidth = picture.imageHeight = 200;
    picture.x = picture.xEnd = -600;
    picture.duration = 100;
    document->shared()->pivoraState()->setText2DUnits({picture});
    const auto project = folder / "Project.pivora";
    ASSERT_EQ(testing::saveDocumentAndWait(*document, project), std::string());
    document->close();
    testing::drainMainQueue();
    ASSERT_FALSE(DocumentController::shared().documentForURL(project.string()));

    const auto output = folder / "Still.png";
    const auto status = folder / "status.json";
    const auto done = run({{"command", "render"}, {"project", project.string()}, {"output", output.string()},
                           {"status", status.string()}, {"renderSize", "720p"}});
    EXPECT_EQ(done.value("status", ""), "succeeded") << done.dump();
    EXPECT_EQ(done.value("message", ""), "Snapshot finished (realtime)");
    EXPECT_EQ(done.value("output", ""), output.string());
    std::ifstream raw(status);
    const std::string text((std::istreambuf_iterator<char>(raw)), {});
    EXPECT_EQ(text.rfind("{\"status\":\"succeeded\",\"message\":", 0), 0u) << "keys in their order: " << text;
    EXPECT_NE(text.find("\\/"), std::string::npos) << "slashes written escaped";
    const QImage still = readImageFile(output.string());
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(std::max(still.width(), still.height()), 1280);
    const double scale = std::min(still.width(), still.height()) / 1080.0;
    EXPECT_EQ(still.pixelColor(int(still.width() / 2 - 600 * scale), still.height() / 2), QColor(255, 0, 0))
            << "the project's overlay is in the still";
    testing::runUntil([&] { return !DocumentController::shared().documentForURL(project.string()); }, 5000);
    EXPECT_FALSE(DocumentController::shared().documentForURL(project.string())) << "the job closes what it opened";

    // Failures reach the status file as sentences.
    const auto missing = run({{"command", "render"}, {"project", (folder / "Nowhere.pivora").string()},
                              {"output", output.string()}, {"status", status.string()}});
    EXPECT_EQ(missing.value("status", ""), "failed");
    EXPECT_EQ(missing.value("message", ""), "Could not open Pivora document: " + (folder / "Nowhere.pivora").string());
    const auto badSetting = run({{"command", "render"}, {"project", project.string()}, {"output", output.string()},
                                 {"status", status.string()}, {"renderSamples", "8"}});
    EXPECT_EQ(badSetting.value("message", ""), "Pivora CLI got an unsupported still quality: requires pathtracing or cycles");
    const auto movie = run({{"command", "inspect"}, {"project", project.string()}, {"status", status.string()}});
    EXPECT_EQ(movie.value("status", ""), "failed");
}

}  // namespace
}  // namespace pivora
