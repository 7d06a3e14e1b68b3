#include "platform/graphics/ColorSpaces.h"
#include "platform/graphics/GradientLayer.h"
#include "platform/graphics/ImageEffects.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace pivora {
namespace {

QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST(GradientLayer, LinearGradientRunsFromStartToEndWithYUpward) {
    // Unit space has y upward: a start at the top (0.5, 1) puts the first colour on the first row.
    GradientLayer layer = GradientLayer::linear({Color::srgb(1, 0, 0), Color::srgb(0, 0, 1)}, {}, {0.5, 1}, {0.5, 0});
    layer.frame = {10.7, 100.2};
    auto image = bitmapSnapshot(layer);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(10, 100));
    EXPECT_GT(at(*image, 5, 0).red(), 245);
    EXPECT_GT(at(*image, 5, 99).blue(), 245);
    EXPECT_NEAR(at(*image, 5, 50).red(), 127, 6);
}

TEST(GradientLayer, LocationsPastOneStretchTheGradient) {
    // Stops at 0 and 2: the far colour is only reached at twice the layer's length.
    GradientLayer layer = GradientLayer::linear({Color::srgb(0, 0, 0), Color::srgb(1, 1, 1)}, {0, 2}, {0, 1}, {0, 0});
    layer.frame = {4, 100};
    auto image = bitmapSnapshot(layer);
    EXPECT_NEAR(at(*image, 2, 99).red(), 127, 6);
}

TEST(GradientLayer, RadialGradientIsCentredOnTheStartPoint) {
    GradientLayer layer = GradientLayer::radial({Color::srgb(1, 1, 1), Color::srgb(0, 0, 0)}, {0, 1}, {0.5, 0.5}, {1, 1});
    layer.frame = {100, 50};
    auto image = bitmapSnapshot(layer);
    EXPECT_GT(at(*image, 50, 25).red(), 245);
    EXPECT_LT(at(*image, 99, 25).red(), 10);   // x radius is half the width
    EXPECT_LT(at(*image, 50, 0).red(), 10);    // y radius is half the height
}

TEST(GradientLayer, ContainersBlendTheirSublayers) {
    GradientLayer base;
    base.kind = GradientLayer::Kind::container;
    base.backgroundColor = Color::srgb(0.5, 0.5, 0.5);
    GradientLayer top = GradientLayer::linear({Color::srgb(0.5, 0.5, 0.5), Color::srgb(0.5, 0.5, 0.5)}, {0, 1}, {0, 0}, {0, 1});
    top.blendMode = LayerBlendMode::multiply;
    base.sublayers.push_back(top);
    base.frame = {4, 4};
    auto image = bitmapSnapshot(base);
    EXPECT_NEAR(at(*image, 1, 1).red(), 64, 3);
    top.blendMode = LayerBlendMode::screen;
    base.sublayers = {top};
    EXPECT_NEAR(at(*bitmapSnapshot(base), 1, 1).red(), 191, 3);
}

TEST(GradientLayer, EmptyOrNonFiniteFramesGiveNothing) {
    GradientLayer layer;
    layer.frame = {0.5, 10};
    EXPECT_FALSE(bitmapSnapshot(layer));
    layer.frame = {std::numeric_limits<double>::infinity(), 10};
    EXPECT_FALSE(bitmapSnapshot(layer));
}

TEST(ImageEffects, SaturationAndBlur) {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    const QImage grey = saturated(image, 0);
    EXPECT_EQ(at(grey, 3, 3).red(), at(grey, 3, 3).green());
    EXPECT_EQ(saturated(image, 1.0).cacheKey(), image.cacheKey());

    QImage dot(21, 21, QImage::Format_ARGB32);
    dot.fill(Qt::black);
    dot.setPixel(10, 10, qRgb(255, 255, 255));
    const QImage blurred = gaussianBlur(dot, 2);
    EXPECT_LT(at(blurred, 10, 10).red(), 255);
    EXPECT_GT(at(blurred, 12, 10).red(), 0);
    // Outside the picture counts as transparent: corners lose alpha.
    EXPECT_LT(at(gaussianBlur(dot, 3), 0, 0).alpha(), 255);
}

TEST(ImageEffects, ScaledPictureShowsBlackBarsInFitAndBordersWhenZoomedOut) {
    QImage wide(400, 100, QImage::Format_ARGB32);
    wide.fill(Qt::white);
    auto fit = renderScaledImage(wide, {100, 100}, PivoraContentMode::fit, 0, 1, 1);
    ASSERT_EQ(fit->size(), QSize(100, 100));
    EXPECT_EQ(at(*fit, 50, 10).red(), 0);
    EXPECT_EQ(at(*fit, 50, 50).red(), 255);
    auto fill = renderScaledImage(wide, {100, 100}, PivoraContentMode::fill, 0, 1, 1);
    EXPECT_EQ(at(*fill, 50, 2).red(), 255);
    auto zoomed = renderScaledImage(wide, {100, 100}, PivoraContentMode::stretch, 0, 1, 0.5);
    EXPECT_EQ(at(*zoomed, 20, 50).red(), 0);
    EXPECT_EQ(at(*zoomed, 30, 50).red(), 255);
}

TEST(ImageEffects, NoiseBitmapsStripsAndCheckerboards) {
    QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    EXPECT_EQ(addingNoise(image, false).cacheKey(), image.cacheKey());
    const QImage noisy = addingNoise(image, true);
    EXPECT_EQ(noisy.size(), image.size());
    EXPECT_NE(noisy.pixel(3, 3), noisy.pixel(20, 17));

    auto strip = fromGradientColors({Color::srgb(0, 0, 0), Color::srgb(1, 1, 1)}, 4, 50);
    EXPECT_LT(at(*strip, 1, 49).red(), 8);
    EXPECT_GT(at(*strip, 1, 0).red(), 247);

    EXPECT_EQ(drawBitmapImage({10.2, 0.3}, [](QPainter&, const QRect&) {})->size(), QSize(11, 1));

    auto a = checkerboardImage(std::nullopt, std::nullopt, {100, 100}, 8, 0.12);
    auto b = checkerboardImage(std::nullopt, std::nullopt, {100.4, 99.6}, 8, 0.12);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->cacheKey(), b->cacheKey());
    EXPECT_NEAR(at(*a, 1, 1).alphaF(), 0.12, 0.01);
    EXPECT_FALSE(checkerboardImage(std::nullopt, std::nullopt, {0, 0}, 8, 0.12));
}

TEST(ColorSpaces, ColoursWithoutProfileAreTakenAsSRGB) {
    const QColor c = toQColor(Color::srgb(1, 0.5, 0, 0.25));
    EXPECT_NEAR(c.redF(), 1, 1e-3);
    EXPECT_NEAR(c.greenF(), 0.5, 1e-3);
    EXPECT_NEAR(c.alphaF(), 0.25, 1e-3);
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    EXPECT_EQ(imageConvertedToSRGB(image, "not a profile").pixel(0, 0), image.pixel(0, 0));
}

}  // namespace
}  // namespace pivora
