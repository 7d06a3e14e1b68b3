#include "scene/desktop/DesktopChromeDrawing.h"

#include "scene/desktop/DesktopArtwork.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>

namespace pivora {

namespace {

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
    const auto canvas = desktopSymbolCanvas(name);
    if (!canvas || !(canvas->width > 0) || !(canvas->height > 0)) return nullptr;
    const QSizeF points(canvas->width, canvas->height);
    const QSize pixels(int(std::ceil(points.width() * 4)), int(std::ceil(points.height() * 4)));
    QImage fourFold(pixels, QImage::Format_ARGB32_Premultiplied);
    fourFold.fill(Qt::transparent);
    {
        QPainter painter(&fourFold);
        drawDesktopSymbol(painter, name, Qt::black, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    auto symbol = trimmedSymbol(fourFold, points);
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

}  // namespace DesktopChromeDrawing

}  // namespace pivora
