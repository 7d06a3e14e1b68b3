#include "scene/desktop/DesktopArtwork.h"

#include "platform/scenegraph/ImageData.h"
#include "scene/desktop/DockRenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace pivora {

namespace {

// ---- wallpapers -------------------------------------------------------------------------------

// Each wallpaper is a soft vertical wash between two colours with glowing blobs and one broad band
// of light swept across it. Designed on a 1600 × 1000 canvas.
struct Blob {
    double x, y, radius;
    QColor color;
};
struct WallpaperDesign {
    QColor top, bottom;
    std::array<Blob, 3> blobs;
    QColor band;
    double bandAngle;
};

WallpaperDesign design(DesktopWallpaper w) {
    switch (w) {
    case DesktopWallpaper::goldenMist:
        return {{240, 214, 160}, {214, 150, 96}, {{{300, 250, 620, {255, 240, 200, 200}}, {1300, 800, 700, {230, 160, 110, 170}},
                                                   {900, 450, 420, {255, 224, 170, 120}}}}, {255, 250, 230, 90}, -18};
    case DesktopWallpaper::midnightGold:
        return {{18, 20, 40}, {44, 30, 24}, {{{1250, 300, 560, {214, 160, 70, 150}}, {350, 850, 620, {60, 50, 110, 170}},
                                              {800, 500, 380, {240, 190, 90, 80}}}}, {255, 214, 120, 50}, 22};
    case DesktopWallpaper::cobaltSilk:
        return {{30, 70, 170}, {12, 30, 90}, {{{400, 300, 640, {80, 140, 255, 170}}, {1200, 750, 600, {20, 50, 160, 180}},
                                               {1000, 200, 400, {150, 200, 255, 110}}}}, {190, 220, 255, 70}, -28};
    case DesktopWallpaper::violetDusk:
        return {{120, 70, 170}, {230, 120, 140}, {{{350, 750, 600, {255, 150, 170, 160}}, {1250, 250, 600, {100, 50, 170, 170}},
                                                   {800, 520, 420, {240, 170, 230, 110}}}}, {255, 220, 240, 70}, 16};
    case DesktopWallpaper::sageGlass:
        return {{170, 200, 170}, {90, 130, 110}, {{{300, 300, 600, {210, 235, 200, 170}}, {1250, 800, 650, {70, 110, 90, 170}},
                                                   {900, 400, 400, {190, 225, 205, 110}}}}, {235, 250, 235, 80}, -12};
    case DesktopWallpaper::silverSlate:
        return {{200, 205, 212}, {110, 118, 130}, {{{350, 250, 600, {235, 238, 242, 170}}, {1250, 800, 650, {90, 98, 112, 170}},
                                                    {850, 520, 420, {210, 215, 222, 110}}}}, {250, 250, 252, 80}, -20};
    case DesktopWallpaper::tahoeBlue:
        return {{80, 150, 220}, {20, 60, 130}, {{{300, 700, 650, {40, 110, 200, 170}}, {1300, 250, 600, {150, 210, 255, 160}},
                                                 {800, 500, 420, {100, 170, 240, 110}}}}, {220, 240, 255, 70}, 12};
    case DesktopWallpaper::tahoeDawn:
        return {{250, 190, 150}, {120, 140, 200}, {{{1200, 300, 600, {255, 210, 160, 170}}, {300, 800, 650, {110, 130, 200, 170}},
                                                    {750, 450, 420, {255, 190, 190, 110}}}}, {255, 240, 220, 80}, -15};
    case DesktopWallpaper::tahoeNight:
        return {{10, 18, 45}, {30, 20, 60}, {{{400, 300, 600, {40, 70, 150, 150}}, {1200, 800, 650, {80, 40, 120, 150}},
                                              {900, 500, 380, {70, 110, 190, 90}}}}, {140, 170, 255, 40}, 25};
    case DesktopWallpaper::emberRay:
        return {{60, 14, 10}, {200, 70, 20}, {{{1200, 800, 650, {255, 120, 40, 180}}, {300, 250, 600, {120, 20, 20, 170}},
                                               {800, 520, 420, {255, 170, 80, 110}}}}, {255, 200, 140, 70}, -24};
    }
    return design(DesktopWallpaper::goldenMist);
}

void drawWallpaperDesign(QPainter& p, const WallpaperDesign& d) {
    const QRectF canvas(0, 0, 1600, 1000);
    QLinearGradient wash(0, 0, 0, 1000);
    wash.setColorAt(0, d.top);
    wash.setColorAt(1, d.bottom);
    p.fillRect(canvas, wash);
    for (const auto& b : d.blobs) {
        QRadialGradient g(b.x, b.y, b.radius);
        g.setColorAt(0, b.color);
        QColor edge = b.color;
        edge.setAlpha(0);
        g.setColorAt(1, edge);
        p.fillRect(canvas, g);
    }
    p.save();
    p.translate(800, 500);
    p.rotate(d.bandAngle);
    QLinearGradient band(0, -260, 0, 260);
    QColor clear = d.band;
    clear.setAlpha(0);
    band.setColorAt(0, clear);
    band.setColorAt(0.5, d.band);
    band.setColorAt(1, clear);
    p.fillRect(QRectF(-1400, -260, 2800, 520), band);
    p.restore();
}

// ---- dock icons -------------------------------------------------------------------------------

struct IconDesign {
    QColor from, to;
    QString mark;  // a letter or short mark drawn in white
};

IconDesign iconDesign(const std::string& name) {
    static const std::map<std::string, IconDesign> designs{
        {"finder", {{90, 170, 250}, {30, 100, 220}, "F"}},
        {"apps", {{250, 120, 160}, {150, 90, 240}, "::"}},
        {"safari", {{120, 200, 255}, {20, 110, 230}, "S"}},
        {"messages", {{120, 230, 120}, {40, 180, 70}, "M"}},
        {"mail", {{110, 190, 255}, {40, 120, 240}, "@"}},
        {"maps", {{150, 220, 140}, {70, 160, 220}, "\u2316"}},
        {"photos", {{255, 220, 120}, {250, 120, 90}, "\u273F"}},
        {"facetime", {{110, 220, 120}, {30, 160, 60}, "\u25B6"}},
        {"phone", {{120, 230, 130}, {40, 170, 70}, "\u260E"}},
        {"calendar", {{255, 255, 255}, {230, 230, 230}, "17"}},
        {"contacts", {{200, 170, 140}, {150, 120, 90}, "C"}},
        {"reminders", {{255, 255, 255}, {225, 225, 225}, "\u2630"}},
        {"notes", {{255, 230, 120}, {240, 200, 60}, "N"}},
        {"tv", {{60, 60, 70}, {20, 20, 25}, "tv"}},
        {"music", {{255, 110, 130}, {230, 40, 80}, "\u266B"}},
        {"games", {{120, 140, 255}, {200, 80, 220}, "G"}},
        {"app-store", {{90, 190, 255}, {20, 110, 240}, "A"}},
        {"iphone-mirroring", {{160, 160, 170}, {90, 90, 100}, "\u25AF"}},
        {"system-settings", {{170, 170, 180}, {100, 100, 110}, "\u2699"}},
        {"downloads", {{110, 180, 255}, {40, 110, 230}, "\u2193"}},
        {"trash", {{215, 215, 220}, {160, 160, 170}, "\u2716"}},
    };
    auto it = designs.find(name);
    return it == designs.end() ? IconDesign{{128, 128, 128}, {90, 90, 90}, "?"} : it->second;
}

QImage paintDockIcon(const std::string& name) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const IconDesign d = iconDesign(name);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(12, 12, 232, 232), 52, 52);
    QLinearGradient g(0, 12, 0, 244);
    g.setColorAt(0, d.from);
    g.setColorAt(1, d.to);
    p.fillPath(tile, g);
    const bool lightTile = d.from.lightness() > 200;
    QFont font;
    font.setPixelSize(d.mark.size() > 1 ? 96 : 130);
    font.setBold(true);
    p.setFont(font);
    p.setPen(lightTile ? QColor(60, 60, 70) : QColor(255, 255, 255));
    p.drawText(QRectF(12, 12, 232, 232), Qt::AlignCenter, d.mark);
    return image;
}

// ---- glyphs -----------------------------------------------------------------------------------

// Every glyph is drawn as strokes and fills on a canvas of its own size; the pen width scales with it.
struct Glyph {
    Size canvas;
    void (*draw)(QPainter&, const QColor&);
};

QPen strokePen(const QColor& c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

const std::map<std::string, Glyph>& glyphs() {
    static const std::map<std::string, Glyph> table{
        // Our own logo mark: a ring with a dot.
        {"logo", {{20, 20}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 2.6));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(2, 2, 16, 16));
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QRectF(7, 7, 6, 6));
         }}},
        {"switch.2", {{22, 18}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1, 1.5, 20, 6.5), 3.25, 3.25);
             p.drawRoundedRect(QRectF(1, 10, 20, 6.5), 3.25, 3.25);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QRectF(2.5, 2.8, 4, 4));
             p.drawEllipse(QRectF(15.5, 11.3, 4, 4));
         }}},
        {"magnifyingglass", {{20, 20}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 2.2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(2, 2, 12, 12));
             p.drawLine(QPointF(12.5, 12.5), QPointF(18, 18));
         }}},
        {"wifi", {{22, 17}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 2.2));
             p.setBrush(Qt::NoBrush);
             for (int i = 0; i < 3; ++i) {
                 const double r = 4 + 5 * i;
                 p.drawArc(QRectF(11 - r, 15 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
             }
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QRectF(9.3, 13.3, 3.4, 3.4));
         }}},
        {"battery.100percent", {{27, 13}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1, 1, 22, 11), 3, 3);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawRoundedRect(QRectF(3, 3, 18, 7), 1.5, 1.5);
             p.drawRoundedRect(QRectF(24, 4.5, 2, 4), 1, 1);
         }}},
        {"sidebar.left", {{24, 19}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1, 1, 22, 17), 4, 4);
             p.drawLine(QPointF(8.5, 1), QPointF(8.5, 18));
             p.drawLine(QPointF(3.5, 5), QPointF(6, 5));
             p.drawLine(QPointF(3.5, 8), QPointF(6, 8));
         }}},
        {"chevron.down", {{14, 8}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 2));
             p.drawPolyline(QPolygonF({QPointF(1.5, 1.5), QPointF(7, 6.5), QPointF(12.5, 1.5)}));
         }}},
        {"chevron.left", {{9, 16}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 2.2));
             p.drawPolyline(QPolygonF({QPointF(7.5, 1.5), QPointF(1.5, 8), QPointF(7.5, 14.5)}));
         }}},
        {"chevron.right", {{9, 16}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 2.2));
             p.drawPolyline(QPolygonF({QPointF(1.5, 1.5), QPointF(7.5, 8), QPointF(1.5, 14.5)}));
         }}},
        {"chevron.right.2", {{16, 16}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 2.2));
             p.drawPolyline(QPolygonF({QPointF(1.5, 1.5), QPointF(7.5, 8), QPointF(1.5, 14.5)}));
             p.drawPolyline(QPolygonF({QPointF(8.5, 1.5), QPointF(14.5, 8), QPointF(8.5, 14.5)}));
         }}},
        {"arrow.clockwise", {{18, 20}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 2));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(2, 4, 14, 14), 70 * 16, 300 * 16);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPolygon(QPolygonF({QPointF(8, 0.5), QPointF(13, 4.5), QPointF(8, 8)}));
         }}},
        {"square.and.arrow.up", {{16, 20}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({QPointF(5, 7), QPointF(1.5, 7), QPointF(1.5, 18.5), QPointF(14.5, 18.5),
                                       QPointF(14.5, 7), QPointF(11, 7)}));
             p.drawLine(QPointF(8, 1.5), QPointF(8, 12));
             p.drawPolyline(QPolygonF({QPointF(4.5, 4.5), QPointF(8, 1.5), QPointF(11.5, 4.5)}));
         }}},
        {"plus", {{16, 16}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 2.2));
             p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
             p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
         }}},
        {"square.on.square", {{20, 20}, [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c, 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(6, 1.5, 12.5, 12.5), 3, 3);
             p.drawPolyline(QPolygonF({QPointF(3.5, 6), QPointF(1.5, 6), QPointF(1.5, 18.5), QPointF(14, 18.5),
                                       QPointF(14, 16.5)}));
         }}},
    };
    return table;
}

// ---- pictures ---------------------------------------------------------------------------------

// B-spline bicubic weights (B = 1, C = 0): smooth enlargement without ringing.
double bspline(double x) {
    x = std::abs(x);
    if (x < 1) return (3 * x * x * x - 6 * x * x + 4) / 6;
    if (x < 2) return (-x * x * x + 6 * x * x - 12 * x + 8) / 6;
    return 0;
}

// Enlarges by a factor (> 1) in two separable passes over premultiplied pixels.
QImage bsplineUpscale(const QImage& source, double factor) {
    const QImage src = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int sw = src.width(), sh = src.height();
    const int dw = std::max(1, int(std::floor(sw * factor))), dh = std::max(1, int(std::floor(sh * factor)));
    if (sw < 1 || sh < 1 || double(dw) * dh > 6144.0 * 6144.0) return {};
    auto pass = [](const std::vector<float>& in, int inLength, int lines, int outLength, double scale) {
        // `in` holds `lines` rows of `inLength` pixels; the result holds `outLength` pixels per row.
        std::vector<float> out(size_t(outLength) * size_t(lines) * 4);
        for (int o = 0; o < outLength; ++o) {
            const double centre = (o + 0.5) / scale - 0.5;
            const int first = int(std::floor(centre)) - 1;
            double w[4], total = 0;
            for (int k = 0; k < 4; ++k) total += (w[k] = bspline(centre - (first + k)));
            for (int line = 0; line < lines; ++line)
                for (int ch = 0; ch < 4; ++ch) {
                    double sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int i = std::clamp(first + k, 0, inLength - 1);
                        sum += w[k] * in[(size_t(line) * size_t(inLength) + size_t(i)) * 4 + size_t(ch)];
                    }
                    out[(size_t(line) * size_t(outLength) + size_t(o)) * 4 + size_t(ch)] = float(sum / total);
                }
        }
        return out;
    };
    std::vector<float> pixels(size_t(sw) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y) {
        const uchar* row = src.constScanLine(y);
        for (int x = 0; x < sw * 4; ++x) pixels[size_t(y) * size_t(sw) * 4 + size_t(x)] = row[x];
    }
    auto horizontal = pass(pixels, sw, sh, dw, double(dw) / sw);
    // Transpose, run the same pass down the columns, transpose back.
    std::vector<float> columns(size_t(dw) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < dw; ++x)
            for (int ch = 0; ch < 4; ++ch)
                columns[(size_t(x) * size_t(sh) + size_t(y)) * 4 + size_t(ch)] = horizontal[(size_t(y) * size_t(dw) + size_t(x)) * 4 + size_t(ch)];
    auto vertical = pass(columns, sh, dw, dh, double(dh) / sh);
    QImage out(dw, dh, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < dh; ++y) {
        uchar* row = out.scanLine(y);
        for (int x = 0; x < dw; ++x)
            for (int ch = 0; ch < 4; ++ch)
                row[x * 4 + ch] = uchar(std::clamp(std::lround(vertical[(size_t(x) * size_t(dh) + size_t(y)) * 4 + size_t(ch)]), 0L, 255L));
    }
    return out;
}

QImage customWallpaper(const DesktopScreenSettings& settings) {
    if (!settings.wallpaperImage) return {};
    const auto& data = settings.wallpaperImage->data;
    return QImage::fromData(data.data(), int(data.size()));
}

QRectF aspectFill(QSizeF image, const QRectF& rect, double* factor = nullptr) {
    const double f = std::max(rect.width() / image.width(), rect.height() / image.height());
    if (factor) *factor = f;
    const QSizeF drawn = image * f;
    return {rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2, drawn.width(), drawn.height()};
}

double luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

}  // namespace

QColor desktopLabelColor(DesktopAppearance appearance) {
    return appearance == DesktopAppearance::dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

void paintBuiltInWallpaper(QPainter& painter, DesktopWallpaper wallpaper, const QRectF& rect) {
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF drawn = aspectFill(QSizeF(1600, 1000), rect);
    painter.translate(drawn.topLeft());
    painter.scale(drawn.width() / 1600, drawn.height() / 1000);
    drawWallpaperDesign(painter, design(wallpaper));
    painter.restore();
}

QImage builtInWallpaperImage(DesktopWallpaper wallpaper, int width, int height) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    QPainter p(&image);
    paintBuiltInWallpaper(p, wallpaper, QRectF(0, 0, image.width(), image.height()));
    return image;
}

QImage builtInDockIconImage(const std::string& name) {
    const auto& builtIn = DesktopScreenSettings::defaultDockIcons();
    if (std::find(builtIn.begin(), builtIn.end(), name) == builtIn.end()) return {};
    static std::mutex mutex;
    static std::map<std::string, QImage> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, paintDockIcon(name)).first;
    return it->second;
}

std::optional<Size> desktopSymbolCanvas(const std::string& symbol) {
    const auto& table = glyphs();
    auto it = table.find(symbol);
    if (it == table.end()) return std::nullopt;
    return it->second.canvas;
}

void drawDesktopSymbol(QPainter& painter, const std::string& symbol, const QColor& color, const QRectF& box) {
    const auto& table = glyphs();
    auto it = table.find(symbol);
    if (it == table.end() || box.width() <= 0 || box.height() <= 0) return;
    const Size canvas = it->second.canvas;
    const double scale = std::min(box.width() / canvas.width, box.height() / canvas.height);
    if (!(scale > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - canvas.width * scale / 2, box.center().y() - canvas.height * scale / 2);
    painter.scale(scale, scale);
    it->second.draw(painter, color);
    painter.restore();
}

void paintDesktopBackground(QPainter& painter, const DesktopScreenSettings& settings, const QRectF& rect) {
    const QColor fill = settings.wallpaperColor
                            ? QColor::fromRgbF(float(settings.wallpaperColor->red), float(settings.wallpaperColor->green),
                                               float(settings.wallpaperColor->blue))
                            : QColor(Qt::black);
    painter.fillRect(rect, fill);
    const QImage custom = customWallpaper(settings);
    if (custom.isNull()) {
        if (!settings.wallpaperColor) paintBuiltInWallpaper(painter, settings.wallpaper, rect);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    double f = 1;
    const QRectF target = aspectFill(QSizeF(custom.size()), rect, &f);
    // Enlargement is computed in device pixels, so that a painter scaled up does not count twice.
    const double deviceScale = std::sqrt(std::abs(painter.worldTransform().determinant()));
    const double pixelFactor = f * deviceScale;
    QImage enlarged;
    if (pixelFactor > 1) enlarged = bsplineUpscale(custom, pixelFactor);
    painter.drawImage(target, enlarged.isNull() ? custom : enlarged);
    painter.restore();
}

bool desktopWallpaperIsBright(const DesktopScreenSettings& settings, Size layerSize) {
    if (settings.wallpaperColor)
        return luma(settings.wallpaperColor->red, settings.wallpaperColor->green, settings.wallpaperColor->blue) > 0.55;
    if (!(layerSize.width > 0) || !(layerSize.height > 0)) return false;
    // The top pixel row of the layer, shrunk to 24 pixels wide.
    const double thumbnailHeight = 24 * layerSize.height / layerSize.width;
    QImage row(24, 1, QImage::Format_RGB32);
    row.fill(Qt::black);
    {
        QPainter p(&row);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF thumbnail(0, 0, 24, thumbnailHeight);
        const QImage custom = customWallpaper(settings);
        if (!custom.isNull()) p.drawImage(aspectFill(QSizeF(custom.size()), thumbnail), custom);
        else paintBuiltInWallpaper(p, settings.wallpaper, thumbnail);
    }
    double total = 0;
    for (int x = 0; x < 24; ++x) {
        const QColor c = row.pixelColor(x, 0);
        total += luma(c.redF(), c.greenF(), c.blueF());
    }
    return total / 24 > 0.55;
}

void paintDesktopMenuBar(QPainter& painter, const DesktopScreenSettings& settings, bool darkMenuInk, Size screen) {
    const double p = screen.width / 1440;
    if (!(p > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(p, p);
    const double w = screen.width / p;
    const QRectF bar(0, 0, w, 24);
    const QColor tint = darkMenuInk ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const QColor ink = darkMenuInk ? QColor(0, 0, 0) : QColor(255, 255, 255);
    QLinearGradient wash(0, 24, 0, 0);
    QColor from = tint, to = tint;
    from.setAlphaF(0.02f);
    to.setAlphaF(0.12f);
    wash.setColorAt(0, from);
    wash.setColorAt(1, to);
    painter.fillRect(bar, wash);

    QFont regular;
    regular.setPixelSize(13);
    QFont bold = regular;
    bold.setBold(true);
    const double centre = 12;
    drawDesktopSymbol(painter, "logo", ink, QRectF(14, centre - 7, 14, 14));

    // Text with a faint shadow, centred on the bar by its glyph bounds.
    const QColor shadow(0, 0, 0, 41);
    auto text = [&](const QString& s, const QFont& font, double x) {
        const QFontMetricsF metrics(font);
        const QRectF bounds = metrics.tightBoundingRect(s);
        const QPointF at(x - bounds.left(), centre - bounds.center().y());
        painter.setFont(font);
        painter.setPen(shadow);
        painter.drawText(at + QPointF(0, 0.4), s);
        painter.setPen(ink);
        painter.drawText(at, s);
        return metrics.horizontalAdvance(s);
    };
    const std::vector<const char*> titles = settings.showsBrowser
                                                ? std::vector<const char*>{"Safari", "File", "Edit", "View", "History",
                                                                           "Bookmarks", "Window", "Help"}
                                                : std::vector<const char*>{"Finder", "File", "Edit", "View", "Go",
                                                                           "Window", "Help"};
    double x = 45;
    for (size_t i = 0; i < titles.size(); ++i) x += text(QString::fromUtf8(titles[i]), i == 0 ? bold : regular, x) + 19;

    const QString date = "Thu Oct 1", time = "5:48 PM";
    const QFontMetricsF metrics(regular);
    const double dateWidth = metrics.horizontalAdvance(date), timeWidth = metrics.horizontalAdvance(time);
    const double dateStart = w - 14 - (8 + dateWidth + timeWidth);
    text(date, regular, dateStart);
    text(time, regular, dateStart + dateWidth + 8);

    struct Status {
        const char* symbol;
        double box;
    };
    double sx = dateStart;
    for (const Status& item : {Status{"switch.2", 18}, Status{"magnifyingglass", 15}, Status{"wifi", 18},
                               Status{"battery.100percent", 24}}) {
        const auto canvas = desktopSymbolCanvas(item.symbol);
        if (!canvas) continue;
        const double scale = std::min(item.box / canvas->width, 14 / canvas->height);
        const double drawn = canvas->width * scale;
        sx -= 8 + drawn;
        drawDesktopSymbol(painter, item.symbol, ink,
                          QRectF(sx, centre - canvas->height * scale / 2, drawn, canvas->height * scale));
    }
    painter.restore();
}

void paintDesktopForeground(QPainter& painter, Size bitmapSize, Size screen, const DesktopScreenSettings& settings,
                            bool darkMenuInk) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(0, 0, bitmapSize.width, bitmapSize.height), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (screen.width > 0 && screen.height > 0) painter.scale(bitmapSize.width / screen.width, bitmapSize.height / screen.height);
    if (settings.showsMenuBar) paintDesktopMenuBar(painter, settings, darkMenuInk, screen);
    if (settings.showsDock) DockRenderer::draw(painter, settings, screen.width, screen.height);
    painter.restore();
}

std::array<Rect, 4> desktopToolbarGroups(double W, double H) {
    std::array<Rect, 4> g{};
    if (!(W > 0) || !(H > 0)) return g;
    const double y = 0.155 * H, h = 0.69 * H;
    if (W >= 8 * H) g[0] = Rect(1.84 * H, y, 1.2 * H, h);
    if (W >= 10 * H) g[1] = Rect(3.19 * H, y, 1.4 * H, h);
    if (W >= 6 * H) {
        const double width = W < 11.12 * H ? 0.8 * H : 2.13 * H;
        g[3] = Rect(W - 0.14 * H - width, y, width, h);
    }
    const double left = std::max(std::max(g[0].maxX(), g[1].maxX()) + 0.13 * H, 1.75 * H);
    const double right = g[3].size.width > 0 ? g[3].minX() - 0.13 * H : W - 0.14 * H;
    if (H <= right - left) {
        const double m = std::min(std::max(0.407 * W, 6.5 * H), right - left);
        g[2] = Rect(std::min(right - m, std::max(left, (W - m) / 2)), y, m, h);
    }
    for (auto& r : g) r = Rect(r.minX() / W, r.minY() / H, r.size.width / W, r.size.height / H);
    return g;
}

std::shared_ptr<const ImageData> desktopLayerImageData(const QImage& image, const char* name) {
    if (image.isNull()) return nullptr;
    const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> bytes(size_t(straight.width()) * size_t(straight.height()) * 4);
    for (int y = 0; y < straight.height(); ++y)
        std::copy_n(straight.constScanLine(y), size_t(straight.width()) * 4, bytes.begin() + ptrdiff_t(size_t(y) * size_t(straight.width()) * 4));
    return ImageData::rgba8(straight.width(), straight.height(), std::move(bytes), name);
}

}  // namespace pivora
