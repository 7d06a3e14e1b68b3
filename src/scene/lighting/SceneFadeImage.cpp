#include "scene/lighting/SceneFadeImage.h"

#include "platform/graphics/ImageEffects.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace pivora {

std::vector<float> sceneFadeMask(const SceneFadeSettings& s, int width, int height) {
    if (!s.isEnabled || width <= 0 || height <= 0) return {};
    const double W = width, H = height, m = std::min(W, H);
    // Worked out with y up from the bottom edge, as the settings' focus is given from the top.
    const double cx = s.focusX * W, cy = (1 - s.focusY) * H;
    const double theta = s.direction * M_PI / 180;
    const double ux = std::cos(theta), uy = -std::sin(theta);
    const double p0x = cx + ux * s.start * m, p0y = cy + uy * s.start * m;
    const double end = std::max(s.length, 0.001) + s.start;
    const double p1x = cx + ux * end * m, p1y = cy + uy * end * m;
    const double dx = p1x - p0x, dy = p1y - p0y, span = dx * dx + dy * dy;
    const double sx = std::max(s.width, 0.001) * W * 0.5, sy = std::max(s.height, 0.001) * H * 0.5;
    const double inner = std::max(0.0, 1 - s.softness);

    std::vector<float> mask(std::size_t(width) * std::size_t(height));
    for (int row = 0; row < height; ++row) {
        const double py = H - (row + 0.5);
        for (int col = 0; col < width; ++col) {
            const double px = col + 0.5;
            // The ramp: white before p0, black past p1, a smooth S between.
            const double t = std::clamp(((px - p0x) * dx + (py - p0y) * dy) / span, 0.0, 1.0);
            const double ramp = 1 - t * t * (3 - 2 * t);
            // The area: white inside the kept core, black outside the ellipse, linear between.
            const double ex = (px - cx) / sx, ey = (py - cy) / sy;
            const double r = std::sqrt(ex * ex + ey * ey);
            double area;
            if (r <= inner) area = 1;
            else if (r >= 1) area = 0;
            else area = 1 - (r - inner) / (1 - inner);
            mask[std::size_t(row) * std::size_t(width) + std::size_t(col)] = float(ramp * area);
        }
    }
    return mask;
}

double sceneFadeBlurRadius(const SceneFadeSettings& s, int width, int height) {
    return s.blur > 0 ? std::min(width, height) * s.blur : 0;
}

QImage applySceneFade(const QImage& frame, const SceneFadeSettings& settings, const QImage* background) {
    if (!settings.isEnabled || frame.isNull()) return frame;
    const int w = frame.width(), h = frame.height();
    const auto mask = sceneFadeMask(settings, w, h);
    if (mask.empty()) return frame;
    const QImage source = frame.convertToFormat(QImage::Format_RGBA8888_Premultiplied);

    // The blur grows with 1 − mask up to its full radius: a few blurred copies, blended per pixel.
    const double radius = sceneFadeBlurRadius(settings, w, h);
    std::array<QImage, 4> levels{source, source, source, source};
    std::array<double, 4> levelRadius{0, radius / 3, radius * 2 / 3, radius};
    if (radius > 0)
        for (std::size_t i = 1; i < levels.size(); ++i)
            levels[i] = gaussianBlur(source, levelRadius[i]).convertToFormat(QImage::Format_RGBA8888_Premultiplied);

    QImage faded(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        std::array<const uchar*, 4> rows{};
        for (std::size_t i = 0; i < levels.size(); ++i) rows[i] = levels[i].constScanLine(y);
        uchar* out = faded.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const float keep = mask[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            const float level = radius > 0 ? (1 - keep) * 3 : 0;
            const int lo = std::min(int(level), 2);
            const float f = radius > 0 ? level - float(lo) : 0;
            for (int c = 0; c < 4; ++c) {
                const float a = rows[std::size_t(lo)][x * 4 + c], b = rows[std::size_t(lo + 1)][x * 4 + c];
                out[x * 4 + c] = uchar(std::lround(std::clamp((a + (b - a) * f) * keep, 0.0f, 255.0f)));
            }
        }
    }
    if (!background || background->isNull()) return faded;
    QImage result(w, h, QImage::Format_RGBA8888_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, w, h), *background);
    painter.drawImage(0, 0, faded);
    painter.end();
    return result;
}

}  // namespace pivora
