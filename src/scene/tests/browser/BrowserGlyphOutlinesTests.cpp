// Glyph outlines: the built-in rules, fitting contours into their rectangles and reading the
// contour resource.
#include "platform/foundation/Error.h"
#include "scene/browser/BrowserGlyphOutlines.h"

#include <gtest/gtest.h>

#include <QPainterPath>

using namespace pivora;

namespace {

void expectBounds(const QPainterPath& path, const Rect& r, double tolerance = 1e-6) {
    const QRectF b = path.boundingRect();
    EXPECT_NEAR(b.left(), r.minX(), tolerance);
    EXPECT_NEAR(b.top(), r.minY(), tolerance);
    EXPECT_NEAR(b.width(), r.width(), tolerance);
    EXPECT_NEAR(b.height(), r.height(), tolerance);
}

}  // namespace

TEST(BrowserGlyphOutlines, RuleGlyphsTakeTheirExactShapes) {
    const QPainterPath divider = browserGlyphOutline("divider", {10, 16, 1, 20});
    expectBounds(divider, {10, 16, 1, 20});
    EXPECT_TRUE(divider.contains(QPointF(10.5, 30)));

    // Three one-point bars, the last two thirds as wide.
    const QPainterPath menu = browserGlyphOutline("page-menu", {0, 0, 12, 8.5});
    const auto bars = menu.toSubpathPolygons();
    ASSERT_EQ(bars.size(), 3u);
    const double bottoms[] = {7.5, 3.76, 0.02};
    const double widths[] = {12, 12, 8.004};
    for (int i = 0; i < 3; ++i) {
        const QRectF bar = bars[i].boundingRect();
        EXPECT_NEAR(bar.top(), bottoms[i], 1e-9);
        EXPECT_NEAR(bar.height(), 1, 1e-9);
        EXPECT_NEAR(bar.width(), widths[i], 1e-9);
    }

    // A downward V: filled at its arms, open in the notch.
    const QPainterPath chevron = browserGlyphOutline("chevron.down.reference", {0, 0, 9, 5.5});
    expectBounds(chevron, {0, 0, 9, 5.5});
    EXPECT_TRUE(chevron.contains(QPointF(4.5, 1)));
    EXPECT_FALSE(chevron.contains(QPointF(4.5, 5)));

    // The rim is a thin ring; the key sits inside the extension's two ovals.
    const QPainterPath rim = browserGlyphOutline("password-extension-rim", {0, 0, 19, 19});
    EXPECT_EQ(rim.fillRule(), Qt::OddEvenFill);
    EXPECT_TRUE(rim.contains(QPointF(9.5, 0.2)));
    EXPECT_FALSE(rim.contains(QPointF(9.5, 9.5)));
    const QPainterPath extension = browserGlyphOutline("password-extension", {0, 0, 19, 19});
    EXPECT_TRUE(extension.contains(QPointF(9.5, 3.5)));    // between the ovals
    EXPECT_FALSE(extension.contains(QPointF(9.5, 5.3)));   // inside the inner oval, below the key
    EXPECT_TRUE(extension.contains(QPointF(9.5, 7)));      // the key

    // The magnifier is stroked and fitted: its lens is hollow, its rim and handle are ink.
    const QPainterPath search = browserGlyphOutline("search", {2, 3, 12, 12});
    expectBounds(search, {2, 3, 12, 12}, 1e-3);
    EXPECT_FALSE(search.contains(QPointF(2 + 12 * 0.37 / 1.0, 3 + 12 * 0.6)));
}

TEST(BrowserGlyphOutlines, FittingScalesEachAxisAndConvertsQuadratics) {
    auto parsed = parseBrowserGlyphContours(R"({"arc":[[0,0,0],[2,1,1,2,0]],"flat":[[0,0,0],[1,4,0]]})");
    const QPainterPath& arc = parsed.at("arc");
    ASSERT_EQ(arc.elementCount(), 4);  // move, then a cubic as three elements
    EXPECT_EQ(arc.elementAt(1).type, QPainterPath::CurveToElement);
    EXPECT_NEAR(arc.elementAt(1).x, 2.0 / 3, 1e-12);
    EXPECT_NEAR(arc.elementAt(1).y, 2.0 / 3, 1e-12);
    EXPECT_NEAR(arc.elementAt(2).x, 4.0 / 3, 1e-12);
    EXPECT_NEAR(arc.elementAt(2).y, 2.0 / 3, 1e-12);

    // Bounds of the curve, not of its control points (the arc peaks at 0.5, its control at 1).
    const QPainterPath fitted = fitPath(arc, {10, 20, 4, 3});
    expectBounds(fitted, {10, 20, 4, 3});
    EXPECT_EQ(fitted.fillRule(), Qt::OddEvenFill);
    EXPECT_TRUE(fitPath(parsed.at("flat"), {0, 0, 5, 5}).isEmpty());
}

TEST(BrowserGlyphOutlines, EveryResourceGlyphFillsItsRectangle) {
    const char* names[] = {"sidebar.left", "chevron.left", "chevron.right", "chevron.right.2",
                           "arrow.clockwise", "square.and.arrow.up", "plus", "square.on.square"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(browserGlyphContours().count(name));
        const Rect r{3, 4, 14.5, 18.5};
        const QPainterPath outline = browserGlyphOutline(name, r);
        expectBounds(outline, r, 1e-6);
        // Something is inked: some sample inside the rectangle is covered.
        int covered = 0;
        for (int i = 1; i < 20; ++i)
            for (int j = 1; j < 20; ++j) covered += outline.contains(QPointF(r.minX() + r.width() * i / 20, r.minY() + r.height() * j / 20));
        EXPECT_GT(covered, 10);
        EXPECT_LT(covered, 19 * 19);
    }
}

TEST(BrowserGlyphOutlines, BrokenContourDataIsRefusedWithTheReason) {
    const char* broken[] = {
        "{",                                // malformed
        "[]",                               // not an object
        R"({"a":[[]]})",                    // empty element
        R"({"a":[[5,1,2]]})",               // unknown type
        R"({"a":[[0,1]]})",                 // a move needs two numbers
        R"({"a":[[2,1,1,2]]})",             // a quadratic needs four
        R"({"a":[[3,1,1,2,2,3]]})",         // a cubic needs six
        R"({"a":[["move",1,2]]})",          // not numbers
        R"({"a":3})",                       // not a list
    };
    for (const char* json : broken) {
        SCOPED_TRACE(json);
        EXPECT_THROW(parseBrowserGlyphContours(json), Error);
    }
    // Extra numbers are ignored and types are cut to integers.
    const auto ok = parseBrowserGlyphContours(R"({"a":[[0.9,0,0,7],[1.2,1,1],[4]]})");
    EXPECT_EQ(ok.at("a").elementCount(), 3);
}
