// Window frames, content frames, scroll ranges and texture transforms of simulated desktops.
#include "model/screens/DesktopScreenLayout.h"

#include <gtest/gtest.h>

#include <glm/vec4.hpp>

#include <cmath>
#include <limits>

namespace pivora {
namespace {

using Mode = ScreenVideoPresentation::Mode;

DesktopScreenLayout layout(Size screen, Size source, bool menuBar, bool dock, bool browser, Mode mode, bool video,
                           ContentWindowPlacement placement = {}) {
    DesktopScreenLayout l;
    l.screenSize = screen;
    l.sourceSize = source;
    l.settings.showsMenuBar = menuBar;
    l.settings.showsDock = dock;
    l.settings.showsBrowser = browser;
    l.presentation.mode = mode;
    l.presentation.placement = placement;
    l.isVideo = video;
    return l;
}

void expectRect(const Rect& actual, Rect expected, const char* what) {
    EXPECT_NEAR(actual.minX(), expected.minX(), 0.01) << what;
    EXPECT_NEAR(actual.minY(), expected.minY(), 0.01) << what;
    EXPECT_NEAR(actual.size.width, expected.size.width, 0.01) << what;
    EXPECT_NEAR(actual.size.height, expected.size.height, 0.01) << what;
}

glm::vec2 map(const glm::mat4& m, double u, double v) {
    const glm::vec4 r = m * glm::vec4(float(u), float(v), 0, 1);
    return {r.x, r.y};
}

TEST(DesktopScreenLayout, FramesAndScrollRangesFollowTheDesktop) {
    struct Case {
        const char* name;
        DesktopScreenLayout layout;
        Rect window;
        Rect content;
        double maximumScroll;
    };
    const Case cases[] = {
        {"tall still in a window", layout({1440, 900}, {1000, 2000}, true, true, false, Mode::window, false),
         {414.4, 28, 611.2, 764}, {414.4, 28, 611.2, 764}, 0.375},
        {"tall still scrolling", layout({1440, 900}, {1000, 2000}, true, true, false, Mode::scroll, false),
         {0, 24, 1440, 786}, {0, 24, 1440, 786}, 1 - 786.0 * 1000 / (2000 * 1440)},
        {"video in a browser is never enlarged", layout({2880, 1800}, {1920, 1080}, true, true, true, Mode::window, true),
         {480, 227, 1920, 1186}, {480, 333, 1920, 1080}, 0},
        {"video without menu bar and dock fits the width",
         layout({1440, 900}, {1920, 1080}, false, false, false, Mode::window, true), {72, 85.5, 1296, 729},
         {72, 85.5, 1296, 729}, 0},
        {"placement scales and moves the window",
         layout({1440, 900}, {1000, 2000}, true, true, false, Mode::window, false, {0.5, 0.25, 0.1}),
         {927.2, 129, 305.6, 382}, {927.2, 129, 305.6, 382}, 0.375},
        {"placement beyond its range is clamped",
         layout({1440, 900}, {1000, 2000}, true, true, false, Mode::window, false, {0.01, 5, -5}),
         {72 + 648 - 30.56 + 1440, 28 + 382 - 38.2 + 900, 61.12, 76.4}, {72 + 648 - 30.56 + 1440, 28 + 382 - 38.2 + 900, 61.12, 76.4},
         0.375},
        {"zero-width source gets the browser's minimum width",
         layout({1440, 900}, {0, 500}, true, true, true, Mode::window, false), {720 - 53, 28 + 382 - 27, 106, 54},
         {720 - 53, 28 + 382 - 27 + 53, 106, 1}, 1},
        {"zero-height source still has a content height of 1",
         layout({1440, 900}, {400, 0}, true, true, false, Mode::window, false), {520, 409.5, 400, 1}, {520, 409.5, 400, 1},
         0},
    };
    for (const auto& c : cases) {
        expectRect(c.layout.windowFrame(), c.window, c.name);
        expectRect(c.layout.contentFrame(), c.content, c.name);
        EXPECT_NEAR(c.layout.maximumScroll(), c.maximumScroll, 1e-4) << c.name;
    }
}

TEST(DesktopScreenLayout, QuarterTurnsMapCornersAsTabulated) {
    struct Case {
        int64_t turns;
        glm::vec2 origin, unitX;  // images of (0, 0) and (1, 0)
    };
    const Case cases[] = {{0, {0, 0}, {1, 0}}, {1, {0, 1}, {0, 0}}, {2, {1, 1}, {0, 1}}, {3, {1, 0}, {1, 1}}, {-1, {1, 0}, {1, 1}},
                          {6, {1, 1}, {0, 1}}};
    for (const auto& c : cases) {
        const auto m = quarterTurnTransform(c.turns);
        EXPECT_EQ(map(m, 0, 0), c.origin) << c.turns;
        EXPECT_EQ(map(m, 1, 0), c.unitX) << c.turns;
    }
}

TEST(DesktopScreenLayout, ContentsTransformSpansTheContentFrame) {
    const auto still = layout({1440, 900}, {1000, 2000}, true, true, false, Mode::window, false);
    const Rect c = still.contentFrame();
    const double W = 1440, H = 900;
    // The content frame's left and right edges land on the texture's edges; its top on the scroll.
    auto top = map(still.contentsTransform(0, std::nullopt, 0.2), c.minX() / W, c.minY() / H);
    EXPECT_NEAR(top.x, 0, 1e-5);
    EXPECT_NEAR(top.y, 0.2, 1e-5);
    auto right = map(still.contentsTransform(0, std::nullopt, 0.2), c.maxX() / W, c.minY() / H);
    EXPECT_NEAR(right.x, 1, 1e-5);
    // The frame's bottom shows the visible share of the content's height below the scroll.
    auto bottom = map(still.contentsTransform(0, std::nullopt, 0.2), c.minX() / W, c.maxY() / H);
    EXPECT_NEAR(bottom.y, 0.2 + 0.625, 1e-5);

    // Scrolls outside 0 ... maximum are clamped, NaN counts as 0.
    for (auto [scroll, expected] : {std::pair{-1.0, 0.0}, {5.0, 0.375}, {std::numeric_limits<double>::quiet_NaN(), 0.0}})
        EXPECT_NEAR(map(still.contentsTransform(0, std::nullopt, scroll), c.minX() / W, c.minY() / H).y, expected, 1e-5);

    // A video in a window always maps its whole height onto the content frame.
    const auto video = layout({1440, 900}, {1920, 1080}, true, true, false, Mode::window, true);
    const Rect v = video.contentFrame();
    EXPECT_NEAR(map(video.contentsTransform(0, std::nullopt, 0.5), v.minX() / W, v.maxY() / H).y, 1, 1e-5);

    // The turn applies first and the sampling rectangle last.
    const auto turned = still.contentsTransform(2, Rect(0.5, 0.25, 0.5, 0.5), 0);
    const auto p = map(turned, 1 - c.minX() / W, 1 - c.minY() / H);
    EXPECT_NEAR(p.x, 0.5, 1e-5);
    EXPECT_NEAR(p.y, 0.25, 1e-5);
}

}  // namespace
}  // namespace pivora
