#include "export/NeighbourHelpers.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scenegraph/Node.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

using namespace pivora;

TEST(NeighbourHelpers, DaysSinceTheLastSurvey) {
    const auto file = std::filesystem::temp_directory_path() / ("pivora-lnpsd-" + std::to_string(::getpid()) + ".json");
    auto defaults = UserDefaults::atPath(file);
    const double now = 1'800'000'000;
    EXPECT_FALSE(daysSinceLastNPSSurvey(*defaults, now)) << "never shown";
    struct Case {
        double hoursAgo;
        long long days;
    } cases[] = {{1, 0}, {36, 1}, {240, 10}, {-48, -2}};
    for (const auto& c : cases) {
        defaults->setDouble("lnpsd", now - c.hoursAgo * 3600);
        EXPECT_EQ(daysSinceLastNPSSurvey(*defaults, now), c.days) << c.hoursAgo;
    }
    defaults->setDouble("lnpsd", 0);
    EXPECT_FALSE(daysSinceLastNPSSurvey(*defaults, now));
    std::filesystem::remove(file);
    EXPECT_EQ(colorWellWantsActiveNotification(), "app.vesko.colorwell.wantsActive");
    EXPECT_EQ(colorWellWantsActiveNotification().size(), 31u);
}

TEST(NeighbourHelpers, DeviceSceneCategoryNames) {
    ASSERT_EQ(allDeviceSceneCategories().size(), 10u);
    EXPECT_EQ(imageName(DeviceSceneCategory::phone), "rectangle.portrait.fill");
    EXPECT_EQ(imageName(DeviceSceneCategory::generic), "rectangle.portrait.fill");
    EXPECT_EQ(imageName(DeviceSceneCategory::android), "rectangle.portrait.fill");
    EXPECT_EQ(imageName(DeviceSceneCategory::homeview), "hifispeaker");
    EXPECT_EQ(name(DeviceSceneCategory::homeview), "HomeView");
    std::set<std::string> names;
    for (auto c : allDeviceSceneCategories()) names.insert(name(c));
    EXPECT_EQ(names.size(), 10u);
}

TEST(NeighbourHelpers, FirstDeviceNodeAmongHits) {
    // root → Devices → phone → body; phone → Labels → title → glyph; a loose Labels group elsewhere.
    auto root = Node::make("root");
    auto devices = Node::make("Devices");
    auto phone = Node::make("phone");
    auto body = Node::make("body");
    auto labels = Node::make("Labels");
    auto title = Node::make("title");
    auto glyph = Node::make("glyph");
    auto unnamedLabel = Node::make("");
    auto unnamedGlyph = Node::make("g");
    auto shadow = Node::make("deviceshadowPlane");
    auto faux = Node::make("fauxShadowPlane");
    auto looseLabels = Node::make("Labels");
    auto looseLabel = Node::make("loose");
    root->addChildNode(devices);
    devices->addChildNode(phone);
    phone->addChildNode(body);
    phone->addChildNode(labels);
    labels->addChildNode(title);
    title->addChildNode(glyph);
    labels->addChildNode(unnamedLabel);
    unnamedLabel->addChildNode(unnamedGlyph);
    phone->addChildNode(shadow);
    phone->addChildNode(faux);
    root->addChildNode(looseLabels);
    looseLabels->addChildNode(looseLabel);

    struct Case {
        const char* what;
        std::vector<std::shared_ptr<Node>> hits;
        std::shared_ptr<Node> device;
        std::optional<std::string> label;
    } cases[] = {
        {"nothing", {}, nullptr, std::nullopt},
        {"shadow first, then the body", {shadow, body}, phone, std::nullopt},
        {"case-sensitive shadow test", {faux}, phone, std::nullopt},
        {"the device root itself", {phone}, phone, std::nullopt},
        {"a glyph in a label", {glyph}, phone, "title"},
        {"a label without a name", {unnamedGlyph}, phone, std::nullopt},
        {"a label outside any device, then the body", {looseLabel, body}, phone, std::nullopt},
        {"only outside", {looseLabel}, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hit = firstDeviceNodeAmongHits(c.hits);
        EXPECT_EQ(hit ? hit->device : nullptr, c.device) << c.what;
        if (hit) {
            EXPECT_EQ(hit->labelName, c.label) << c.what;
        }
    }
}
