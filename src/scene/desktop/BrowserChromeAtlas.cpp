#include "scene/desktop/BrowserChromeAtlas.h"

#include "scene/desktop/DesktopArtwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <optional>
#include <vector>

namespace pivora {

namespace {

QRectF groupRect(const Rect& normalised, double W, double H) {
    return {normalised.minX() * W, normalised.minY() * H, normalised.size.width * W, normalised.size.height * H};
}

QRectF centredBox(double cx, double cy, double width, double height) {
    return {cx - width / 2, cy - height / 2, width, height};
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

void paintTextCell(QPainter& p, int index, const std::string& address, const QColor& ink, double W, double H) {
    const QRectF field = groupRect(desktopToolbarGroups(W, H)[2], W, H);
    const double m = index == 0 ? 8 * H : index * H;
    const double T = std::max(std::min(m, field.width()) - 0.97 * H, 0.0);
    if (T <= 0 || address.empty()) return;
    const QRectF textRect(field.center().x() - T / 2, field.top(), T, field.height());
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(0.25 * H))));
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(QString::fromStdString(address), Qt::ElideRight, std::max(T, 1.0));
    if (text.isEmpty()) return;
    const QRectF bounds = metrics.tightBoundingRect(text);
    if (bounds.isEmpty()) return;
    p.setFont(font);
    p.setPen(ink);
    p.drawText(textRect.center() - bounds.center(), text);
}

void paintGlyphCell(QPainter& p, bool overflow, const QColor& ink, double W, double H) {
    p.setRenderHint(QPainter::Antialiasing);
    // Traffic lights.
    const QColor lights[3] = {QColor::fromRgbF(1, 0.34f, 0.3f), QColor::fromRgbF(1, 0.78f, 0),
                              QColor::fromRgbF(0.1f, 0.82f, 0)};
    const double d = 0.26 * H;
    for (int k = 0; k < 3; ++k) {
        const QRectF circle = centredBox((0.5 + k * 0.435) * H, 0.5 * H, d, d);
        QLinearGradient g(circle.topLeft(), circle.bottomLeft());
        const QColor c = lights[k];
        g.setColorAt(0, QColor::fromRgbF(c.redF() + (1 - c.redF()) * 0.18f, c.greenF() + (1 - c.greenF()) * 0.18f,
                                         c.blueF() + (1 - c.blueF()) * 0.18f));
        g.setColorAt(1, c);
        p.setBrush(g);
        p.setPen(QPen(QColor(255, 255, 255, 64), 0.015 * H));
        p.drawEllipse(circle);
    }
    const auto groups = desktopToolbarGroups(W, H);
    const QRectF g0 = groupRect(groups[0], W, H), g1 = groupRect(groups[1], W, H), g2 = groupRect(groups[2], W, H),
                 g3 = groupRect(groups[3], W, H);
    if (g0.width() > 0) {
        drawDesktopSymbol(p, "sidebar.left", ink, centredBox(g0.left() + 0.32 * g0.width(), g0.center().y(), 0.46 * H, 0.46 * H));
        drawDesktopSymbol(p, "chevron.down", ink, centredBox(g0.left() + 0.73 * g0.width(), g0.center().y(), 0.17 * H, 0.17 * H));
    }
    if (g1.width() > 0) {
        drawDesktopSymbol(p, "chevron.left", ink, centredBox(g1.left() + 0.25 * g1.width(), g1.center().y(), 0.38 * H, 0.38 * H));
        drawDesktopSymbol(p, "chevron.right", withAlpha(ink, 0.35),
                          centredBox(g1.left() + 0.75 * g1.width(), g1.center().y(), 0.38 * H, 0.38 * H));
        p.fillRect(QRectF(g1.center().x(), 0.31 * H, 0.014 * H, 0.38 * H), withAlpha(ink, 0.25));
    }
    if (g2.width() > 0)
        drawDesktopSymbol(p, "arrow.clockwise", withAlpha(ink, 0.8), centredBox(g2.right() - 0.34 * H, g2.center().y(), 0.33 * H, 0.33 * H));
    if (g3.width() > 0) {
        const std::vector<std::string> buttons =
            overflow ? std::vector<std::string>{"chevron.right.2"}
                     : std::vector<std::string>{"square.and.arrow.up", "plus", "square.on.square"};
        const double n = double(buttons.size());
        for (size_t j = 0; j < buttons.size(); ++j) {
            const double cx = g3.left() + (double(j) + 0.5) * g3.width() / n;
            const double side = buttons[j] == "plus" ? 0.38 * H : 0.43 * H;
            const QRectF box = buttons[j] == "square.and.arrow.up" ? centredBox(cx, g3.center().y(), 15.5 / 53 * H, 19.5 / 53 * H)
                                                                   : centredBox(cx, g3.center().y(), side, side);
            drawDesktopSymbol(p, buttons[j], ink, box);
        }
    }
}

}  // namespace

QImage makeBrowserChromeAtlas(const std::string& address, DesktopAppearance appearance, bool overflow, double cellWidth,
                              double cellHeight, double rasterScale) {
    const double W = cellWidth, H = cellHeight, S = rasterScale;
    if (!(W > 0) || !(H > 0) || !(S > 0) || !std::isfinite(W * H * S)) return {};
    const int cellPixelsW = std::max(1, int(std::ceil(W * S))), cellPixelsH = std::max(1, int(std::ceil(H * S)));
    const QColor ink = desktopLabelColor(appearance);
    std::vector<QImage> cells;
    for (int i = 0; i < 9; ++i) {
        QImage cell(cellPixelsW, cellPixelsH, QImage::Format_RGBA8888_Premultiplied);
        if (cell.isNull()) return {};
        cell.fill(Qt::transparent);
        QPainter p(&cell);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(S, S);
        if (i < 8) paintTextCell(p, i, address, ink, W, H);
        else paintGlyphCell(p, overflow, ink, W, H);
        p.end();
        cells.push_back(std::move(cell));
    }
    QImage atlas(cellPixelsW, std::max(1, int(std::ceil(9 * H * S))), QImage::Format_RGBA8888_Premultiplied);
    if (atlas.isNull()) return {};
    atlas.fill(Qt::transparent);
    QPainter p(&atlas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(S, S);
    for (int i = 0; i < 9; ++i) p.drawImage(QRectF(0, i * H, W, H), cells[size_t(i)]);
    return atlas;
}

}  // namespace pivora
