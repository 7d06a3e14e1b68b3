#include "ui/editors/DownsampledScreenImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {
constexpr double kLongestSide = 800;
}

DownsampledScreenImage::DownsampledScreenImage(double cornerRadius, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius) {
    setObjectName("downsampledScreenImage");
}

ImageRef DownsampledScreenImage::downsample(const ImageRef& image) {
    if (!image || image->isNull()) return image;
    // The first test is in points, the scale in pixels: a 2x picture of 700 × 500 points stays.
    const double ratio = image->devicePixelRatio() > 0 ? image->devicePixelRatio() : 1.0;
    if (std::max(image->width(), image->height()) / ratio <= kLongestSide) return image;
    const double pixels = std::max(image->width(), image->height());
    const double scale = kLongestSide / pixels;
    if (scale >= 1) return image;
    const int width = std::max(1, int(image->width() * scale));
    const int height = std::max(1, int(image->height() * scale));
    QImage reduced = image->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (reduced.isNull()) return image;
    reduced.setDevicePixelRatio(1);
    return makeImageRef(reduced);
}

void DownsampledScreenImage::setImage(const ImageRef& image) {
    if (image == m_image) return;
    m_image = image;
    m_thumbnail = nullptr;
    const int generation = ++m_generation;
    update();
    QPointer<DownsampledScreenImage> self = this;
    // One turn later; a newer image (a newer generation) makes this result stale.
    QTimer::singleShot(0, this, [self, generation, image] {
        if (!self || self->m_generation != generation) return;
        self->m_thumbnail = downsample(image);
        self->update();
    });
}

void DownsampledScreenImage::paintEvent(QPaintEvent*) {
    if (!m_thumbnail || m_thumbnail->isNull()) return;
    QSizeF fitted(m_thumbnail->width(), m_thumbnail->height());
    fitted.scale(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(target, m_cornerRadius, m_cornerRadius);
    painter.setClipPath(clip);
    painter.drawImage(target, *m_thumbnail);
}

}  // namespace pivora
