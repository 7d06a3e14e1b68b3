#include "model/catalogue/CatalogueDesigns.h"
#include "model/catalogue/DeviceCaseColorPresets.h"
#include "model/catalogue/DeviceSceneStore.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "model/devices/DeviceMetadata.h"

#include <gtest/gtest.h>

#include <set>

using namespace pivora;

namespace {

std::vector<std::string> names(const std::vector<DeviceSceneStoreItem>& items, size_t count) {
    std::vector<std::string> out;
    for (size_t i = 0; i < std::min(count, items.size()); ++i) out.push_back(items[i].name);
    return out;
}

}  // namespace

TEST(DeviceSceneCategories, TenCasesWithTitlesAndImages) {
    const auto& all = allDeviceSceneCategories();
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all.front(), DeviceSceneCategory::iphone);
    EXPECT_EQ(all.back(), DeviceSceneCategory::watch);
    std::set<std::string> ids;
    for (auto c : all) ids.insert(id(c));
    EXPECT_EQ(ids.size(), 10u);
    for (auto c : {DeviceSceneCategory::phone, DeviceSceneCategory::generic, DeviceSceneCategory::android})
        EXPECT_EQ(imageName(c), "rectangle.portrait.fill");
    EXPECT_EQ(name(DeviceSceneCategory::homeview), "HomeView");
    EXPECT_EQ(imageName(DeviceSceneCategory::laptop), "laptopcomputer");
}

TEST(DeviceSceneStore, LoadsTheCatalogueOnceInTableOrder) {
    DeviceSceneStore store;
    ASSERT_TRUE(store.scenesLoaded());
    store.loadBuiltInScenes();
    const auto& scenes = store.deviceScenes();
    ASSERT_EQ(scenes.size(), 90u);
    EXPECT_EQ(scenes.front().name, "Galaxy Z Fold8");
    // Both "FrameTv" entries stay, the one without categories first.
    EXPECT_EQ(scenes[77].name, "FrameTv");
    EXPECT_TRUE(scenes[77].categories.empty());
    EXPECT_FALSE(scenes[77].homeModelDate.has_value());
    EXPECT_EQ(scenes[89].displayName, "Samsung Frame TV");
    EXPECT_EQ(scenes[89].homeModelDate, 202000);
    int undated = 0, renamed = 0, at500 = 0;
    for (const auto& s : scenes) {
        undated += !s.homeModelDate;
        renamed += s.displayName != s.name;
        at500 += s.sortPriority == 500;
        EXPECT_TRUE(s.isCloudScene);
        if (s.hasCategory(DeviceSceneCategory::iphone)) {
            EXPECT_TRUE(s.hasCategory(DeviceSceneCategory::phone)) << s.name;
        }
    }
    EXPECT_EQ(undated, 24);
    EXPECT_EQ(renamed, 19);
    EXPECT_EQ(at500, 34);
}

TEST(DeviceSceneStore, FindsScenesIgnoringCaseAndDiacritics) {
    const auto& store = DeviceSceneStore::shared();
    struct Case {
        std::string query;
        std::optional<std::string> name;
        std::optional<std::string> displayName;
    } cases[] = {
        {"iphone 17 pro", "iPhone 17 Pro", {}},
        {"Apple Watch Ultra 3", "Watch Ultra 3", {}},
        {"\u00CFPhone 17", "iPhone 17", {}},
        {"Universal", "Universal", {}},
        {"Pixel Watch 4 45 mm Obsidian", "Pixel Watch 4 45 mm Obsidian", "Pixel Watch 4 45 mm \u00B7 Obsidian"},
        {"pixel watch 4 45 mm \u00B7 porcelain", "Pixel Watch 4 45 mm Porcelain", {}},
        {"Pixel Watch 4 45 mm", "Pixel Watch 4 45 mm", "Pixel Watch 4 45 mm"},
        {"Toaster", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto found = store.findScene(c.query);
        ASSERT_EQ(found.has_value(), c.name.has_value());
        if (!found) continue;
        EXPECT_EQ(found->name, *c.name);
        if (c.displayName) {
            EXPECT_EQ(found->displayName, *c.displayName);
        }
    }
    const auto variant = store.findScene("Pixel Watch 4 45 mm Obsidian");
    EXPECT_EQ(variant->sortPriority, 500);
    EXPECT_EQ(variant->homeDeviceFamily, HomeDeviceFamily::watch);
    EXPECT_EQ(variant->categories, std::vector<DeviceSceneCategory>{DeviceSceneCategory::watch});
    // Variants are never scene entries, and display names do not make scenes.
    EXPECT_FALSE(store.sceneEntryNamed("Pixel Watch 4 45 mm Obsidian"));
    EXPECT_FALSE(store.sceneEntryNamed("Apple Watch Ultra 3"));
    EXPECT_EQ(store.sceneEntryNamed("FRAMETV")->displayName, "FrameTv");
}

TEST(DeviceSceneStore, CategoryAndSizeClassLookupsFollowPriority) {
    const auto& store = DeviceSceneStore::shared();
    EXPECT_EQ(store.firstSceneInCategory(DeviceSceneCategory::iphone)->name, "iPhone 18 Pro");
    EXPECT_EQ(store.firstSceneInCategory(DeviceSceneCategory::laptop)->name, "MacBook Air 13-inch");
    EXPECT_EQ(store.firstSceneInCategory(DeviceSceneCategory::homeview)->name, "HomeView");
    const auto monitors = store.scenesMatchingSizeClass(SceneSizeClass::SizeClass::monitor);
    EXPECT_EQ(names(monitors, 4),
              (std::vector<std::string>{"Studio Display", "Safari on macOS 27", "iMac 24", "XDR 2019"}));
    for (const auto& m : monitors) EXPECT_FALSE(m.hasCategory(DeviceSceneCategory::laptop)) << m.name;
    EXPECT_FALSE(store.scenesMatchingSizeClass(SceneSizeClass::SizeClass::multi).empty());
}

TEST(DeviceSceneStore, GridAndShortcutOrders) {
    const auto& scenes = DeviceSceneStore::shared().deviceScenes();
    const auto grid = DeviceSceneStore::sceneGridOrder(scenes);
    EXPECT_EQ(grid.size(), 89u);
    EXPECT_EQ(names(grid, 9), (std::vector<std::string>{"iPhone 18 Pro", "iPhone 18 Pro Max", "MacBook Neo",
                                                         "Studio Display", "Safari on macOS 27", "Galaxy Z Fold8",
                                                         "iPad Mini 6", "Apple iPad 2021 Magic Keyboard", "iPhone Duo"}));
    const auto shortcuts = DeviceSceneStore::deviceShortcutOrder(scenes);
    EXPECT_EQ(shortcuts.size(), 66u);
    EXPECT_EQ(names(shortcuts, 10),
              (std::vector<std::string>{"iPhone 18 Pro", "iPhone 18 Pro Max", "MacBook Neo", "MacBook Air 13-inch",
                                        "Studio Display", "XDR 2019", "iPad Mini 6", "Apple iPad 2021 Magic Keyboard",
                                        "Watch Ultra 3", "Watch Ultra 2"}));
    EXPECT_TRUE(DeviceSceneStore::sceneGridOrder({}).empty());
    EXPECT_TRUE(DeviceSceneStore::deviceShortcutOrder({}).empty());
}

TEST(CatalogueDesigns, EveryCategoryHasAGeneratedDesignThatFitsIt) {
    const auto& store = DeviceSceneStore::shared();
    struct Case {
        const char* scene;
        const char* design;
    } cases[] = {
        {"iPhone 18 Pro", "phone-island"}, {"iPhone 11 Pro", "phone-notch"},  {"Pixel 10 Pro", "phone-punch"},
        {"Galaxy Z Fold8", "foldable"},    {"CleanPhone", "phone"},           {"iPad Mini 6", "tablet"},
        {"MacBook Neo", "laptop"},         {"Studio Display", "monitor"},     {"iMac 24", "all-in-one"},
        {"HomeView", "homeview"},          {"Watch Ultra 3", "watch"},        {"Safari on macOS 27", "browser"},
        {"FrameTv", "television"},         {"Family Phone On Macbook", "laptop"}, {"laptop", "laptop"},
    };
    for (const auto& c : cases) EXPECT_EQ(builtInDesignForScene(c.scene), c.design) << c.scene;
    EXPECT_EQ(builtInDesignForScene("macbook neo"), "laptop");
    EXPECT_EQ(canonicalSceneName("macbook neo"), "MacBook Neo");
    EXPECT_FALSE(builtInDesignForScene("Toaster"));
    // Every entry, hence every category, is drawn by a design that the generator knows.
    for (const auto& item : store.deviceScenes()) {
        const auto design = builtInDesignForScene(item.name);
        ASSERT_TRUE(design) << item.name;
        EXPECT_NO_THROW(generateBuiltInDeviceScene(*design)) << item.name;
    }
}

TEST(DeviceCaseColorPresets, ListsAsThePresetsUseThem) {
    EXPECT_EQ(iPhone12ProColors().size(), 6u);
    ASSERT_EQ(macbookAir2018Colors().size(), 3u);
    EXPECT_EQ(macbookAir2018Colors()[0], macbookAir2018Colors()[1]);
    ASSERT_EQ(iPhone11ProColors().size(), 7u);
    EXPECT_EQ(iPhone11ProColors()[4], iPhone11ProColors()[5]);
    EXPECT_EQ(macbook16Colors(), std::vector<Color>(macbookAir2018Colors().begin() + 1, macbookAir2018Colors().end()));
    EXPECT_EQ(pixel4aColors().size(), 2u);
    EXPECT_EQ(&iPhone12ProColors(), &iPhone12ProColors());
    using P = DeviceMetadata::Preset;
    EXPECT_EQ(DeviceMetadata::presetMetadata(P::iPhone11Pro).colorPresets, DeviceMetadata::presetMetadata(P::ipadPro11).colorPresets);
    for (auto preset : {P::iPhoneX, P::s9, P::universal, P::frameTV, P::iphone8, P::appleWatch4, P::cleanPhone, P::xdr2019})
        EXPECT_FALSE(DeviceMetadata::presetMetadata(preset).colorPresets.has_value());
    for (const auto* list : {&iPhone12ProColors(), &macbookAir2018Colors(), &iPhone11ProColors(), &pixel4aColors()})
        for (const auto& colour : *list) EXPECT_EQ(colour.alpha, 1.0);
}
