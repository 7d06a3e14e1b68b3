// Screen images larger than the GPU's largest texture side are scaled down, keeping their aspect.
#include <gtest/gtest.h>

#include <QImage>

#include "scene/devices/DeviceScreenSupport.h"

namespace pivora {
namespace {

TEST(ScreenImageFitting, LargeImagesShrinkToTheLargestTextureSide) {
    struct Case {
        int width, height, maxSide, expectedWidth, expectedHeight;
        bool same;
    };
    for (const Case& c : {Case{200, 100, 160, 160, 80, false}, Case{160, 10, 160, 160, 10, true},
                          Case{90, 90, 80, 80, 80, false}, Case{60, 300, 100, 20, 100, false}}) {
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        const auto source = makeImageRef(image);
        const auto fitted = fittedToMaxTextureSize(source, c.maxSide);
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted == source, c.same) << c.width << "x" << c.height;
        EXPECT_EQ(fitted->size(), QSize(c.expectedWidth, c.expectedHeight)) << c.width << "x" << c.height;
    }
    // An empty picture stays as it is.
    const auto empty = makeImageRef(QImage());
    EXPECT_EQ(fittedToMaxTextureSize(empty, 100), empty);
}

}  // namespace
}  // namespace pivora
