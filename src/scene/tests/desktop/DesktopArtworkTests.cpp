// Dock placement, toolbar groups, the chrome atlas and the menu bar ink of simulated desktops.
#include "../devices/ScreenTestSupport.h"

#include "scene/desktop/BrowserChromeAtlas.h"
#include "scene/desktop/DesktopArtwork.h"
#include "scene/desktop/DockRenderer.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

#include "testsupport/TestImages.h"

using namespace pivora;

namespace {


TEST(DockRenderer, ValidatesAndPlacesIcons) {
    screentest::ensureApplication();
    const auto& all = DesktopScreenSettings::defaultDockIcons();
    std::map<std::string, DesktopDockCustomIcon> custom{{"my-app", {"My App", pivora::testing::flatPNG(Qt::red, 8)}}};

    EXPECT_EQ(DockRenderer::validDockIcons({"finder", "Finder", "mail", "finder", "my-app", "nothing"}, custom),
              (std::vector<std::string>{"finder", "mail", "my-app"}));

    struct Case {
        const char* name;
        std::vector<std::string> icons;
        Size screen;
        double tile;
        std::optional<size_t> separatorBefore;
    };
    const Case cases[] = {
        {"default icons on a laptop", all, {1440, 900}, 0.84 * 1440 / 22.68, 19},
        {"a very wide screen is limited by its height", all, {6000, 900}, 0.064 * 900, 19},
        {"one icon", {"mail"}, {1440, 900}, std::min(0.84 * 1440 / 1.33, 0.064 * 900), std::nullopt},
        {"trash alone has no separator", {"trash"}, {1440, 900}, std::min(0.84 * 1440 / 1.33, 0.064 * 900), std::nullopt},
        {"a narrow screen is limited by its width", {"mail", "trash"}, {100, 900}, 0.84 * 100 / (1.05 * 2 + 0.28 + 0.35), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = DockRenderer::layout(c.icons, {}, c.screen.width, c.screen.height);
        EXPECT_NEAR(l.tileSize, c.tile, 1e-9);
        ASSERT_EQ(l.iconFrames.size(), c.icons.size());
        EXPECT_NEAR(l.frame.midX(), c.screen.width / 2, 1e-9) << "centred";
        EXPECT_NEAR(l.frame.minY(), 0.17 * l.tileSize, 1e-9);
        EXPECT_NEAR(l.iconFrames.front().minX(), l.frame.minX() + 0.14 * l.tileSize, 1e-9);
        EXPECT_NEAR(l.iconFrames.back().maxX(), l.frame.maxX() - 0.14 * l.tileSize, 1e-9) << "padding on both sides";
        EXPECT_EQ(l.separator.has_value(), c.separatorBefore.has_value());
        if (c.separatorBefore) {
            const size_t k = *c.separatorBefore;
            // The separator sits in the middle of the widened gap before the first of downloads/trash.
            const double gapLeft = l.iconFrames[k - 1].maxX(), gapRight = l.iconFrames[k].minX();
            EXPECT_NEAR(gapRight - gapLeft, 0.05 * l.tileSize + 0.35 * l.tileSize, 1e-9);
            EXPECT_NEAR(l.separator->minX(), gapRight - (0.35 * l.tileSize + 0.05 * l.tileSize) / 2, 1e-9);
            EXPECT_NEAR(l.separator->size.height, 0.84 * l.tileSize, 1e-9);
        }
    }
    const auto empty = DockRenderer::layout({"Finder", "unknown"}, {}, 1440, 900);
    EXPECT_TRUE(empty.names.empty());
    EXPECT_EQ(empty.frame.size.width, 0);
    EXPECT_FALSE(empty.separator);
}

// Paints the dock on a transparent picture; the dots and custom icons land where the layout says.
TEST(DockRenderer, DrawsCustomIconsAndRunningDots) {
    screentest::ensureApplication();
    DesktopScreenSettings settings;
    settings.dockIcons = {"finder", "safari", "my-app"};
    settings.customDockIcons = {{"my-app", {"My App", pivora::testing::flatPNG(QColor(255, 0, 0), 8)}}};
    const auto l = DockRenderer::layout(settings.dockIcons, settings.customDockIcons, 1440, 900);
    auto paint = [&](bool browser) {
        settings.showsBrowser = browser;
        QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        DockRenderer::draw(p, settings, 1440, 900);
        return image;
    };
    auto dotAlpha = [&](const QImage& image, size_t i) {
        const double d = 0.055 * l.tileSize;
        const double yUp = l.frame.minY() + d + d / 2;
        return qAlpha(image.pixel(int(l.iconFrames[i].midX()), int(900 - yUp)));
    };
    const QImage withoutBrowser = paint(false), withBrowser = paint(true);
    const QRgb custom = withoutBrowser.pixel(int(l.iconFrames[2].midX()), int(900 - l.iconFrames[2].midY()));
    EXPECT_EQ(qRed(custom), 255);
    EXPECT_EQ(qGreen(custom), 0);
    EXPECT_GT(dotAlpha(withoutBrowser, 0), 100) << "finder is always running";
    EXPECT_EQ(dotAlpha(withoutBrowser, 1), 0) << "safari runs only with a browser window";
    EXPECT_GT(dotAlpha(withBrowser, 1), 100);
}

TEST(DesktopArtwork, ToolbarGroupsFollowTheBarWidth) {
    struct Case {
        double widthInHeights;
        bool g0, g1, g2, g3;
        double rightWidth;  // in bar heights
    };
    const Case cases[] = {{2.5, false, false, false, false, 0},    {5.9, false, false, true, false, 0},
                          {7, false, false, true, true, 0.8},
                          {9, true, false, true, true, 0.8},     {10.5, true, true, true, true, 0.8},
                          {20, true, true, true, true, 2.13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widthInHeights);
        const double H = 50, W = c.widthInHeights * H;
        const auto g = desktopToolbarGroups(W, H);
        EXPECT_EQ(g[0].size.width > 0, c.g0);
        EXPECT_EQ(g[1].size.width > 0, c.g1);
        EXPECT_EQ(g[2].size.width > 0, c.g2);
        EXPECT_EQ(g[3].size.width > 0, c.g3);
        EXPECT_NEAR(g[3].size.width * W / H, c.rightWidth, 1e-9);
        for (const auto& r : g) {
            if (r.size.width <= 0) continue;
            EXPECT_NEAR(r.minY(), 0.155, 1e-9);
            EXPECT_NEAR(r.size.height, 0.69, 1e-9);
            EXPECT_LE(r.maxX(), 1 + 1e-9);
        }
        if (c.g2 && c.g3) {
            EXPECT_LE(g[2].maxX(), g[3].minX() - 0.13 * H / W + 1e-9) << "the address field keeps clear";
        }
    }
}

TEST(DesktopArtwork, MenuInkFollowsTheWallpaperBrightness) {
    screentest::ensureApplication();
    DesktopScreenSettings s;
    s.wallpaperColor = DesktopWallpaperColor{1, 1, 1};
    EXPECT_TRUE(desktopWallpaperIsBright(s, {1440, 900}));
    s.wallpaperColor = DesktopWallpaperColor{0, 0, 0};
    EXPECT_FALSE(desktopWallpaperIsBright(s, {1440, 900}));
    // A custom picture is judged by its top row: white on top, black below.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter(&picture).fillRect(0, 0, 64, 8, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    s.wallpaperColor.reset();
    s.wallpaperImage = DesktopWallpaperImage{Uuid::random(), "top.png", {bytes.begin(), bytes.end()}};
    EXPECT_TRUE(desktopWallpaperIsBright(s, {64, 64}));
    s.wallpaperImage->data = {1, 2, 3};  // not a picture: the built-in wallpaper's own top decides
    s.wallpaper = DesktopWallpaper::tahoeNight;
    EXPECT_FALSE(desktopWallpaperIsBright(s, {1440, 900}));
}

TEST(BrowserChromeAtlas, NineCellsWithTextLightsAndGlyphs) {
    screentest::ensureApplication();
    const double H = 20, W = 20 * H, S = 2;
    const QImage atlas = makeBrowserChromeAtlas("example.com/a-rather-long-path", DesktopAppearance::light, false, W, H, S);
    ASSERT_FALSE(atlas.isNull());
    EXPECT_EQ(atlas.width(), int(W * S));
    EXPECT_EQ(atlas.height(), int(9 * H * S));
    auto opaqueIn = [&](const QImage& image, QRectF points) {
        int n = 0;
        for (int y = int(points.top() * S); y < int(points.bottom() * S); ++y)
            for (int x = int(points.left() * S); x < int(points.right() * S); ++x) n += qAlpha(image.pixel(x, y)) > 0;
        return n;
    };
    // The red light sits in the bottom band at (0.5 H, 8.5 H).
    const QRgb red = atlas.pixel(int(0.5 * H * S), int(8.5 * H * S));
    EXPECT_GT(qRed(red), 200);
    EXPECT_LT(qGreen(red), 160);
    // Cell 0 holds the widest text, cell 1 none (its field is 0.03 H wide).
    EXPECT_GT(opaqueIn(atlas, {0, 0, W, H}), 20);
    EXPECT_EQ(opaqueIn(atlas, {0, H, W, H}), 0);
    EXPECT_GT(opaqueIn(atlas, {0, 5 * H, W, H}), 10);
    // An empty address leaves every text cell transparent but keeps the glyphs.
    const QImage empty = makeBrowserChromeAtlas("", DesktopAppearance::dark, true, W, H, S);
    EXPECT_EQ(opaqueIn(empty, {0, 0, W, 8 * H}), 0);
    EXPECT_GT(opaqueIn(empty, {0, 8 * H, W, H}), 50);
    EXPECT_TRUE(makeBrowserChromeAtlas("a", DesktopAppearance::light, false, 0, H, S).isNull());
}

}  // namespace
