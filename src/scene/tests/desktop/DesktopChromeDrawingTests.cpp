// The desktop chrome's glyphs: cut to their visible pixels, shared once made, fitted into a target
// box and drawn in a colour.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "scene/desktop/DesktopChromeDrawing.h"

namespace pivora {
namespace {

using namespace DesktopChromeDrawing;

TEST(DesktopChromeDrawing, GlyphsAreCutToTheirVisiblePixels) {
    // One visible row: a glyph one pixel (a quarter point) high.
    QImage row(40, 40, QImage::Format_ARGB32);
    row.fill(Qt::transparent);
    for (int x = 10; x < 30; ++x) row.setPixelColor(x, 17, Qt::black);
    // An alpha of 5 / 255 lies below 0.02 and stays invisible; 6 / 255 lies above.
    row.setPixelColor(2, 2, QColor(0, 0, 0, 5));
    const auto cut = trimmedSymbol(row, QSizeF(10, 10));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->image.size(), QSize(20, 1));
    EXPECT_DOUBLE_EQ(cut->size().height(), 0.25);
    EXPECT_EQ(cut->canvas, QSizeF(10, 10));
    row.setPixelColor(2, 2, QColor(0, 0, 0, 6));
    EXPECT_EQ(trimmedSymbol(row, QSizeF(10, 10))->image.size(), QSize(28, 16)) << "alpha above 0.02 counts";

    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_FALSE(trimmedSymbol(clear, QSizeF(2, 2)));
}

TEST(DesktopChromeDrawing, SymbolsAreSharedFittedAndTinted) {
    EXPECT_FALSE(trimmedSymbolImage("no.such.symbol"));
    EXPECT_EQ(trimmedSymbolSize("no.such.symbol", QSizeF(20, 20)), QSizeF(0, 0));
    for (const std::string name : {"wifi", "magnifyingglass", "chevron.left", "arrow.clockwise", "logo"}) {
        const auto symbol = trimmedSymbolImage(name);
        ASSERT_TRUE(symbol) << name;
        EXPECT_EQ(trimmedSymbolImage(name), symbol) << "made once, then shared";
        EXPECT_LE(symbol->size().width(), symbol->canvas.width() + 1e-9) << name;
        EXPECT_LE(symbol->size().height(), symbol->canvas.height() + 1e-9) << name;
    }
    const auto wifi = trimmedSymbolImage("wifi");
    // Same proportions as the canvas: scaled by target width / canvas width; a narrower box: width decides.
    const double f = 34 / wifi->canvas.width();
    EXPECT_NEAR(trimmedSymbolSize("wifi", wifi->canvas * 2).width(), wifi->size().width() * 2, 1e-9);
    EXPECT_NEAR(trimmedSymbolSize("wifi", QSizeF(34, 100)).height(), wifi->size().height() * f, 1e-9);

    QImage target(64, 64, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        EXPECT_TRUE(trimmedSymbolImage("plus")->draw(painter, QRectF(0, 0, 64, 64), QColor(255, 0, 0)));
    }
    const QColor middle = target.pixelColor(32, 32);
    EXPECT_EQ(middle.red(), 255);
    EXPECT_EQ(middle.green(), 0);
    EXPECT_GT(middle.alpha(), 200);
    EXPECT_EQ(target.pixelColor(2, 2).alpha(), 0) << "the tint keeps the glyph's shape";
}

}  // namespace
}  // namespace pivora
