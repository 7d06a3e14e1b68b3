#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/OpenURLRouting.h"
#include "app/PivoraAgentBootstrap.h"
#include "app/ToolbarDropdownItem.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;

TEST(OpenURLRouting, RoutesLinksTemplatesAndTheFirstFile) {
    const fs::path folder = fs::temp_directory_path() / ("pivora-routing-" + std::to_string(::getpid()));
    fs::create_directories(folder / "Artboard");
    fs::create_directories(folder / "Pack.pivorabundleinstaller");
    using F = OpenURLPlan::FirstFileAction;
    struct Case {
        const char* name;
        std::vector<std::string> urls;
        size_t cli, templates, documents, fileCount;
        F first;
        bool artboard;
    };
    const std::string dir = folder.string();
    const std::vector<Case> cases = {
        {"link and png", {"pivora://render?job=/tmp/j.json", "file://" + dir + "/shot.png"}, 1, 0, 0, 1, F::pngMakesUntitledDocument, false},
        {"capital scheme is a link", {"PIVORA://open?job=/tmp/j.json"}, 1, 0, 0, 0, F::none, false},
        {"other schemes are ignored", {"https://example.com/x.pivora"}, 0, 0, 0, 0, F::none, false},
        {"template in exact case", {dir + "/Look.pivoratemplate"}, 0, 1, 0, 1, F::none, false},
        {"template in capitals is not one", {dir + "/Look.PIVORATEMPLATE"}, 0, 0, 0, 1, F::none, false},
        {"PNG in capitals", {dir + "/A.PNG", dir + "/B.png"}, 0, 0, 0, 2, F::pngMakesUntitledDocument, false},
        {"keyframes then a folder test", {dir + "/Move.KEYFRAMES"}, 0, 0, 0, 1, F::loadKeyframes, false},
        {"folder becomes an artboard", {dir + "/Artboard"}, 0, 0, 0, 1, F::none, true},
        {"only the first file counts", {dir + "/doc.txt", dir + "/Artboard"}, 0, 0, 0, 2, F::none, false},
        {"documents open", {"file://" + dir + "/Scene.pivora"}, 0, 0, 1, 1, F::none, false},
        {"bundle installer is not an artboard", {dir + "/Pack.pivorabundleinstaller"}, 0, 0, 0, 1, F::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planOpenURLs(c.urls);
        EXPECT_EQ(plan.urlCount, c.urls.size());
        EXPECT_EQ(plan.pivoraURLCount, c.cli);
        EXPECT_EQ(plan.cliURLs.size(), c.cli);
        EXPECT_EQ(plan.fileURLCount, c.fileCount);
        EXPECT_EQ(plan.templates.size(), c.templates);
        EXPECT_EQ(plan.documents.size(), c.documents);
        EXPECT_EQ(plan.firstFileAction, c.first);
        EXPECT_EQ(plan.artboardFolder.has_value(), c.artboard);
    }
    EXPECT_EQ(planOpenURLs({dir + "/Pack.pivorabundleinstaller"}).bundleInstallers.size(), 1u);
    fs::remove_all(folder);
}

TEST(ToolbarDropdownItem, TableHasFifteenEntriesInOrder) {
    const auto& all = ToolbarDropdownItem::all();
    ASSERT_EQ(all.size(), 15u);
    const std::vector<std::string> names = {"Video", "Snapshot", "Vimeo", "Youtube", "Social media", "Dribbble",
                                            "Apple ProRes 4444", "PNG Sequence", "Web Animation", "Image file",
                                            "Video file", "Audio file", "Background", "Record iPhone or iPad",
                                            "Mirror iPhone or iPad"};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, names[i]);
        EXPECT_EQ(all[i].button, i < 9 ? ToolbarDropdownButton::exporter : ToolbarDropdownButton::importer);
        EXPECT_EQ(all[i].keyEquivalent.has_value(), i < 2);
    }
    EXPECT_EQ(all[0].keyEquivalentModifier, modifierCommand | modifierShift);
    EXPECT_EQ(all[1].keyEquivalentModifier, unsigned(modifierShift));
    EXPECT_EQ(ToolbarDropdownItem::items(ToolbarDropdownButton::importer).size(), 6u);
    EXPECT_EQ(ToolbarDropdownItem::named("Nothing"), nullptr);
}

TEST(PivoraAgentBootstrap, AgentFlagsAnswerWithoutAWindow) {
    std::string output;
    for (const char* flag : {"--mcp-stdio", "--agent-status", "--agent-setup"}) {
        SCOPED_TRACE(flag);
        auto code = PivoraAgentBootstrap::handleLaunchArguments({"pivora", flag}, output);
        ASSERT_TRUE(code);
        EXPECT_NE(*code, 0);
        EXPECT_NE(output.find("not available yet"), std::string::npos);
    }
    EXPECT_FALSE(PivoraAgentBootstrap::handleLaunchArguments({"pivora"}, output));
    EXPECT_FALSE(PivoraAgentBootstrap::handleLaunchArguments({"pivora", "--show-agent-setup"}, output));
    EXPECT_TRUE(PivoraAgentBootstrap::handleLaunchArguments({"pivora", "--wait", "10"}, output));
}

}  // namespace
}  // namespace pivora
