// The toolbar layout: which elements show at which page widths, where the address field goes and
// which glyphs sit in which element.
#include "scene/browser/BrowserAddressTexture.h"
#include "scene/browser/BrowserToolbarLayout.h"

#include "../devices/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace pivora;

namespace {

std::map<std::string, Rect> elementsAt(double width) {
    std::map<std::string, Rect> rects;
    for (const auto& e : browserToolbarElements(true, width)) rects[e.name] = e.rect;
    return rects;
}

std::vector<std::string> glyphNames(bool hasAddress, double width) {
    std::vector<std::string> names;
    for (const auto& g : browserGlyphPlacements(hasAddress, width)) names.push_back(g.glyph);
    return names;
}

void expectRect(const Rect& actual, const Rect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

}  // namespace

TEST(BrowserToolbarLayout, ElementsShowOnlyWhereTheWidthLeavesRoom) {
    struct Case {
        double width;
        bool sidebar, navigation, extension, address, actions;
        double trailing;
    };
    const Case cases[] = {
        {1440, true, true, true, true, true, 1440 - 126.5},
        {600, true, true, false, true, true, 473.5},
        {582, true, true, false, true, true, 455.5},
        {581, true, true, true, true, true, 524.5},
        {556, true, true, true, true, true, 499.5},
        {555, true, true, false, true, true, 498.5},
        {520, true, true, false, true, true, 463.5},
        {519, true, false, false, true, true, 462.5},
        {500, true, false, false, true, true, 443.5},
        {416, true, false, false, true, true, 359.5},
        {415, false, false, false, true, true, 358.5},
        {312, false, false, false, true, true, 255.5},
        {300, false, false, false, true, false, 292.5},
        {140, false, false, false, false, false, 132.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto rects = elementsAt(c.width);
        ASSERT_EQ(rects.size(), 7u);
        EXPECT_EQ(!rects["BrowserSidebar"].isEmpty(), c.sidebar);
        EXPECT_EQ(!rects["BrowserNavigation"].isEmpty(), c.navigation);
        EXPECT_EQ(!rects["BrowserExtension"].isEmpty(), c.extension);
        EXPECT_EQ(!rects["BrowserAddress"].isEmpty(), c.address);
        EXPECT_EQ(!rects["BrowserActions"].isEmpty(), c.actions);
        EXPECT_DOUBLE_EQ(browserTrailingLimit(c.width), c.trailing);
        expectRect(rects["BrowserToolbar"], {0, 0, c.width, 52});
        expectRect(rects["BrowserGlyphs"], {0, 0, c.width, 52});
        // Shown elements never overlap one another and stay inside the toolbar.
        std::vector<Rect> shown;
        for (const char* name : {"BrowserSidebar", "BrowserNavigation", "BrowserExtension", "BrowserAddress", "BrowserActions"})
            if (!rects[name].isEmpty()) shown.push_back(rects[name]);
        std::sort(shown.begin(), shown.end(), [](const Rect& a, const Rect& b) { return a.minX() < b.minX(); });
        for (std::size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_LE(shown[i].maxX(), shown[i + 1].minX());
        if (!shown.empty()) {
            EXPECT_LE(shown.back().maxX(), c.width);
        }
    }
}

TEST(BrowserToolbarLayout, AddressFieldIsCentredWhenItFitsAndPushedAsideOtherwise) {
    const double wide = 300 * 1440.0 / 737;
    expectRect(browserAddressRect(1440), {(1440 - wide) / 2, 8, wide, 36});
    EXPECT_NEAR(browserAddressRect(1440).width(), 586.16, 0.01);
    expectRect(elementsAt(1440)["BrowserActions"], {1440 - 119.5, 8, 112, 36});
    expectRect(browserAddressRect(600), {247.5, 8, 226, 36});
    expectRect(browserAddressRect(500), {166.5, 8, 208, 36});
    expectRect(elementsAt(500)["BrowserActions"], {500 - 49.5, 8, 42, 36});
    expectRect(browserAddressRect(300), {91, 8, 201.5, 36});
    EXPECT_TRUE(browserAddressRect(140).isEmpty());
    EXPECT_EQ(browserAddressRect(140).maxX(), 0);
}

TEST(BrowserToolbarLayout, GlyphsFollowTheElementsAndTheAddress) {
    screentest::ensureApplication();  // the search glyph is centred with the placeholder text
    EXPECT_EQ(glyphNames(true, 1440),
              (std::vector<std::string>{"sidebar.left", "chevron.down.reference", "chevron.left", "chevron.right", "divider",
                                        "password-extension-rim", "password-extension", "page-menu", "arrow.clockwise",
                                        "square.and.arrow.up", "plus", "square.on.square"}));
    EXPECT_EQ(glyphNames(false, 500),
              (std::vector<std::string>{"sidebar.left", "chevron.down.reference", "search", "chevron.right.2"}));
    EXPECT_EQ(glyphNames(true, 140), std::vector<std::string>{});
    EXPECT_EQ(glyphNames(false, 300), std::vector<std::string>{"search"});

    // Artwork glyphs are converted from twice the point size on their element.
    const auto glyphs = browserGlyphPlacements(true, 1440);
    expectRect(glyphs[0].rect, {95.5 + 9, 18, 19.5, 15.5});
    EXPECT_EQ(glyphs[0].role, BrowserChromeInkRole::active);
    expectRect(glyphs[3].rect, {166.5 + 51.5, 19, 8, 14});
    EXPECT_EQ(glyphs[3].role, BrowserChromeInkRole::disabled);
    expectRect(glyphs[4].rect, {166.5 + 37 - 0.5, 16, 1, 20});
    const Rect a = browserAddressRect(1440);
    expectRect(glyphs[7].rect, {a.minX() + 13, 22, 12, 8.5});
    expectRect(glyphs[8].rect, {a.maxX() - 23, 19.5, 11, 13.5});
    const Rect c = elementsAt(1440)["BrowserActions"];
    expectRect(glyphs[9].rect, {c.minX() + 12.5, 16, 14.5, 18.5});
    expectRect(glyphs[11].rect, {c.minX() + 82.5, 17, 17.5, 17.5});

    // Without an address the search glyph (12 wide), a 6-point gap and the placeholder form one
    // group centred 3 points right of the field's centre.
    const auto search = browserGlyphPlacements(false, 1440)[7];
    ASSERT_EQ(search.glyph, "search");
    const Rect text = browserPlaceholderRect(1440);
    EXPECT_GT(text.width(), 100);
    EXPECT_DOUBLE_EQ(text.width(), std::min(browserPlaceholderWidth(), a.width() - 50));
    EXPECT_NEAR(text.minX() - search.rect.maxX(), 6, 1e-9);
    EXPECT_NEAR((search.rect.minX() + text.maxX()) / 2, a.midX() + 3, 1e-9);
}
