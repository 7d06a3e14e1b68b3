#include "state/OverlayDrawing.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

#include "platform/graphics/ColorSpaces.h"
#include "platform/graphics/ImageEffects.h"

namespace pivora {

namespace {

ImageRef paint(Size size, const Color* color, const QImage* image) {
    auto bitmap = drawBitmapImage(size, [&](QPainter& painter, const QRect& rect) {
        painter.fillRect(rect, Qt::transparent);
        if (color) {
            painter.fillRect(rect, toQColor(*color));
        } else if (image) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setOpacity(1);
            painter.drawImage(QRectF(rect), *image, QRectF(image->rect()));
        }
    });
    if (!bitmap) return nullptr;
    return makeImageRef(*bitmap);
}

}  // namespace

ImageRef renderColorImage(const Color& color, Size size) { return paint(size, &color, nullptr); }

ImageRef renderSceneRenderable(const SceneRenderable& value, Size size) {
    if (const auto* color = std::any_cast<Color>(&value)) return paint(size, color, nullptr);
    if (const auto* image = std::any_cast<ImageRef>(&value)) {
        if (!*image) return nullptr;
        return paint(size, nullptr, image->get());
    }
    return nullptr;
}

void drawImageAspectFill(QPainter& painter, const ImageRef& image, Size size, Rect sourceRect) {
    const QRectF target(0, 0, size.width, size.height);
    painter.fillRect(target, Qt::transparent);
    if (!image || sourceRect.size.width <= 0 || sourceRect.size.height <= 0) return;
    const double scale = std::max(size.width / sourceRect.size.width, size.height / sourceRect.size.height);
    const double width = sourceRect.size.width * scale;
    const double height = sourceRect.size.height * scale;
    const QRectF destination((size.width - width) / 2, (size.height - height) / 2, width, height);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1);
    painter.drawImage(destination, *image,
                      QRectF(sourceRect.origin.x, sourceRect.origin.y, sourceRect.size.width, sourceRect.size.height));
    painter.restore();
}

}  // namespace pivora
