// Downloaded scenes are cleared once per application version.
#include "scene/assembly/SceneRefresher.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "AssemblyTestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/assembly/SceneDownloader.h"

namespace pivora::test {
namespace {

using SceneRefresherTest = AssemblyTest;

TEST_F(SceneRefresherTest, ClearsDownloadsOncePerVersion) {
    auto defaults = UserDefaults::atPath(folder() / "defaults.json");
    // A missing folder: nothing is stored, so the refresh is tried again later.
    SceneRefresher::refreshIfNeeded("2.0", *defaults);
    EXPECT_FALSE(defaults->stringForKey("sceneRefresh"));

    const std::filesystem::path scenes = SceneDownloader::scenesFolderURL();
    std::filesystem::create_directories(scenes);
    std::ofstream(scenes / "Desk.pivora") << "x";
    std::ofstream(scenes / "Desk.png") << "x";
    SceneRefresher::refreshIfNeeded("2.0", *defaults);
    EXPECT_FALSE(std::filesystem::exists(scenes));
    EXPECT_EQ(defaults->stringForKey("sceneRefresh"), "2.0");

    // The same version leaves new downloads alone.
    std::filesystem::create_directories(scenes);
    std::ofstream(scenes / "Desk.pivora") << "x";
    SceneRefresher::refreshIfNeeded("2.0", *defaults);
    EXPECT_TRUE(std::filesystem::exists(scenes / "Desk.pivora"));
}

}  // namespace
}  // namespace pivora::test
