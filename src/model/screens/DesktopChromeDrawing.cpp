#include "model/screens/DesktopChromeDrawing.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>

namespace pivora {

namespace {

// A glyph: its canvas in points and how to draw it there (black on clear).
struct Glyph {
    QSizeF canvas;
    std::function<void(QPainter&)> draw;
};

QPen stroke(double width) {
    QPen pen(Qt::black, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

const std::map<std::string, Glyph>& glyphs() {
    static const std::map<std::string, Glyph> table{
        {"wifi", {{17, 13}, [](QPainter& p) {
             p.setPen(stroke(1.6));
             for (int ring = 0; ring < 3; ++ring) {
                 const double r = 3.5 + ring * 3.5;
                 p.drawArc(QRectF(8.5 - r, 11.5 - r, 2 * r, 2 * r), 50 * 16, 80 * 16);
             }
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             p.drawEllipse(QPointF(8.5, 11), 1.3, 1.3);
         }}},
        {"battery.100", {{25, 12}, [](QPainter& p) {
             p.setPen(stroke(1));
             p.drawRoundedRect(QRectF(0.5, 0.5, 21, 11), 3, 3);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             p.drawRoundedRect(QRectF(2.5, 2.5, 17, 7), 1.5, 1.5);
             p.drawRoundedRect(QRectF(22.5, 4, 2, 4), 1, 1);
         }}},
        {"magnifyingglass", {{15, 15}, [](QPainter& p) {
             p.setPen(stroke(1.6));
             p.drawEllipse(QRectF(1, 1, 9.5, 9.5));
             p.drawLine(QPointF(9, 9), QPointF(14, 14));
         }}},
        {"switch.2", {{16, 14}, [](QPainter& p) {
             p.setPen(stroke(1.3));
             p.drawRoundedRect(QRectF(1, 1, 14, 5), 2.5, 2.5);
             p.drawRoundedRect(QRectF(1, 8, 14, 5), 2.5, 2.5);
             p.setBrush(Qt::black);
             p.drawEllipse(QPointF(12.5, 3.5), 1.6, 1.6);
             p.drawEllipse(QPointF(3.5, 10.5), 1.6, 1.6);
         }}},
        {"chevron.left", {{9, 15}, [](QPainter& p) {
             p.setPen(stroke(1.8));
             p.drawPolyline(QPolygonF({QPointF(7, 1.5), QPointF(2, 7.5), QPointF(7, 13.5)}));
         }}},
        {"chevron.right", {{9, 15}, [](QPainter& p) {
             p.setPen(stroke(1.8));
             p.drawPolyline(QPolygonF({QPointF(2, 1.5), QPointF(7, 7.5), QPointF(2, 13.5)}));
         }}},
        {"arrow.clockwise", {{14, 15}, [](QPainter& p) {
             p.setPen(stroke(1.6));
             p.drawArc(QRectF(1.5, 2.5, 11, 11), 80 * 16, -320 * 16);
             p.drawPolyline(QPolygonF({QPointF(5.5, 0.8), QPointF(8, 2.8), QPointF(5.5, 4.8)}));
         }}},
        {"plus", {{13, 13}, [](QPainter& p) {
             p.setPen(stroke(1.7));
             p.drawLine(QPointF(6.5, 1), QPointF(6.5, 12));
             p.drawLine(QPointF(1, 6.5), QPointF(12, 6.5));
         }}},
        {"square.and.arrow.up", {{14, 17}, [](QPainter& p) {
             p.setPen(stroke(1.4));
             p.drawPolyline(QPolygonF({QPointF(4.5, 6.5), QPointF(1, 6.5), QPointF(1, 16), QPointF(13, 16),
                                       QPointF(13, 6.5), QPointF(9.5, 6.5)}));
             p.drawLine(QPointF(7, 1), QPointF(7, 10.5));
             p.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(7, 1), QPointF(10, 4)}));
         }}},
        {"square.on.square", {{15, 15}, [](QPainter& p) {
             p.setPen(stroke(1.3));
             p.drawRoundedRect(QRectF(4.5, 1, 9.5, 9.5), 2, 2);
             p.drawPolyline(QPolygonF({QPointF(3, 4.5), QPointF(1, 4.5), QPointF(1, 14), QPointF(10.5, 14),
                                       QPointF(10.5, 12)}));
         }}},
        {"sidebar.left", {{17, 14}, [](QPainter& p) {
             p.setPen(stroke(1.3));
             p.drawRoundedRect(QRectF(1, 1, 15, 12), 2.5, 2.5);
             p.drawLine(QPointF(6, 1), QPointF(6, 13));
         }}},
        {"lock.fill", {{11, 14}, [](QPainter& p) {
             p.setPen(stroke(1.4));
             p.drawArc(QRectF(2.5, 1, 6, 8), 0, 180 * 16);
             p.drawLine(QPointF(2.5, 5), QPointF(2.5, 6.5));
             p.drawLine(QPointF(8.5, 5), QPointF(8.5, 6.5));
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             p.drawRoundedRect(QRectF(0.5, 6, 10, 7.5), 1.5, 1.5);
         }}},
        {"person.crop.circle", {{15, 15}, [](QPainter& p) {
             p.setPen(stroke(1.3));
             p.drawEllipse(QRectF(1, 1, 13, 13));
             p.drawEllipse(QRectF(5, 3.5, 5, 5));
             p.drawArc(QRectF(3, 9, 9, 7), 20 * 16, 140 * 16);
         }}},
        {"ellipsis", {{15, 4}, [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             for (int dot = 0; dot < 3; ++dot) p.drawEllipse(QPointF(2 + dot * 5.5, 2), 1.6, 1.6);
         }}},
        {"xmark", {{11, 11}, [](QPainter& p) {
             p.setPen(stroke(1.6));
             p.drawLine(QPointF(1.5, 1.5), QPointF(9.5, 9.5));
             p.drawLine(QPointF(9.5, 1.5), QPointF(1.5, 9.5));
         }}},
        {"circle.grid.2x2", {{15, 15}, [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             for (int row = 0; row < 2; ++row)
                 for (int column = 0; column < 2; ++column)
                     p.drawEllipse(QPointF(4 + column * 7, 4 + row * 7), 2.8, 2.8);
         }}},
    };
    return table;
}

std::mutex& cacheLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::shared_ptr<const DesktopChromeSymbol>>& cache() {
    static std::map<std::string, std::shared_ptr<const DesktopChromeSymbol>> symbols;
    return symbols;
}

}  // namespace

QSizeF DesktopChromeSymbol::size() const { return QSizeF(image.width() / 4.0, image.height() / 4.0); }

bool DesktopChromeSymbol::draw(QPainter& painter, const QRectF& rect, const QColor& color) const {
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tint.fillRect(tinted.rect(), color);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, tinted);
    painter.restore();
    return true;
}

namespace DesktopChromeDrawing {

std::shared_ptr<const DesktopChromeSymbol> trimmedSymbol(const QImage& fourFold, QSizeF canvas) {
    if (fourFold.isNull()) return nullptr;
    const QImage pixels = fourFold.convertToFormat(QImage::Format_ARGB32);
    int minX = pixels.width(), minY = pixels.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (qAlpha(row[x]) / 255.0 <= 0.02) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < minX || maxY < minY) return nullptr;
    QImage crop = pixels.copy(minX, minY, maxX - minX + 1, maxY - minY + 1);
    crop.setDevicePixelRatio(4);
    return std::make_shared<const DesktopChromeSymbol>(DesktopChromeSymbol{std::move(crop), canvas});
}

std::shared_ptr<const DesktopChromeSymbol> trimmedSymbolImage(const std::string& name) {
    {
        const std::lock_guard lock(cacheLock());
        if (const auto it = cache().find(name); it != cache().end()) return it->second;
    }
    const auto glyph = glyphs().find(name);
    if (glyph == glyphs().end()) return nullptr;
    const QSize pixels(int(std::ceil(glyph->second.canvas.width() * 4)), int(std::ceil(glyph->second.canvas.height() * 4)));
    QImage fourFold(pixels, QImage::Format_ARGB32_Premultiplied);
    fourFold.fill(Qt::transparent);
    {
        QPainter painter(&fourFold);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(4, 4);
        glyph->second.draw(painter);
    }
    auto symbol = trimmedSymbol(fourFold, glyph->second.canvas);
    if (!symbol) return nullptr;
    const std::lock_guard lock(cacheLock());
    // Another thread may have made it meanwhile: everyone shares the first one stored.
    return cache().try_emplace(name, symbol).first->second;
}

QSizeF trimmedSymbolSize(const std::string& name, QSizeF target) {
    const auto symbol = trimmedSymbolImage(name);
    if (!symbol || !(symbol->canvas.width() > 0) || !(symbol->canvas.height() > 0)) return QSizeF(0, 0);
    const double f = std::min(target.width() / symbol->canvas.width(), target.height() / symbol->canvas.height());
    return symbol->size() * f;
}

const std::vector<std::string>& symbolNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& [name, glyph] : glyphs()) list.push_back(name);
        return list;
    }();
    return names;
}

}  // namespace DesktopChromeDrawing

}  // namespace pivora
