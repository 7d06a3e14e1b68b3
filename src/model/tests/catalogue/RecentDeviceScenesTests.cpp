// The recent device scenes list: most recent first, no name twice, at most twenty names.
#include "model/catalogue/RecentDeviceScenes.h"

#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pivora {
namespace {

std::vector<std::string> numbered(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("Scene " + std::to_string(i));
    return names;
}

TEST(RecentDeviceScenesTest, TheRecordedNameLeadsWithoutRepeatsAndTheListStopsAtTwenty) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> stored;
        std::string recorded;
        std::vector<std::string> expected;
    };
    auto full = numbered(20);
    auto fullWithNew = numbered(19);
    fullWithNew.insert(fullWithNew.begin(), "New");
    auto fullWithFifth = numbered(20);
    fullWithFifth.erase(fullWithFifth.begin() + 4);
    fullWithFifth.insert(fullWithFifth.begin(), "Scene 5");
    const Case cases[] = {
        {"nothing stored", std::nullopt, "Phone", {"Phone"}},
        {"empty list", std::vector<std::string>{}, "Phone", {"Phone"}},
        {"third moves to the front", std::vector<std::string>{"A", "B", "C", "D"}, "C", {"C", "A", "B", "D"}},
        {"a new name drops the last of twenty", full, "New", fullWithNew},
        {"a name already in a full list keeps twenty", full, "Scene 5", fullWithFifth},
        {"letter case makes another name", std::vector<std::string>{"phone"}, "Phone", {"Phone", "phone"}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        auto defaults = UserDefaults::atPath(dir.filePath("defaults.plist").toStdString());
        if (c.stored) defaults->setStringArray(kRecentDeviceScenesKey, *c.stored);
        else defaults->removeObject(kRecentDeviceScenesKey);
        recordRecentItem(*defaults, c.recorded);
        EXPECT_EQ(recentDeviceScenes(*defaults), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace pivora
