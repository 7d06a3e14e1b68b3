#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/graphics/ImageEffects.h"
#include "state/OverlayDrawing.h"

namespace pivora::test {

TEST(OverlayDrawing, ColourAndImageFillTheBitmapAndOtherValuesAreRefused) {
    auto red = renderColorImage(Color::srgb(1, 0, 0), Size{3, 2});
    ASSERT_TRUE(red);
    EXPECT_EQ(red->size(), QSize(3, 2));
    EXPECT_EQ(red->pixelColor(2, 1), QColor(255, 0, 0));

    QImage source(2, 1, QImage::Format_ARGB32);
    source.setPixelColor(0, 0, QColor(0, 0, 255));
    source.setPixelColor(1, 0, QColor(0, 255, 0));
    auto stretched = renderSceneRenderable(SceneRenderable(makeImageRef(source)), Size{4, 4});
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->pixelColor(0, 3).blue(), 255);
    EXPECT_EQ(stretched->pixelColor(3, 0).green(), 255);

    EXPECT_FALSE(renderSceneRenderable(SceneRenderable(std::string("not a picture")), Size{4, 4}));
    EXPECT_FALSE(renderSceneRenderable(SceneRenderable(ImageRef()), Size{4, 4}));
}

TEST(OverlayDrawing, AspectFillCoversTheTargetAndCropsBothOverflowingSidesEqually) {
    // 200 x 100 in four vertical bands: green, red, blue, green. Covering a 100 x 100 target the
    // picture is drawn 200 x 100 at x = -50, so only the red and blue bands remain.
    QImage source(200, 100, QImage::Format_ARGB32);
    for (int x = 0; x < 200; ++x) {
        const QColor band = x < 50 ? Qt::green : x < 100 ? Qt::red : x < 150 ? Qt::blue : Qt::green;
        for (int y = 0; y < 100; ++y) source.setPixelColor(x, y, band);
    }
    auto image = makeImageRef(source);
    auto result = drawBitmapImage(Size{100, 100}, [&](QPainter& painter, const QRect&) {
        drawImageAspectFill(painter, image, Size{100, 100}, Rect(0, 0, 200, 100));
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pixelColor(0, 50), QColor(Qt::red));
    EXPECT_EQ(result->pixelColor(49, 0), QColor(Qt::red));
    EXPECT_EQ(result->pixelColor(50, 99), QColor(Qt::blue));
    EXPECT_EQ(result->pixelColor(99, 50), QColor(Qt::blue));
}

}  // namespace pivora::test
