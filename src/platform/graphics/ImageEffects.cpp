#include "platform/graphics/ImageEffects.h"

#include "platform/graphics/ColorSpaces.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <tuple>

namespace pivora {

std::optional<QImage> drawBitmapImage(Size size, const std::function<void(QPainter&, const QRect&)>& draw) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return std::nullopt;
    const double w = std::max(1.0, std::ceil(size.width)), h = std::max(1.0, std::ceil(size.height));
    if (w > 32767 || h > 32767) return std::nullopt;
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRect rect(0, 0, image.width(), image.height());
    draw(painter, rect);
    painter.end();
    return image;
}

void drawImageIntoPixelBuffer(const QImage& image, QImage& buffer) {
    if (buffer.isNull()) return;
    buffer.fill(Qt::transparent);
    QPainter painter(&buffer);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, buffer.width(), buffer.height()), image);
}

QImage gaussianBlur(const QImage& source, double radius) {
    if (source.isNull() || !(radius > 0)) return source;
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w = image.width(), h = image.height();
    const int half = std::max(1, static_cast<int>(std::ceil(radius * 3)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * half + 1));
    float sum = 0;
    for (int i = -half; i <= half; ++i) {
        const float v = static_cast<float>(std::exp(-(i * i) / (2 * radius * radius)));
        kernel[static_cast<std::size_t>(i + half)] = v;
        sum += v;
    }
    for (float& v : kernel) v /= sum;

    std::vector<float> buffer(static_cast<std::size_t>(w) * h * 4), temp(buffer.size());
    for (int y = 0; y < h; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < w * 4; ++x) buffer[static_cast<std::size_t>(y) * w * 4 + x] = line[x];
    }
    auto pass = [&](const std::vector<float>& in, std::vector<float>& out, bool horizontal) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float acc[4] = {0, 0, 0, 0};
                for (int k = -half; k <= half; ++k) {
                    const int sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
                    if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;  // transparent outside
                    const float weight = kernel[static_cast<std::size_t>(k + half)];
                    const float* p = &in[(static_cast<std::size_t>(sy) * w + sx) * 4];
                    for (int c = 0; c < 4; ++c) acc[c] += p[c] * weight;
                }
                float* o = &out[(static_cast<std::size_t>(y) * w + x) * 4];
                for (int c = 0; c < 4; ++c) o[c] = acc[c];
            }
        }
    };
    pass(buffer, temp, true);
    pass(temp, buffer, false);
    QImage out(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < w * 4; ++x)
            line[x] = static_cast<uchar>(std::clamp(std::lround(buffer[static_cast<std::size_t>(y) * w * 4 + x]), 0L, 255L));
    }
    return out;
}

QImage saturated(const QImage& source, double saturation) {
    if (source.isNull() || saturation == 1.0) return source;
    QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const double s = saturation;
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            // Rec. 709 luma, on premultiplied values so that alpha is kept as it is.
            const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uchar>(std::clamp(std::lround(luma + (p[c] - luma) * s), 0L, static_cast<long>(p[3])));
        }
    }
    return image;
}

QImage addingNoise(const QImage& image, bool noise) {
    if (!noise || image.isNull()) return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage pattern(out.size(), QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> channel(0, 255);
    for (int y = 0; y < pattern.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pattern.scanLine(y));
        for (int x = 0; x < pattern.width(); ++x) line[x] = qRgba(channel(random), channel(random), channel(random), 255);
    }
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.drawImage(0, 0, pattern);
    painter.end();
    return out;
}

std::optional<QImage> fromGradientColors(const std::vector<Color>& colors, double width, double height) {
    if (colors.empty()) return std::nullopt;
    return drawBitmapImage({width, height}, [&](QPainter& painter, const QRect& rect) {
        QLinearGradient gradient(QPointF(0, rect.height()), QPointF(0, 0));
        for (std::size_t i = 0; i < colors.size(); ++i)
            gradient.setColorAt(colors.size() > 1 ? static_cast<double>(i) / (colors.size() - 1) : 0.0,
                                toQColor(colors[i]));
        painter.fillRect(rect, gradient);
    });
}

std::optional<QImage> renderScaledImage(const QImage& image, Size size, PivoraContentMode mode, double blur,
                                        double saturation, double scale) {
    if (image.isNull()) return std::nullopt;
    return drawBitmapImage(size, [&](QPainter& painter, const QRect& rect) {
        painter.fillRect(rect, Qt::black);
        const Rect area(0, 0, size.width, size.height);
        Rect target = contentModeRect(mode, Size{static_cast<double>(image.width()), static_cast<double>(image.height())}, area);
        // Zoom about the area's centre changes only the drawing.
        const double cx = area.midX(), cy = area.midY();
        target = Rect(cx + (target.minX() - cx) * scale, cy + (target.minY() - cy) * scale, target.width() * scale,
                      target.height() * scale);
        if (target.width() <= 0 || target.height() <= 0) return;
        // Effects run on the picture at the size it is drawn, so the blur radius is in area units.
        const int dw = std::max(1, static_cast<int>(std::lround(target.width())));
        const int dh = std::max(1, static_cast<int>(std::lround(target.height())));
        QImage drawn = image.scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        drawn = saturated(gaussianBlur(drawn, blur * std::abs(scale)), saturation);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(rect);
        painter.drawImage(QRectF(target.minX(), target.minY(), target.width(), target.height()), drawn);
    });
}

std::optional<QImage> checkerboardImage(const std::optional<Color>& color0, const std::optional<Color>& color1,
                                        Size size, float squareWidth, double opacity) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return std::nullopt;
    const long width = std::lround(size.width), height = std::lround(size.height);
    if (width < 1 || height < 1 || width > 32767 || height > 32767 || !(squareWidth > 0)) return std::nullopt;
    auto text = [](const std::optional<Color>& c) -> std::string {
        if (!c) return "-";
        std::ostringstream s;
        s << c->red << "," << c->green << "," << c->blue << "," << c->alpha;
        return s.str();
    };
    using Key = std::tuple<long, long, float, double, std::string, std::string>;
    static std::mutex lock;
    static std::map<Key, QImage> cache;
    const Key key{width, height, squareWidth, opacity, text(color0), text(color1)};
    std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const QColor first = color0 ? toQColor(*color0) : QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
    const QColor second = color1 ? toQColor(*color1) : QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
    QImage board(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    board.fill(Qt::transparent);
    QPainter painter(&board);
    for (int y = 0; y * squareWidth < height; ++y)
        for (int x = 0; x * squareWidth < width; ++x)
            painter.fillRect(QRectF(x * squareWidth, y * squareWidth, squareWidth, squareWidth),
                             (x + y) % 2 == 0 ? first : second);
    painter.end();
    cache.emplace(key, board);
    return board;
}

}  // namespace pivora
