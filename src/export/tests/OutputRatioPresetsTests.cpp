#include "export/OutputRatioPresets.h"

#include <gtest/gtest.h>

#include <set>

using namespace pivora;

namespace {
const AspectRatioStore& store() { return AspectRatioStore::shared(); }
}  // namespace

TEST(AspectRatioPresets, PresetsKeepTheirNamesSizesAndCategories) {
    struct Case {
        const char* name;
        double width;
        double height;
        AspectCategory category;
        bool forced;
    } cases[] = {
        {"Screen  16:9", 16, 9, AspectCategory::generic, false},
        {"Movie  2.39:1", 2.39, 1, AspectCategory::generic, false},
        {"Square", 1, 1, AspectCategory::generic, false},
        {"X Image Wide 1.91:1", 2064, 1080, AspectCategory::x, true},
        {"Instagram Post Landscape 1.91:1", 1080, 566, AspectCategory::instagram, true},
        {"Dribbble", 3200, 2400, AspectCategory::social, true},
        {"iPhone Duo Outer Screenshot · 1398×2034 Portrait", 1398, 2034, AspectCategory::appStoreIphone, true},
        {"iPhone Duo Outer Screenshot · 2034×1398 Landscape", 2034, 1398, AspectCategory::appStoreIphone, true},
        {"iPhone 3.5-inch Screenshot No Status Bar · 960×600 Landscape", 960, 600, AspectCategory::appStoreIphone, true},
        {"iPad 9.7-inch Screenshot No Status Bar · 768×1004 Portrait", 768, 1004, AspectCategory::appStoreIpad, true},
        {"Watch Series 6/5/4 & SE Screenshot · 368×448", 368, 448, AspectCategory::appStoreOther, true},
        {"iPhone 4-inch App Preview · 1920×1080 Landscape", 1920, 1080, AspectCategory::appPreviewIphone, true},
        {"iPad 12.9-inch App Preview · 1200×900 Landscape", 1200, 900, AspectCategory::appPreviewIpad, true},
    };
    for (const auto& c : cases) {
        auto preset = store().presetNamed(c.name);
        ASSERT_EQ(preset->displayName, c.name);
        EXPECT_EQ(preset->width, c.width) << c.name;
        EXPECT_EQ(preset->height, c.height) << c.name;
        EXPECT_EQ(preset->category, c.category) << c.name;
        EXPECT_EQ(preset->forceSnapshotSize, c.forced) << c.name;
        EXPECT_FALSE(preset->flipped) << c.name;
        EXPECT_FALSE(preset->type) << c.name;
        if (c.forced)
            EXPECT_EQ(preset->snapshotFilename, std::optional<std::string>(c.name));
        else
            EXPECT_FALSE(preset->snapshotFilename) << c.name;
    }
}

TEST(AspectRatioPresets, ListIsOrderedByCategoryWithDistinctNames) {
    const auto& all = store().all();
    ASSERT_EQ(all.size(), 152u);
    EXPECT_EQ(all.front()->displayName, "Screen  16:9");
    EXPECT_EQ(all.back()->displayName, "Vision Pro App Preview · 3840×2160");

    std::set<std::string> names;
    for (const auto& preset : all) names.insert(preset->displayName);
    EXPECT_EQ(names.size(), all.size());

    const size_t counts[] = {4, 5, 6, 6, 3, 8, 7, 5, 3, 1, 36, 24, 13, 16, 12, 3};
    const auto& order = aspectCategoriesInListingOrder();
    ASSERT_EQ(order.size(), 16u);
    size_t index = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(store().presetsInCategories({order[i]}).size(), counts[i]) << displayName(order[i]);
        for (size_t k = 0; k < counts[i]; ++k, ++index) EXPECT_EQ(all[index]->category, order[i]) << index;
    }
    auto twoCategories = store().presetsInCategories({AspectCategory::social, AspectCategory::tiktok});
    ASSERT_EQ(twoCategories.size(), 4u);
    EXPECT_EQ(twoCategories[0]->displayName, "Dribbble");
    EXPECT_EQ(twoCategories[1]->displayName, "TikTok 9:16");
}

TEST(AspectRatioPresets, SearchTextsNameCategorySizeAndWords) {
    struct Case {
        const char* name;
        const char* searchText;
    } cases[] = {
        {"YouTube Video 16:9", "YouTube 1920x1080 landscape horizontal "},
        {"iPhone Duo Outer Screenshot · 1398×2034 Portrait", "App Store screenshots — iPhone 1398x2034  appstore"},
        {"Pinterest Video Square 1:1", "Pinterest 1080x1080  "},
        {"iPad 12.9-inch App Preview · 900×1200 Portrait",
         "App Store video previews — iPad 900x1200 alternative appstore"},
    };
    const auto& aliases = store().searchAliases();
    for (const auto& c : cases) {
        auto found = aliases.find(c.name);
        ASSERT_NE(found, aliases.end()) << c.name;
        EXPECT_EQ(found->second, c.searchText);
    }
    EXPECT_EQ(aliases.size(), 148u);
    EXPECT_EQ(aliases.count("Screen  16:9"), 0u);
}

TEST(AspectRatioPresets, LookupsFallBackToTheFirstPresetAndCompareByIdentity) {
    EXPECT_EQ(store().presetNamed("Dribbble")->width, 3200);
    EXPECT_EQ(store().presetNamed("dribbble"), store().all().front());
    EXPECT_EQ(store().presetNamed("No such preset"), store().all().front());

    auto dribbble = store().presetNamed("Dribbble");
    EXPECT_TRUE(store().contains(*dribbble));
    AspectRatio copy = *dribbble;
    EXPECT_TRUE(store().contains(copy));
    copy.flipped = true;
    EXPECT_FALSE(store().contains(copy));
    auto custom = AspectRatio::fromCustomSizeText("3200x2400");
    ASSERT_TRUE(custom);
    EXPECT_FALSE(store().contains(*custom));
}

TEST(AspectRatioPresets, NewDocumentsStartWithTheFirstSharedPreset) {
    auto initial = initialAspectRatio();
    EXPECT_EQ(initial, AspectRatioStore::shared().all().front());
    EXPECT_EQ(initial->displayName, "Screen  16:9");
    EXPECT_EQ(initial->width, 16);
    EXPECT_EQ(initial->height, 9);

    AspectRatioStore privateStore;
    EXPECT_NE(privateStore.all().front(), initial);
    EXPECT_EQ(privateStore.all().front()->id(), initial->id());
}
