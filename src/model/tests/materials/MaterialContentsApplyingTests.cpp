#include "model/materials/MaterialContentsApplying.h"

#include "platform/foundation/Error.h"

#include <QImage>

#include <gtest/gtest.h>

namespace pivora {
namespace {

TEST(MaterialContentsApplying, RendersBecomePropertyContents) {
    MaterialProperty property;
    applyRenderable(property, Color::srgb(0.2, 0.4, 0.6));
    EXPECT_EQ(std::get<Color>(property.contents()), Color::srgb(0.2, 0.4, 0.6));

    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(255, 0, 0, 128));
    applyRenderable(property, makeImageRef(image));
    const auto data = std::get<std::shared_ptr<const ImageData>>(property.contents());
    ASSERT_TRUE(data && data->isValid());
    EXPECT_EQ(data->width, 3);
    EXPECT_EQ(data->height, 2);
    EXPECT_EQ(data->bytes[0], 255);  // straight alpha: the colour is not darkened
    EXPECT_EQ(data->bytes[3], 128);

    EXPECT_THROW(applyRenderable(property, VideoURL{"file:///clip.mov"}), Error);
    EXPECT_THROW(applyRenderable(property, std::string("/nonexistent/picture.png")), Error);
}

}  // namespace
}  // namespace pivora
