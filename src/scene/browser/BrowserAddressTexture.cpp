#include "scene/browser/BrowserAddressTexture.h"

#include "scene/browser/BrowserToolbarLayout.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pivora {

namespace {

constexpr double kMaxPixels = 8192;
constexpr double kMaxScale = 8;
const char* const kPlaceholder = "Search or enter website name";

// Fonts are sized in points of the layout; a 72-dpi device makes one point one unit before the
// painter's scale, whatever the screen's resolution.
QImage& referenceDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

QRectF glyphBounds(const QFont& font, const QString& text) {
    return QFontMetricsF(font, &referenceDevice()).tightBoundingRect(text);
}

const QFont& placeholderFont() {
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPointSizeF(12.75);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return font;
}

// The regular system font whose loopback address is exactly 10.5 points tall.
const QFont& addressFont() {
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setWeight(QFont::Normal);
        f.setPointSizeF(25);
        const double measured = glyphBounds(f, QStringLiteral("127.0.0.1")).height();
        if (measured > 0) f.setPointSizeF(25 * 10.5 / measured);
        return f;
    }();
    return font;
}

QColor textColour(bool dark) {
    const double white = dark ? 0.72 : 121.0 / 255.0;
    return QColor::fromRgbF(float(white), float(white), float(white), 1);
}

// Sets one line in `font`, cut at the end with "…" to `maxWidth` when it is wider; draws it with its
// glyph bounds centred on `centre` (points, y up from the toolbar's bottom edge).
void drawLine(QPainter& painter, const QFont& font, const QString& text, double maxWidth, QPointF centre,
              bool dark, double height) {
    const QFontMetricsF metrics(font, &referenceDevice());
    QString line = text;
    if (metrics.horizontalAdvance(line) > maxWidth) {
        line = metrics.elidedText(text, Qt::ElideRight, maxWidth);
        if (line.isEmpty()) return;
    }
    const QRectF bounds = metrics.tightBoundingRect(line);
    if (bounds.isEmpty()) return;
    // Glyph bounds are y down from the baseline; the centre is given y up.
    const double centreDown = height - centre.y();
    const QPointF baseline(centre.x() - bounds.center().x(), centreDown - bounds.center().y());
    painter.save();
    painter.setFont(font);
    painter.setPen(textColour(dark));
    painter.drawText(baseline, line);
    painter.restore();
}

}  // namespace

bool browserHasAddress(const std::string& address) {
    return std::any_of(address.begin(), address.end(), [](unsigned char c) { return !std::isspace(c); });
}

std::string browserDisplayedAddress(const std::string& address) {
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    return QString::fromStdString(address).replace(scheme, QString()).toStdString();
}

double browserPlaceholderWidth() {
    static const double width = QFontMetricsF(placeholderFont(), &referenceDevice()).horizontalAdvance(kPlaceholder);
    return width;
}

void drawBrowserAddress(QPainter& painter, bool hasAddress, bool dark, const std::string& address, int, int,
                        double scale, double width, double height) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    const Rect a = browserAddressRect(width);
    if (a.isEmpty()) return;
    if (hasAddress) {
        const QString text = QString::fromStdString(browserDisplayedAddress(address));
        drawLine(painter, addressFont(), text, std::max(a.width() - 74, 1.0), {a.midX() + 0.5, 25.75}, dark, height);
    } else {
        const Rect r = browserPlaceholderRect(width);
        drawLine(painter, placeholderFont(), kPlaceholder, std::max(r.width(), 1.0), {r.midX(), 26}, dark, height);
    }
}

std::optional<QImage> browserAddressTexture(const std::string& address, bool dark, double width) {
    if (!(width > 0) || !std::isfinite(width)) return std::nullopt;
    const double s = std::min(kMaxPixels / width, kMaxScale);
    const int pw = std::max(int(std::ceil(width * s)), 1), ph = std::max(int(std::ceil(browserToolbarHeight * s)), 1);
    QImage image(pw, ph, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawBrowserAddress(painter, browserHasAddress(address), dark, address, pw, ph, s, width, browserToolbarHeight);
    painter.end();
    return image;
}

}  // namespace pivora
