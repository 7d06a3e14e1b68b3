#include "platform/graphics/GradientLayer.h"

#include "platform/graphics/ColorSpaces.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace pivora {

GradientLayer GradientLayer::linear(std::vector<Color> colors, std::vector<double> locations, Point start, Point end) {
    GradientLayer layer;
    layer.kind = Kind::linear;
    layer.colors = std::move(colors);
    layer.locations = std::move(locations);
    layer.startPoint = start;
    layer.endPoint = end;
    return layer;
}

GradientLayer GradientLayer::radial(std::vector<Color> colors, std::vector<double> locations, Point start, Point end) {
    GradientLayer layer = linear(std::move(colors), std::move(locations), start, end);
    layer.kind = Kind::radial;
    return layer;
}

namespace {

QPainter::CompositionMode compositionMode(const std::optional<LayerBlendMode>& mode) {
    if (!mode) return QPainter::CompositionMode_SourceOver;
    switch (*mode) {
    case LayerBlendMode::overlay: return QPainter::CompositionMode_Overlay;
    case LayerBlendMode::multiply: return QPainter::CompositionMode_Multiply;
    case LayerBlendMode::colorBurn: return QPainter::CompositionMode_ColorBurn;
    case LayerBlendMode::lighten: return QPainter::CompositionMode_Lighten;
    case LayerBlendMode::screen: return QPainter::CompositionMode_Screen;
    case LayerBlendMode::softLight: return QPainter::CompositionMode_SoftLight;
    }
    return QPainter::CompositionMode_SourceOver;
}

// Stops for Qt, which wants them inside 0...1: locations past 1 stretch the gradient's geometry by
// the largest location instead, so the colours land where the layer asked for them.
QGradientStops makeStops(const GradientLayer& layer, double& stretch) {
    const std::size_t n = layer.colors.size();
    std::vector<double> locations = layer.locations;
    if (locations.size() != n) {
        locations.resize(n);
        for (std::size_t i = 0; i < n; ++i) locations[i] = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
    }
    stretch = 1.0;
    for (double l : locations) stretch = std::max(stretch, l);
    QGradientStops stops;
    double previous = -1;
    for (std::size_t i = 0; i < n; ++i) {
        double at = std::clamp(locations[i] / stretch, 0.0, 1.0);
        // Repeated locations make a hard edge; Qt keeps only one stop per position, so the later
        // colour is nudged just past the earlier one.
        if (at <= previous) at = std::min(1.0, previous + 1e-6);
        previous = at;
        stops.append({at, toQColor(layer.colors[i])});
    }
    return stops;
}

void drawOne(QPainter& painter, const GradientLayer& layer, const QRectF& r) {
    painter.save();
    painter.setCompositionMode(compositionMode(layer.blendMode));
    if (layer.kind == GradientLayer::Kind::container) {
        if (layer.backgroundColor) painter.fillRect(r, toQColor(*layer.backgroundColor));
        painter.restore();
        for (const auto& sub : layer.sublayers) drawOne(painter, sub, r);
        return;
    }
    if (layer.backgroundColor) painter.fillRect(r, toQColor(*layer.backgroundColor));
    if (layer.colors.empty()) {
        painter.restore();
        return;
    }
    double stretch = 1;
    const QGradientStops stops = makeStops(layer, stretch);
    // Unit space has y upward; the drawing area has y downward.
    auto toArea = [&](Point p) { return QPointF(r.left() + p.x * r.width(), r.top() + (1 - p.y) * r.height()); };
    if (layer.kind == GradientLayer::Kind::linear) {
        const QPointF s = toArea(layer.startPoint);
        const QPointF e0 = toArea(layer.endPoint);
        const QPointF e = s + (e0 - s) * stretch;
        QLinearGradient gradient(s, e);
        gradient.setStops(stops);
        gradient.setSpread(QGradient::PadSpread);
        painter.fillRect(r, gradient);
    } else {
        // An elliptical gradient: a unit circle scaled by the two radii around the centre.
        const QPointF c = toArea(layer.startPoint);
        const double rx = std::abs(layer.endPoint.x - layer.startPoint.x) * r.width() * stretch;
        const double ry = std::abs(layer.endPoint.y - layer.startPoint.y) * r.height() * stretch;
        if (rx <= 0 || ry <= 0) {
            painter.fillRect(r, stops.last().second);
        } else {
            QRadialGradient gradient(QPointF(0, 0), 1.0);
            gradient.setStops(stops);
            gradient.setSpread(QGradient::PadSpread);
            QTransform transform;
            transform.translate(c.x(), c.y());
            transform.scale(rx, ry);
            QBrush brush(gradient);
            brush.setTransform(transform);
            painter.fillRect(r, brush);
        }
    }
    painter.restore();
}

}  // namespace

void drawGradientLayer(QPainter& painter, const GradientLayer& layer, const Rect& area) {
    drawOne(painter, layer, QRectF(area.minX(), area.minY(), area.width(), area.height()));
}

std::optional<QImage> bitmapSnapshot(const GradientLayer& layer) {
    if (!std::isfinite(layer.frame.width) || !std::isfinite(layer.frame.height)) return std::nullopt;
    const double w = std::trunc(layer.frame.width), h = std::trunc(layer.frame.height);
    if (w < 1 || h < 1 || w > 32767 || h > 32767) return std::nullopt;
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGradientLayer(painter, layer, Rect(0, 0, w, h));
    painter.end();
    return image;
}

}  // namespace pivora
