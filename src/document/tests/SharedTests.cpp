#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "document/Shared.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;

TEST(Shared, NewHubOwnsItsStateAndCentre) {
    auto first = Shared::make();
    auto second = Shared::make();
    EXPECT_EQ(first->userIsMovingCamera.get(), CameraInteraction::notInteracting);
    EXPECT_FALSE(first->sceneLabelEditorRequest.get());
    EXPECT_EQ(first->pivoraState()->delegate(), first);
    EXPECT_NE(first->notificationCenter(), second->notificationCenter());
    EXPECT_NE(first->notificationCenter(), NotificationCenter::defaultCenter());
    EXPECT_NE(first->id(), second->id());

    int heardBySecond = 0;
    second->notificationCenter()->addObserver("rs.keyframeschanged", [&](const Notification&) { ++heardBySecond; });
    first->notificationCenter()->post("rs.keyframeschanged");
    EXPECT_EQ(heardBySecond, 0);

    auto state = PivoraState::make();
    auto adopted = Shared::makeWithState(state);
    EXPECT_EQ(adopted->pivoraState(), state);
    EXPECT_EQ(state->delegate(), adopted);
    EXPECT_EQ(adopted->stateUndoManager(), nullptr);  // no document yet
}

TEST(Shared, UniqueOutputURLCountsPastTakenNames) {
    struct Case {
        std::vector<std::string> existing;
        std::string asked;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "Clip.mov", "Clip.mov"},
        {{"Clip.mov", "Clip 1.mov"}, "Clip.mov", "Clip 2.mov"},
        {{"Clip.mov", "Clip 2.mov"}, "Clip.mov", "Clip 1.mov"},
        {{"Take 3.mov"}, "Take 3.mov", "Take 3 1.mov"},
        {{"Pivora Recording.mov"}, "Pivora Recording.mov", "Pivora Recording 1.mov"},
    };
    for (bool inDownloads : {false, true}) {
        UserDefaults::standard().setBool("saveInDownloads", inDownloads);
        const fs::path folder = inDownloads ? Locations::downloadsDirectory() : Locations::cachesDirectory();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.asked + (inDownloads ? " in Downloads" : " in Caches"));
            for (const auto& name : c.existing) std::ofstream(folder / name) << "x";
            EXPECT_EQ(Shared::uniqueOutputURL(c.asked), (folder / c.expected).string());
            EXPECT_FALSE(fs::exists(folder / c.expected));
            for (const auto& name : c.existing) fs::remove(folder / name);
        }
    }
    UserDefaults::standard().removeObject("saveInDownloads");
}

}  // namespace
}  // namespace pivora
