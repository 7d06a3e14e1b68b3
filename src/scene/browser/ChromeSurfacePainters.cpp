#include "scene/browser/ChromeSurfacePainters.h"

#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageEffects.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

uchar channel(double value) { return uchar(std::clamp(std::round(value), 0.0, 255.0)); }

// A bitmap of whole pixels whose every pixel `shade` writes opaque.
template <typename Shade>
std::optional<QImage> paintOpaque(Size pixels, Shade shade) {
    auto image = drawBitmapImage(pixels, [](QPainter&, const QRect&) {});
    if (!image) return std::nullopt;
    for (int i = 0; i < image->height(); ++i) {
        uchar* row = image->scanLine(i);
        for (int j = 0; j < image->width(); ++j) {
            const auto [r, g, b] = shade(i, j);
            row[4 * j] = channel(r);
            row[4 * j + 1] = channel(g);
            row[4 * j + 2] = channel(b);
            row[4 * j + 3] = 255;
        }
    }
    return image;
}

struct Rgb {
    double r, g, b;
};

}  // namespace

const CapsuleEdgeProfile& capsuleEdgeProfile(bool dark) {
    static const CapsuleEdgeProfile light{{0.25, 207}, {0.75, 255}, {1.25, 253}, {1.75, 245},
                                          {2.25, 243}, {2.75, 243}, {3.25, 241}, {4.25, 240}};
    static const CapsuleEdgeProfile darkProfile{{0.25, 33}, {0.75, 110}, {1.25, 96}, {1.75, 75},
                                                {2.25, 70}, {3.25, 69},  {4.25, 67}};
    return dark ? darkProfile : light;
}

double capsuleEdgeProfile(const CapsuleEdgeProfile& profile, double e) {
    if (profile.empty()) return 0;
    for (std::size_t k = 1; k < profile.size(); ++k) {
        if (e < profile[k].first) {
            const auto [x0, y0] = profile[k - 1];
            const auto [x1, y1] = profile[k];
            return y0 + (y1 - y0) * std::max((e - x0) / (x1 - x0), 0.0);
        }
    }
    return profile.back().second;
}

std::optional<QImage> paintTrafficLightSurface(const TrafficLightColours& c) {
    auto image = paintOpaque(Size{112, 112}, [&](int i, int j) {
        const double y = (i + 0.5) * 0.125, x = (j + 0.5) * 0.125;
        Rgb row{};
        double* out[3] = {&row.r, &row.g, &row.b};
        for (int k = 0; k < 3; ++k) *out[k] = c.top[k] + (c.bottom[k] - c.top[k]) * y / 14;
        const double d = std::hypot(x - 7, y - 7);
        const double coverage = std::clamp((7 - d - 0.2) / 0.55, 0.0, 1.0);
        return Rgb{c.rim[0] + (row.r - c.rim[0]) * coverage, c.rim[1] + (row.g - c.rim[1]) * coverage,
                   c.rim[2] + (row.b - c.rim[2]) * coverage};
    });
    return image;
}

std::optional<QImage> paintCapsuleSurface(bool dark, double w, double h, double s) {
    if (!(w > 0) || !(h > 0) || !(s > 0)) return std::nullopt;
    const auto& profile = capsuleEdgeProfile(dark);
    const double r = h / 2;
    return paintOpaque(Size{std::ceil(w * s), std::ceil(h * s)}, [&](int i, int j) {
        const double y = (i + 0.5) / s, x = (j + 0.5) / s;
        const double base = (dark ? 69 : 241) - (y / h) * (dark ? 4 : 2);
        const double cx = std::min(w - r, std::max(r, x));
        const double d = std::hypot(x - cx, y - r);
        const double t = d > 0 ? std::abs(y - r) / d : 0;
        const double e = r - d;
        double g;
        if (e < 0.5) {
            g = dark ? 33 : 161 + 46 * t;
        } else if (e < 4.25) {
            const double p = capsuleEdgeProfile(profile, e);
            const double w4 = t * t * t * t;
            g = base + (p - base) * w4;
            if (!dark) g -= 4 * (1 - w4) * std::max(1.5 - e, 0.0);
        } else {
            g = base;
        }
        return Rgb{g, g + (dark ? 0 : 1), g + (dark ? 3 : 1)};
    });
}

}  // namespace pivora
