#include "export/OutputRatioPresets.h"

#include <utility>

namespace pivora {

namespace {

struct Size {
    int width;
    int height;
};

std::string sizeName(int width, int height) { return std::to_string(width) + "×" + std::to_string(height); }

std::string orientationName(int width, int height) { return width < height ? "Portrait" : "Landscape"; }

}  // namespace

const std::vector<AspectCategory>& aspectCategoriesInListingOrder() {
    using C = AspectCategory;
    static const std::vector<AspectCategory> order = {
        C::generic,        C::youtube,      C::instagram,     C::facebook,         C::tiktok,         C::linkedin,
        C::x,              C::pinterest,    C::snapchat,      C::social,           C::appStoreIphone, C::appStoreIpad,
        C::appStoreOther,  C::appPreviewIphone, C::appPreviewIpad, C::appPreviewOther};
    return order;
}

AspectRatioStore::AspectRatioStore() {
    using C = AspectCategory;

    struct Proportion {
        const char* name;
        double width;
        double height;
    };
    const Proportion flexible[] = {
        {"Screen  16:9", 16, 9}, {"Movie  2.39:1", 2.39, 1}, {"Screen  4:3", 4, 3}, {"Square", 1, 1}};
    for (const auto& p : flexible)
        all_.push_back(std::make_shared<AspectRatio>(p.name, std::nullopt, std::nullopt, p.width, p.height, false,
                                                     C::generic, false));

    struct Social {
        const char* name;
        int width;
        int height;
        AspectCategory category;
        const char* words;
    };
    const Social social[] = {
        {"YouTube Video 16:9", 1920, 1080, C::youtube, "landscape horizontal"},
        {"YouTube Shorts 9:16", 1080, 1920, C::youtube, "youtube reels short vertical portrait"},
        {"YouTube Shorts Square 1:1", 1080, 1080, C::youtube, "youtube reels short"},
        {"YouTube Thumbnail 16:9", 3840, 2160, C::youtube, "cover poster"},
        {"YouTube Shorts Thumbnail 9:16", 2160, 3840, C::youtube, "cover poster reels"},
        {"Instagram Post Square 1:1", 1080, 1080, C::instagram, "feed carousel"},
        {"Instagram Post Portrait 4:5", 1080, 1350, C::instagram, "feed carousel"},
        {"Instagram Post Portrait 3:4", 1080, 1440, C::instagram, "feed carousel"},
        {"Instagram Post Landscape 1.91:1", 1080, 566, C::instagram, "feed carousel horizontal"},
        {"Instagram Story 9:16", 1080, 1920, C::instagram, "stories vertical"},
        {"Instagram Reel 9:16", 1080, 1920, C::instagram, "reels vertical"},
        {"Facebook Post Square 1:1", 1080, 1080, C::facebook, "feed carousel"},
        {"Facebook Post Portrait 4:5", 1080, 1350, C::facebook, "feed carousel"},
        {"Facebook Post Landscape 1.91:1", 1200, 630, C::facebook, "feed link horizontal"},
        {"Facebook Story 9:16", 1080, 1920, C::facebook, "stories vertical"},
        {"Facebook Reel 9:16", 1080, 1920, C::facebook, "reels vertical"},
        {"Facebook Video 16:9", 1920, 1080, C::facebook, "reels landscape horizontal"},
        {"TikTok 9:16", 1080, 1920, C::tiktok, "video vertical portrait"},
        {"TikTok Square Video 1:1", 1080, 1080, C::tiktok, "feed ad"},
        {"TikTok Landscape Video 16:9", 1920, 1080, C::tiktok, "feed ad horizontal"},
        {"LinkedIn Post Landscape 1.91:1", 1200, 628, C::linkedin, "feed single image ad horizontal"},
        {"LinkedIn Post Square 1:1", 1200, 1200, C::linkedin, "feed single image ad"},
        {"LinkedIn Post Portrait 4:5", 720, 900, C::linkedin, "feed single image ad mobile vertical"},
        {"LinkedIn Carousel Card 1:1", 1080, 1080, C::linkedin, "ad"},
        {"LinkedIn Video Landscape 16:9", 1920, 1080, C::linkedin, "horizontal ad"},
        {"LinkedIn Video Square 1:1", 1080, 1080, C::linkedin, "ad"},
        {"LinkedIn Video Portrait 4:5", 720, 900, C::linkedin, "ad mobile"},
        {"LinkedIn Video Vertical 9:16", 1080, 1920, C::linkedin, "portrait ad"},
        {"X Image Square 1:1", 1080, 1080, C::x, "twitter post feed"},
        {"X Image Landscape 16:9", 1920, 1080, C::x, "twitter post feed horizontal"},
        {"X Image Portrait 2:3", 1080, 1620, C::x, "twitter post feed vertical"},
        {"X Image Wide 1.91:1", 2064, 1080, C::x, "twitter post feed link"},
        {"X Video Landscape 16:9", 1920, 1080, C::x, "twitter horizontal"},
        {"X Video Square 1:1", 1200, 1200, C::x, "twitter"},
        {"X Video Vertical 9:16", 1080, 1920, C::x, "twitter portrait immersive"},
        {"Pinterest Pin 2:3", 1000, 1500, C::pinterest, "standard image portrait"},
        {"Pinterest Video Square 1:1", 1080, 1080, C::pinterest, ""},
        {"Pinterest Video Portrait 2:3", 1000, 1500, C::pinterest, ""},
        {"Pinterest Video Portrait 4:5", 1080, 1350, C::pinterest, ""},
        {"Pinterest Video Vertical 9:16", 1080, 1920, C::pinterest, ""},
        {"Snapchat Image or Video 9:16", 720, 1280, C::snapchat, "snap ad vertical"},
        {"Snapchat Story 9:16", 720, 1280, C::snapchat, "stories ad"},
        {"Snapchat Sponsored Snap 9:16", 720, 1280, C::snapchat, "chat ad"},
        {"Dribbble", 3200, 2400, C::social, "shot 4:3"},
    };
    for (const auto& s : social) addPreset(s.name, s.width, s.height, s.category, s.words);

    struct Group {
        const char* base;
        std::vector<Size> sizes;
        const char* words;
    };
    const std::string screenshot = " Screenshot";
    const Group iphone[] = {
        {"iPhone Duo Outer", {{1398, 2034}}, ""},
        {"iPhone Duo Inner", {{2007, 2853}}, ""},
        {"iPhone Dynamic Island Large",
         {{1320, 2868}, {1290, 2796}, {1260, 2736}},
         "6.9 inch 6.7 inch 6.5 inch iphone air 18 17 16 15 14 pro max plus"},
        {"iPhone Face ID Large", {{1284, 2778}, {1242, 2688}}, "6.5 inch 6.7 inch xs max xr 11 12 13 14 plus"},
        {"iPhone Dynamic Island Medium",
         {{1206, 2622}, {1179, 2556}},
         "6.3 inch 6.1 inch required iphone 18 17 16 15 14 pro"},
        {"iPhone Face ID Medium", {{1170, 2532}, {1125, 2436}, {1080, 2340}}, "6.1 inch 5.8 inch 5.4 inch 17e 16e mini x xs"},
        {"iPhone Home Button Large", {{1242, 2208}}, "5.5 inch plus"},
        {"iPhone Home Button Medium", {{750, 1334}}, "4.7 inch se"},
        {"iPhone 4-inch", {{640, 1136}}, "se 5 status bar"},
        {"iPhone 3.5-inch", {{640, 960}}, "4s status bar"},
    };
    for (const auto& g : iphone)
        for (const auto& size : g.sizes) addPair(g.base, screenshot, size.width, size.height, C::appStoreIphone, g.words);
    const std::pair<const char*, Size> iphoneNoStatusBar[] = {{"iPhone 4-inch", {640, 1096}},
                                                              {"iPhone 3.5-inch", {640, 920}},
                                                              {"iPhone 4-inch", {1136, 600}},
                                                              {"iPhone 3.5-inch", {960, 600}}};
    for (const auto& [base, size] : iphoneNoStatusBar)
        addPreset(std::string(base) + " Screenshot No Status Bar · " + sizeName(size.width, size.height) + " " +
                      orientationName(size.width, size.height),
                  size.width, size.height, C::appStoreIphone, "");

    const Group ipad[] = {
        {"iPad 13-inch", {{2064, 2752}, {2048, 2732}}, "required pro air"},
        {"iPad 12.9-inch", {{2048, 2732}}, "pro 2nd generation"},
        {"iPad 11-inch", {{1668, 2420}, {1668, 2388}, {1640, 2360}, {1488, 2266}}, "pro air mini a17 a16"},
        {"iPad 10.5-inch", {{1668, 2224}}, ""},
        {"iPad 9.7-inch", {{1536, 2048}, {768, 1024}}, "mini status bar"},
    };
    for (const auto& g : ipad)
        for (const auto& size : g.sizes) addPair(g.base, screenshot, size.width, size.height, C::appStoreIpad, g.words);
    for (const Size size : {Size{1536, 2008}, Size{768, 1004}, Size{2048, 1496}, Size{1024, 748}})
        addPreset("iPad 9.7-inch Screenshot No Status Bar · " + sizeName(size.width, size.height) + " " +
                      orientationName(size.width, size.height),
                  size.width, size.height, C::appStoreIpad, "");

    for (const Size size : {Size{2880, 1800}, Size{2560, 1600}, Size{1440, 900}, Size{1280, 800}})
        addPreset("Mac Screenshot · " + sizeName(size.width, size.height), size.width, size.height, C::appStoreOther,
                  "macos landscape 16:10");
    for (const Size size : {Size{3840, 2160}, Size{1920, 1080}})
        addPreset("Apple TV Screenshot · " + sizeName(size.width, size.height), size.width, size.height,
                  C::appStoreOther, "tvos landscape 16:9");
    addPreset("Vision Pro Screenshot · 3840×2160", 3840, 2160, C::appStoreOther, "visionos landscape 16:9");
    const std::pair<const char*, Size> watches[] = {
        {"Ultra 4/3", {422, 514}},       {"Ultra 2/1", {410, 502}},        {"Series 12/11/10", {416, 496}},
        {"Series 9/8/7", {396, 484}},    {"Series 6/5/4 & SE", {368, 448}}, {"Series 3/2/1", {312, 390}}};
    for (const auto& [model, size] : watches)
        addPreset(std::string("Watch ") + model + " Screenshot · " + sizeName(size.width, size.height), size.width,
                  size.height, C::appStoreOther, "apple watchos portrait");

    const std::string appPreview = " App Preview";
    for (const char* base : {"iPhone Duo", "iPhone Dynamic Island Large", "iPhone Face ID Large",
                             "iPhone Dynamic Island Medium", "iPhone Face ID Medium"})
        addPair(base, appPreview, 886, 1920, C::appPreviewIphone, "appstore video movie");
    addPair("iPhone Home Button Large", appPreview, 1080, 1920, C::appPreviewIphone, "");
    addPair("iPhone Home Button Medium", appPreview, 750, 1334, C::appPreviewIphone, "");
    addPair("iPhone 4-inch", appPreview, 1080, 1920, C::appPreviewIphone, "");

    for (const char* base : {"iPad 13-inch", "iPad 12.9-inch", "iPad 11-inch", "iPad 10.5-inch"})
        addPair(base, appPreview, 1200, 1600, C::appPreviewIpad, "");
    addPair("iPad 12.9-inch", appPreview, 900, 1200, C::appPreviewIpad, "alternative");
    addPair("iPad 9.7-inch", appPreview, 900, 1200, C::appPreviewIpad, "");

    addPreset("Mac App Preview · 1920×1080", 1920, 1080, C::appPreviewOther, "macos landscape");
    addPreset("Apple TV App Preview · 1920×1080", 1920, 1080, C::appPreviewOther, "tvos landscape");
    addPreset("Vision Pro App Preview · 3840×2160", 3840, 2160, C::appPreviewOther, "visionos landscape");

    all_ = presetsInCategories(aspectCategoriesInListingOrder());
}

void AspectRatioStore::addPreset(const std::string& name, int width, int height, AspectCategory category,
                                 const std::string& searchWords) {
    all_.push_back(std::make_shared<AspectRatio>(name, name, std::nullopt, static_cast<double>(width),
                                                 static_cast<double>(height), true, category, false));
    searchAliases_[name] = displayName(category) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                           searchWords + " " + (isAppStoreCategory(category) ? "appstore" : "");
}

void AspectRatioStore::addPair(const std::string& base, const std::string& kind, int width, int height,
                               AspectCategory category, const std::string& searchWords) {
    addPreset(base + kind + " · " + sizeName(width, height) + " Portrait", width, height, category, searchWords);
    addPreset(base + kind + " · " + sizeName(height, width) + " Landscape", height, width, category, searchWords);
}

const AspectRatioStore& AspectRatioStore::shared() {
    static const AspectRatioStore store;
    return store;
}

std::vector<std::shared_ptr<AspectRatio>> AspectRatioStore::presetsInCategories(
    const std::vector<AspectCategory>& categories) const {
    std::vector<std::shared_ptr<AspectRatio>> result;
    for (const AspectCategory category : categories)
        for (const auto& preset : all_)
            if (preset->category == category) result.push_back(preset);
    return result;
}

std::shared_ptr<AspectRatio> AspectRatioStore::presetNamed(const std::string& name) const {
    for (const auto& preset : all_)
        if (preset->displayName == name) return preset;
    return all_.front();
}

bool AspectRatioStore::contains(const AspectRatio& aspectRatio) const {
    const std::string id = aspectRatio.id();
    for (const auto& preset : all_)
        if (preset->id() == id) return true;
    return false;
}

std::shared_ptr<AspectRatio> initialAspectRatio() { return AspectRatioStore::shared().all().front(); }

}  // namespace pivora
