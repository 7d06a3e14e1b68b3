#include "render/overlay/GlassReveal.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

struct Vec2 {
    double x = 0, y = 0;
};
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
Vec2 operator/(Vec2 a, double s) { return {a.x / s, a.y / s}; }
double length(Vec2 v) { return std::hypot(v.x, v.y); }
double mix(double a, double b, double f) { return a + (b - a) * f; }
Vec2 mix(Vec2 a, Vec2 b, double f) { return {mix(a.x, b.x, f), mix(a.y, b.y, f)}; }
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
double sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
double gauss(double v) { return std::exp(-v * v); }

struct RGBA {
    double r = 0, g = 0, b = 0, a = 0;
};

// Bilinear sample of a premultiplied image at a position in pixel units with y up (pixel centres at
// half units); outside the image is clear.
class Sampler {
public:
    explicit Sampler(const QImage& image) : m_image(image), m_w(image.width()), m_h(image.height()) {}
    RGBA at(double x, double y) const {
        const double px = x - 0.5, py = y - 0.5;
        const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
        const double fx = px - x0, fy = py - y0;
        RGBA out;
        auto add = [&](int ix, int iy, double w) {
            if (w <= 0 || ix < 0 || iy < 0 || ix >= m_w || iy >= m_h) return;
            const QRgb p = reinterpret_cast<const QRgb*>(m_image.constScanLine(m_h - 1 - iy))[ix];
            out.r += qRed(p) / 255.0 * w;
            out.g += qGreen(p) / 255.0 * w;
            out.b += qBlue(p) / 255.0 * w;
            out.a += qAlpha(p) / 255.0 * w;
        };
        add(x0, y0, (1 - fx) * (1 - fy));
        add(x0 + 1, y0, fx * (1 - fy));
        add(x0, y0 + 1, (1 - fx) * fy);
        add(x0 + 1, y0 + 1, fx * fy);
        return out;
    }

private:
    const QImage& m_image;
    int m_w, m_h;
};

RGBA glassReveal(const Sampler& source, Vec2 d, const double bounds[4], double progress, double strength,
                 double roundness) {
    const Vec2 origin{bounds[0], bounds[1]}, size{bounds[2], bounds[3]};
    const Vec2 c = origin + size * 0.5;
    const double side = std::min(size.x, size.y);
    const Vec2 halfSize = size / side * 0.5;
    const Vec2 q = (d - c) / side;
    const double p = std::clamp(progress, 0.0, 1.0);
    const double arrival = smoothstep(0, 0.025, p);
    const double release = smoothstep(0.80, 0.985, p);
    const double optical = 1 - smoothstep(0.76, 0.92, p);
    const double growth = 0.14 + 0.86 * (1 - std::exp(-16 * p));
    const double expansion = 1.10 + 0.35 * smoothstep(0.16, 0.72, p);
    const double lensScale = growth * expansion;
    const double shape = smoothstep(0.11, 0.27, p);
    const double h = std::min(halfSize.x, halfSize.y);
    const Vec2 H = mix(Vec2{h, h}, halfSize, shape);
    const double radius = mix(std::min(H.x, H.y), std::min(H.x, H.y) * roundness, shape);
    const Vec2 lens = q / lensScale;
    const Vec2 corner = Vec2{std::abs(lens.x), std::abs(lens.y)} - H + Vec2{radius, radius};
    const double distance = length(Vec2{std::max(corner.x, 0.0), std::max(corner.y, 0.0)}) +
                            std::min(std::max(corner.x, corner.y), 0.0) - radius;
    const double power = mix(1, 7, shape);
    const Vec2 gradient{sign(lens.x) * std::pow(std::abs(lens.x / H.x), power) / H.x,
                        sign(lens.y) * std::pow(std::abs(lens.y / H.y), power) / H.y};
    const Vec2 normal = gradient / std::max(length(gradient), 0.00001);
    const double a = 1.25 / (side * lensScale);
    const double coverage = mix(1 - smoothstep(-a, a, distance), 1, smoothstep(0.86, 0.965, p));
    const double angle = std::atan2(lens.y, lens.x);
    const double opposing =
            mix(1, std::pow(std::max(0.0, std::sin(2 * angle - 0.20)), mix(6.0, 0.35, smoothstep(-0.13, 0, distance))),
                shape);
    const double edgeBand = smoothstep(-0.28, 0, distance);
    const double rimBand = gauss((distance + 0.006) / 0.015);
    const double foldStrength = mix(1 - smoothstep(0.69, 0.84, p), optical, smoothstep(-0.10, -0.02, distance));
    const double magnification = 1 + strength * (0.65 * (1 - release) + foldStrength * 1.7 * edgeBand * opposing);
    const Vec2 uv = q / magnification + Vec2{0.12, -0.06} * (strength * (1 - smoothstep(0.035, 0.18, p)));
    const double dispersion = strength * optical * (0.001 + 0.034 * edgeBand + 0.007 * rimBand);
    const Vec2 position = c + uv * side;
    const Vec2 step = normal * (dispersion * side);
    RGBA s[7];
    const double f[7] = {-1.2, -0.8, -0.4, 0, 0.4, 0.8, 1.2};
    for (int i = 0; i < 7; ++i) {
        const Vec2 at = position + step * f[i];
        s[i] = source.at(at.x, at.y);
    }
    auto blend = [](const RGBA& x, double wx, const RGBA& y, double wy, const RGBA& z, double wz) {
        return RGBA{x.r * wx + y.r * wy + z.r * wz, x.g * wx + y.g * wy + z.g * wz, x.b * wx + y.b * wy + z.b * wz,
                    x.a * wx + y.a * wy + z.a * wz};
    };
    const RGBA red = blend(s[0], 0.2, s[1], 0.5, s[2], 0.3);
    const RGBA green = blend(s[2], 0.25, s[3], 0.5, s[4], 0.25);
    const RGBA blue = blend(s[4], 0.3, s[5], 0.5, s[6], 0.2);
    const double alpha = std::max({red.a, green.a, blue.a});
    RGBA picture{std::clamp(red.r + alpha - red.a, 0.0, alpha), std::clamp(green.g + alpha - green.a, 0.0, alpha),
                 std::clamp(blue.b + alpha - blue.a, 0.0, alpha), alpha};
    picture = {picture.r * coverage, picture.g * coverage, picture.b * coverage, picture.a * coverage};
    const double rimFade = arrival * (1 - smoothstep(0.87, 1.0, p));
    const double sh = gauss((distance - 0.021) / 0.052) * 0.075 * rimFade;
    RGBA result{picture.r + 0.025 * sh * (1 - picture.a), picture.g + 0.025 * sh * (1 - picture.a),
                picture.b + 0.025 * sh * (1 - picture.a), picture.a + sh * (1 - picture.a)};
    const double dr = gauss((distance + 0.009) / 0.0045) * 0.12 * rimFade;
    result = {0.04 * dr + result.r * (1 - dr), 0.04 * dr + result.g * (1 - dr), 0.04 * dr + result.b * (1 - dr),
              dr + result.a * (1 - dr)};
    double light = 0.80 * gauss(distance / 0.0035) +
                   0.32 * shape * gauss((distance + 0.042 + 0.012 * std::sin(2 * angle + 0.5)) / 0.0025) +
                   0.15 * shape * gauss((distance + 0.014) / 0.025) + 0.48 * gauss((distance + 0.021) / 0.005) +
                   0.54 * gauss((distance - 0.014 - 0.006 * std::sin(2 * angle + 2 * p)) / 0.004);
    light = std::clamp(light * rimFade * (0.60 + 0.40 * std::abs(std::cos(angle + 0.6))), 0.0, 0.92);
    result = {light + result.r * (1 - light), light + result.g * (1 - light), light + result.b * (1 - light),
              light + result.a * (1 - light)};
    return {result.r * arrival, result.g * arrival, result.b * arrival, result.a * arrival};
}

}  // namespace

std::variant<ImageRevealRaster, ImageGlassRevealFailure> applyGlassReveal(const QImage& input,
                                                                          std::optional<QRect> contentRect,
                                                                          double progress, double distortion,
                                                                          double roundness) {
    const QRect E(0, 0, input.width(), input.height());
    const QRect C = contentRect.value_or(E);
    if (E.isEmpty() || C.isEmpty() || !E.contains(C)) return ImageGlassRevealFailure::invalidExtent;
    const QImage image = input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!std::isfinite(progress) || progress >= 1) return ImageRevealRaster{image, C, E};
    const double p = std::max(progress, 0.0);
    const double strength = !std::isfinite(distortion) ? 1 : distortion > 200 ? 2 : std::max(distortion, 0.0) / 100;
    const double round = !std::isfinite(roundness) ? 0.52 : roundness > 100 ? 1 : std::max(roundness, 0.0) / 100;
    QRect O = E;
    if (!contentRect) {
        const int grow = int(std::ceil(std::max(C.width(), C.height()) * 0.6)) + 2;
        O = E.united(C.adjusted(-grow, -grow, grow, grow));
    }
    QImage out(O.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return ImageGlassRevealFailure::kernelApplication;
    const Sampler sampler(image);
    // Kernel space has y up from the bottom of the source; QImage rows run down from the top.
    const double bounds[4] = {double(C.x()), double(E.height() - C.y() - C.height()), double(C.width()),
                              double(C.height())};
    for (int row = 0; row < O.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        const double yUp = double(E.height()) - double(O.y() + row) - 0.5;
        for (int col = 0; col < O.width(); ++col) {
            const RGBA v = glassReveal(sampler, Vec2{double(O.x() + col) + 0.5, yUp}, bounds, p, strength, round);
            const int a = std::clamp(int(std::lround(v.a * 255)), 0, 255);
            auto channel = [&](double c) { return std::clamp(int(std::lround(c * 255)), 0, a); };
            line[col] = qRgba(channel(v.r), channel(v.g), channel(v.b), a);
        }
    }
    return ImageRevealRaster{out, C, O};
}

namespace Text2DRenderer {

bool drawGlassReveal(QPainter& painter, const LayoutItem& item, QPainter::CompositionMode mode, double progress,
                     double blur, double extraPadding, double opacity) {
    const double g = std::ceil(std::max(item.rect.width(), item.rect.height()) * 0.6) + 2 + extraPadding;
    const auto raster = rasterize(&painter, item, g);
    if (!raster || raster->image.isNull()) return false;
    const double sx = raster->image.width() / raster->size.width();
    const double sy = raster->image.height() / raster->size.height();
    const QRect content(int(std::lround(raster->padding * sx)), int(std::lround(raster->padding * sy)),
                        int(std::lround(item.rect.width() * sx)), int(std::lround(item.rect.height() * sy)));
    QImage source = raster->image;
    source.setDevicePixelRatio(1);
    const auto applied = applyGlassReveal(source, content, progress, item.unit.imageGlassRevealDistortion,
                                          item.unit.imageGlassRevealRoundness);
    const auto* reveal = std::get_if<ImageRevealRaster>(&applied);
    if (!reveal) return false;
    QImage result = reveal->image;
    if (blur >= 0.5) {
        const double p2 = rasterPadding(item, extraPadding);
        const double W2 = std::ceil(item.rect.width() + 2 * p2), H2 = std::ceil(item.rect.height() + 2 * p2);
        const double s2 = rasterScale(&painter, item, QSizeF(W2, H2));
        result = gaussianBlurred(result, blur * sx / (std::ceil(s2 * W2) / W2));
        if (result.isNull()) return false;
    }
    result.setDevicePixelRatio(raster->image.devicePixelRatio());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(mode);
    painter.setOpacity(opacity);
    painter.drawImage(rasterDrawRect(item, raster->padding), result);
    painter.restore();
    return true;
}

}  // namespace Text2DRenderer

}  // namespace pivora
