// Painted chrome surfaces (traffic lights, capsules) and the address field's text texture.
#include "scene/browser/BrowserAddressTexture.h"
#include "scene/browser/BrowserToolbarLayout.h"
#include "scene/browser/ChromeSurfacePainters.h"

#include "../devices/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using namespace pivora;

namespace {

struct Pixel {
    int r, g, b, a;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

Pixel at(const QImage& image, int x, int y) {
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// Columns of the image (in points) where any pixel is not transparent: (first, last), or (-1, -1).
std::pair<double, double> inkedColumns(const QImage& image, double scale) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (at(image, x, y).a != 0) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first < 0 ? -1 : first / scale, last < 0 ? -1 : (last + 1) / scale};
}

}  // namespace

TEST(ChromeSurfacePainters, TrafficLightIsAGradientDiscInsideItsRim) {
    const TrafficLightColours close{{252, 106, 96}, {242, 141, 134}, {195, 0, 0}};
    const auto image = paintTrafficLightSurface(close);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 112);
    ASSERT_EQ(image->height(), 112);
    auto row = [&](int k) { return int(std::lround(close.top[k] + (close.bottom[k] - close.top[k]) * 7.0625 / 14)); };
    EXPECT_EQ(at(*image, 56, 56), (Pixel{row(0), row(1), row(2), 255}));
    EXPECT_EQ(at(*image, 0, 0), (Pixel{195, 0, 0, 255}));
    // Top and bottom of the disc take the gradient's ends.
    EXPECT_EQ(at(*image, 56, 8).r, int(std::lround(252 + (242 - 252) * 1.0625 / 14)));
    EXPECT_GT(at(*image, 56, 104).g, at(*image, 56, 8).g);
}

TEST(ChromeSurfacePainters, CapsuleShadesItsEdgesByAppearance) {
    // 64 × 37 points at 4 pixels per point.
    const auto light = paintCapsuleSurface(false, 64, 37, 4);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->width(), 256);
    EXPECT_EQ(light->height(), 148);
    // The outline just inside the top edge above the spine (t = 1): 161 + 46 light, 33 dark.
    EXPECT_EQ(at(*light, 128, 0), (Pixel{207, 208, 208, 255}));
    // The middle is the base shade, a little darker towards the bottom, faintly cool.
    EXPECT_EQ(at(*light, 128, 40), (Pixel{int(std::lround(241 - (40.5 / 4 / 37) * 2)), 241, 241, 255}));

    // At one pixel per point row 18 runs along the spine (t = 0): the highlight profile does not
    // apply, only the light appearance's darkening within 1.5 points of the round end's edge.
    const auto spine = paintCapsuleSurface(false, 64, 37, 1);
    ASSERT_TRUE(spine);
    EXPECT_EQ(at(*spine, 2, 18), (Pixel{240, 241, 241, 255}));  // e = 2.5: the base, 241 − 1
    EXPECT_EQ(at(*spine, 0, 18), (Pixel{236, 237, 237, 255}));  // e = 0.5: base − 4 × 1.0

    // Dark, at e = 1.0 and t = 1 (half a pixel per point puts row 0 one point below the top
    // edge): p = 110 + (96 − 110) × 0.5 = 103.
    const auto dark = paintCapsuleSurface(true, 64, 37, 0.5);
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->width(), 32);
    EXPECT_EQ(dark->height(), 19);
    EXPECT_EQ(at(*dark, 16, 0), (Pixel{103, 103, 106, 255}));
    const auto darkFine = paintCapsuleSurface(true, 64, 37, 4);
    ASSERT_TRUE(darkFine);
    EXPECT_EQ(at(*darkFine, 128, 0), (Pixel{33, 33, 36, 255}));
    EXPECT_FALSE(paintCapsuleSurface(false, 0, 37, 4));
}

TEST(ChromeSurfacePainters, EdgeProfileLookupClampsAtBothEnds) {
    const auto& light = capsuleEdgeProfile(false);
    EXPECT_DOUBLE_EQ(capsuleEdgeProfile(light, 0), 207);
    EXPECT_DOUBLE_EQ(capsuleEdgeProfile(light, 0.5), 231);
    EXPECT_DOUBLE_EQ(capsuleEdgeProfile(light, 3.75), 240.5);
    EXPECT_DOUBLE_EQ(capsuleEdgeProfile(light, 10), 240);
}

TEST(BrowserAddressTexture, SchemesAreDroppedOnlyWhenLowerCaseAtTheStart) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.org/a", "example.org/a"}, {"http://example.org", "example.org"},
        {"HTTPS://example.org", "HTTPS://example.org"}, {"ftp://example.org", "ftp://example.org"},
        {"see https://example.org", "see https://example.org"}, {"example.org", "example.org"}};
    for (const auto& [address, shown] : cases) EXPECT_EQ(browserDisplayedAddress(address), shown) << address;
    EXPECT_FALSE(browserHasAddress("   \n\t"));
    EXPECT_TRUE(browserHasAddress(" a "));
}

TEST(BrowserAddressTexture, SizeFollowsThePageWidthAndTextStaysInTheField) {
    screentest::ensureApplication();
    struct Case {
        double width;
        int pixelWidth, pixelHeight;
    };
    for (const auto& c : {Case{2048, 8192, 208}, Case{100, 800, 416}, Case{1440, 8192, 296}}) {
        const auto image = browserAddressTexture("example.org", false, c.width);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.pixelWidth) << c.width;
        EXPECT_EQ(image->height(), c.pixelHeight) << c.width;
    }

    // No address field at 140 points: nothing is drawn.
    const auto narrow = browserAddressTexture("example.org", false, 140);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(inkedColumns(*narrow, 8).first, -1);

    // A long address at 300 points is cut to 127.5 points around the field's centre.
    const double scale = 8;
    const auto cut = browserAddressTexture("https://www.example.org/a/very/long/path/that/goes/on/and/on", false, 300);
    ASSERT_TRUE(cut);
    const auto [first, last] = inkedColumns(*cut, scale);
    const Rect field = browserAddressRect(300);
    EXPECT_GT(first, field.midX() + 0.5 - 127.5 / 2 - 1);
    EXPECT_LT(last, field.midX() + 0.5 + 127.5 / 2 + 1);
    EXPECT_GT(last - first, 100);

    // Spaces only: the placeholder is drawn, in its own rectangle.
    const auto placeholder = browserAddressTexture("   ", false, 1440);
    ASSERT_TRUE(placeholder);
    const double s1440 = 8192.0 / 1440;
    const auto [pFirst, pLast] = inkedColumns(*placeholder, s1440);
    const Rect text = browserPlaceholderRect(1440);
    EXPECT_NEAR(pFirst, text.minX(), 2);
    EXPECT_NEAR(pLast, text.maxX(), 2);
}

TEST(BrowserAddressTexture, TextColourFollowsTheAppearance) {
    screentest::ensureApplication();
    const auto light = browserAddressTexture("example.org", false, 600);
    const auto dark = browserAddressTexture("example.org", true, 600);
    ASSERT_TRUE(light && dark);
    // The most opaque pixel of each carries the text colour (premultiplied by a full alpha).
    auto strongest = [](const QImage& image) {
        Pixel best{0, 0, 0, 0};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (at(image, x, y).a > best.a) best = at(image, x, y);
        return best;
    };
    const Pixel l = strongest(*light), d = strongest(*dark);
    EXPECT_EQ(l.a, 255);
    EXPECT_EQ(l.r, 121);
    EXPECT_EQ(d.r, int(std::lround(0.72 * 255)));
}
