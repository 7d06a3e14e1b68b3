#include "render/overlay/Text2DRenderer.h"

#include "model/overlays/Text2DEvaluation.h"
#include "render/overlay/GlassReveal.h"
#include "render/overlay/OverlayText.h"
#include "render/overlay/TextSlices.h"
#include "scene/labels/TextOutlines.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "platform/scenegraph/Shapes.h"
#include "util/ColorValues.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <mutex>
#include <unordered_map>

namespace pivora {

std::string OverlayMediaFrame::cacheKey() const {
    return sourceID.uuidString() + "-" + std::to_string(std::llround(time * 600000));
}

namespace Text2DRenderer {

using namespace detail;

namespace {

// A thread-safe cache bounded by entry count and total cost; the least recently used entry leaves
// first.
template <class V>
class BoundedCache {
public:
    BoundedCache(std::size_t countLimit, std::size_t costLimit) : m_countLimit(countLimit), m_costLimit(costLimit) {}

    std::optional<V> get(const std::string& key) {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(key);
        if (it == m_index.end()) return std::nullopt;
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->value;
    }
    void put(const std::string& key, V value, std::size_t cost) {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_cost -= it->second->cost;
            m_order.erase(it->second);
            m_index.erase(it);
        }
        m_order.push_front({key, std::move(value), cost});
        m_index[key] = m_order.begin();
        m_cost += cost;
        while (m_order.size() > 1 && (m_order.size() > m_countLimit || (m_costLimit && m_cost > m_costLimit))) {
            m_cost -= m_order.back().cost;
            m_index.erase(m_order.back().key);
            m_order.pop_back();
        }
    }
    std::size_t count() {
        std::lock_guard lock(m_mutex);
        return m_order.size();
    }

private:
    struct Entry {
        std::string key;
        V value;
        std::size_t cost;
    };
    std::mutex m_mutex;
    std::list<Entry> m_order;
    std::unordered_map<std::string, typename std::list<Entry>::iterator> m_index;
    std::size_t m_countLimit, m_costLimit, m_cost = 0;
};

BoundedCache<QSizeF>& measurementCache() {
    static BoundedCache<QSizeF> cache(512, 0);
    return cache;
}
BoundedCache<RasterizedImage>& rasterCache() {
    static BoundedCache<RasterizedImage> cache(256, 100663296);
    return cache;
}
BoundedCache<QImage>& imageCache() {
    static BoundedCache<QImage> cache(128, 134217728);
    return cache;
}

const char kSeparator = '\x1f';

std::string fmt3(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

std::string joinKey(std::initializer_list<std::string> parts) {
    std::string out;
    bool first = true;
    for (const auto& p : parts) {
        if (!first) out.push_back(kSeparator);
        out += p;
        first = false;
    }
    return out;
}

std::string shadowDescriptor(const Text2DUnit& u) {
    if (!u.shadowEnabled) return "off";
    return fmt3(u.shadowOpacity) + "," + fmt3(u.shadowBlur) + "," + fmt3(u.shadowOffsetX) + "," + fmt3(u.shadowOffsetY);
}

std::string alignmentWord(Text2DHorizontalAlignment a) {
    switch (a) {
    case Text2DHorizontalAlignment::left: return "left";
    case Text2DHorizontalAlignment::right: return "right";
    default: return "center";
    }
}


double lineOverflow(const LayoutItem& item) {
    if (!item.attributes.isText()) return 0;
    QFontMetricsF metrics(qFont(item.attributes, item.attributes.kern, referenceDevice()));
    const double L = std::max(item.unit.lineHeight * item.unit.fontSize * item.renderScale, 1.0);
    return std::ceil(std::max(metrics.ascent() + metrics.descent() + metrics.leading() - L, 0.0));
}

double deviceScale(const QPainter* painter) {
    if (!painter || !painter->isActive()) return 1;
    const QTransform t = painter->deviceTransform();
    double d = std::max(std::abs(t.m11() + t.m21()), std::abs(t.m12() + t.m22()));
    d = std::ceil(d * 4) / 4;
    return std::max(d, 1.0);
}

double limitedRasterScale(double wanted, double cap, QSizeF size) {
    const double w = size.width(), h = size.height();
    return std::min({wanted, cap, 8192.0 / std::max({w, h, 1.0}), std::sqrt(16000000.0 / std::max(w * h, 1.0))});
}

std::string rasterKey(const LayoutItem& item, double padding, double scale) {
    const auto& u = item.unit;
    if (u.contentKind == Text2DContentKind::text)
        return joinKey({item.cacheNamespace, "text", displayedText(u), fmt3(item.renderScale), fmt3(item.rect.width()),
                        fmt3(item.rect.height()), fmt3(padding), fmt3(scale), u.fontName, fmt3(u.fontSize),
                        fmt3(u.lineHeight), fmt3(u.letterSpacing), alignmentWord(u.horizontalAlignment), u.fillColorHex,
                        u.textBackgroundEnabled ? u.textBackgroundColorHex : "background-off", shadowDescriptor(u)});
    const std::string framePart = item.mediaSample.kind == OverlayMediaSample::Kind::frame && item.mediaSample.frame
                                          ? item.mediaSample.frame->cacheKey()
                                          : "poster";
    return joinKey({item.cacheNamespace, "image", u.id.uuidString(), u.imageRevision.uuidString(), framePart,
                    std::to_string(u.imageData ? u.imageData->size() : 0), u.imageWidth ? fmt3(*u.imageWidth) : "",
                    u.imageHeight ? fmt3(*u.imageHeight) : "", fmt3(u.imageCornerRadius), fmt3(item.renderScale),
                    fmt3(item.rect.width()), fmt3(item.rect.height()), fmt3(padding), fmt3(scale)});
}

void drawImageContent(QPainter& painter, const LayoutItem& item, QRectF r) {
    QImage picture;
    if (item.mediaSample.kind == OverlayMediaSample::Kind::frame && item.mediaSample.frame)
        picture = item.mediaSample.frame->image;
    else
        picture = cachedImage(item);
    if (picture.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double c = std::max(item.unit.imageCornerRadius * item.renderScale, 0.0);
    if (c > 0) {
        QPainterPath path;
        path.addRoundedRect(r, std::min(r.width() / 2, c), std::min(r.height() / 2, c));
        painter.setClipPath(path);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    painter.drawImage(r, picture);  // stretched to the box
    painter.restore();
}

// The text drawn into a premultiplied image and cast as a blurred black shadow.
void drawShadow(QPainter& painter, const LayoutItem& item, QRectF rect, const LaidOutText& text) {
    const auto& a = item.attributes;
    const double scale = deviceScale(&painter);
    const double blur = std::max(a.shadowBlur, 0.0);
    const double margin = std::ceil(blur * 3) + 1;
    const QSizeF size(rect.width() + 2 * margin, rect.height() + 2 * margin);
    const QSize pixels(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))));
    if (pixels.width() * double(pixels.height()) > 16e6) return;
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.setDotsPerMeterX(2835);
    mask.setDotsPerMeterY(2835);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.scale(scale, scale);
        p.setPen(QColor(0, 0, 0));
        text.layout->draw(&p, QPointF(margin, margin));
    }
    QImage shadow = blur * scale >= 0.5 ? gaussianBlurred(mask, blur * scale / 2) : mask;
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(a.shadowAlpha, 0.0, 1.0));
    painter.drawImage(QRectF(rect.topLeft() - QPointF(margin, margin) + a.shadowOffset, size), shadow);
    painter.restore();
}

}  // namespace

namespace detail {

QColor qColor(const std::string& hex) {
    const Color c = colorFromHexString(hex);
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// Text is measured and laid out on a 72-dpi device, where a point is a pixel.
QPaintDevice* referenceDevice() {
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(2835);
        image->setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

bool familyInstalled(const QString& family) {
    static std::mutex mutex;
    static std::unordered_map<std::string, bool> known;
    std::lock_guard lock(mutex);
    const std::string key = family.toStdString();
    if (auto it = known.find(key); it != known.end()) return it->second;
    bool found = false;
    for (const auto& f : QFontDatabase::families())
        if (f.compare(family, Qt::CaseInsensitive) == 0) found = true;
    known[key] = found;
    return found;
}

// The named font (document names such as "HelveticaNeue-Bold" map to an installed family with the
// same metrics), else the bold system font.
void resolveFont(const std::string& name, TextAttributes& a) {
    const TextFont parsed = TextOutlines::fontFromName(name, 12);
    std::string family = parsed.family;
    if (family == "Helvetica Neue" || family == "Helvetica") family = "Nimbus Sans";
    if (!family.empty() && familyInstalled(QString::fromStdString(family))) {
        a.fontFamily = family;
        a.bold = parsed.bold;
        a.italic = parsed.italic;
        return;
    }
    a.fontFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
    if (a.fontFamily.empty()) a.fontFamily = "Sans";
    a.bold = true;
    a.italic = false;
}

// The font at `size` device pixels on a device of that dpi, with `kern` pixels between letters.
// Text is laid out without a paint device (a device would drop the letter spacing), at the
// application's default resolution; the point size is chosen so that a point is a pixel there.
double defaultDpi() {
    static const double dpi = [] {
        QFont probe;
        probe.setPointSizeF(7200);
        const double pixels = QFontInfo(probe).pixelSize();
        return pixels > 0 ? pixels / 100.0 : 72.0;
    }();
    return dpi;
}

QFont qFont(const TextAttributes& a, double kern, const QPaintDevice*) {
    QFont font(QString::fromStdString(a.fontFamily));
    font.setBold(a.bold);
    font.setItalic(a.italic);
    font.setPointSizeF(std::max(a.fontSize, 0.01) * 72.0 / defaultDpi());
    font.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    font.setKerning(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QString layoutString(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}


// Lines wrapped at `wrapWidth` and stacked at the fixed line height, each placed by the alignment
// inside a box `boxWidth` wide.
LaidOutText layOut(const QString& text, const TextAttributes& a, double kern, double wrapWidth, double boxWidth,
                   Text2DHorizontalAlignment alignment, const QPaintDevice* device) {
    LaidOutText out;
    out.layout = std::make_unique<QTextLayout>(text, qFont(a, kern, device));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    out.layout->setTextOption(option);
    QFontMetricsF metrics(out.layout->font());
    out.layout->beginLayout();
    double top = 0;
    for (;;) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(wrapWidth, 1.0));
        const double natural = line.naturalTextWidth();
        double x = 0;
        if (alignment == Text2DHorizontalAlignment::center) x = (boxWidth - natural) / 2;
        else if (alignment == Text2DHorizontalAlignment::right) x = boxWidth - natural;
        // The baseline sits a descent above the bottom of the fixed-height line.
        line.setPosition(QPointF(x, top + a.lineHeight - metrics.descent() - line.ascent()));
        out.usedRects.emplace_back(x, top, natural, a.lineHeight);
        out.width = std::max(out.width, natural);
        top += a.lineHeight;
    }
    out.layout->endLayout();
    out.height = top;
    return out;
}

}  // namespace detail

double renderScaleFor(QSizeF canvas) {
    return std::max(std::min(canvas.width(), canvas.height()) / 1080.0, 0.0001);
}

std::vector<double> normalizedLetterSpacingValues(std::vector<double> values) {
    if (values.empty()) return {0};
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

std::vector<RenderUnit> makeRenderUnits(const std::vector<Text2DUnit>& units,
                                        const std::map<Uuid, OverlayMediaFrame>& frames, double t) {
    std::vector<RenderUnit> out;
    out.reserve(units.size());
    for (const auto& u : units) {
        RenderUnit r;
        if (auto it = frames.find(u.id); it != frames.end()) r.mediaSample = OverlayMediaSample::of(it->second);
        r.unit = animatedPropertyValues(u, t);
        r.letterSpacingMeasurementValues = normalizedLetterSpacingValues(measuredLetterSpacings(u));
        r.animationContext = AnimationContext{u, t, 0};
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<LayoutItem> layoutItems(const std::vector<RenderUnit>& units, const std::string& cacheNamespace,
                                    QSizeF canvas) {
    std::vector<LayoutItem> items;
    const double W = canvas.width(), H = canvas.height();
    const double A = renderScaleFor(canvas);
    const double M = std::max(W - 40 * A, 1.0);
    for (const auto& r : units) {
        const Text2DUnit& u = r.unit;
        LayoutItem item;
        QSizeF size;
        if (u.contentKind == Text2DContentKind::image) {
            const double w = u.textBoxWidth ? *u.textBoxWidth : u.imageWidth ? std::max(*u.imageWidth, 1.0) : 300;
            const double h = u.textBoxHeight ? *u.textBoxHeight : u.imageHeight ? std::max(*u.imageHeight, 1.0) : 200;
            size = QSizeF(std::max(w * A, 1.0), std::max(h * A, 1.0));
        } else {
            std::optional<double> boxW, boxH;
            if (u.textBoxWidth) boxW = std::max(*u.textBoxWidth * A, 1.0);
            if (u.textBoxHeight) boxH = std::max(*u.textBoxHeight * A, 1.0);
            auto& a = item.attributes;
            resolveFont(u.fontName, a);
            a.fontSize = std::max(u.fontSize * A, 1.0);
            a.alignment = u.horizontalAlignment;
            a.lineHeight = std::max(a.fontSize * u.lineHeight, 1.0);
            a.foreground = qColor(u.fillColorHex);
            a.kern = u.letterSpacing * A;
            if (u.shadowEnabled) {
                a.shadow = true;
                a.shadowAlpha = std::min(u.shadowOpacity, 1.0);
                a.shadowOffset = QPointF(u.shadowOffsetX * A, -u.shadowOffsetY * A);
                a.shadowBlur = u.shadowBlur * A;
            }
            std::string spacings;
            for (double v : r.letterSpacingMeasurementValues) spacings += (spacings.empty() ? "" : ",") + fmt3(v);
            const std::string key =
                    joinKey({cacheNamespace, u.text, fmt3(A), fmt3(M), boxW ? fmt3(*boxW) : "auto",
                             boxH ? fmt3(*boxH) : "auto", u.fontName, fmt3(u.fontSize), fmt3(u.lineHeight), spacings,
                             alignmentWord(u.horizontalAlignment), u.fillColorHex, shadowDescriptor(u)});
            if (auto cached = measurementCache().get(key)) {
                size = *cached;
            } else {
                const QString text = layoutString(u.text);
                double width = boxW ? *boxW : 1;
                if (!boxW)
                    for (double v : r.letterSpacingMeasurementValues)
                        width = std::max(width, std::ceil(layOut(text, a, v * A, M, M, Text2DHorizontalAlignment::left,
                                                                  referenceDevice()).width));
                double height = boxH ? *boxH : 1;
                if (!boxH)
                    for (double v : r.letterSpacingMeasurementValues)
                        height = std::max(height, layOut(text, a, v * A, width, width, Text2DHorizontalAlignment::left,
                                                         referenceDevice()).height);
                size = QSizeF(width, height);
                measurementCache().put(key, size, 1);
            }
        }
        item.unit = u;
        item.letterSpacingMeasurementValues = r.letterSpacingMeasurementValues;
        item.animationContext = r.animationContext;
        item.mediaSample = OverlayMediaSample::poster();
        for (const auto& other : units)
            if (other.unit.id == u.id) {
                item.mediaSample = other.mediaSample;
                break;
            }
        item.center = QPointF(u.x * A + W / 2, H / 2 - u.y * A);
        item.rect = QRectF(item.center.x() - size.width() / 2, item.center.y() - size.height() / 2, size.width(),
                           size.height());
        item.renderScale = A;
        item.cacheNamespace = cacheNamespace;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<LayoutItem> layoutStaticItems(const std::vector<Text2DUnit>& units, const std::string& cacheNamespace,
                                          QSizeF canvas) {
    std::vector<RenderUnit> rs;
    for (const auto& u : units) {
        RenderUnit r;
        r.unit = u;
        r.letterSpacingMeasurementValues = normalizedLetterSpacingValues(measuredLetterSpacings(u));
        rs.push_back(std::move(r));
    }
    return layoutItems(rs, cacheNamespace, canvas);
}

double rasterPadding(const LayoutItem& item, double extra) {
    const auto& u = item.unit;
    const double base = lineOverflow(item) + extra;
    if (!u.shadowEnabled) return base;
    const double A = item.renderScale;
    return std::ceil(base + 2 * std::max(u.shadowBlur * A, 0.0) +
                     std::max(std::abs(u.shadowOffsetX * A), std::abs(u.shadowOffsetY * A)) + 2);
}

double rasterScale(const QPainter* painter, const LayoutItem& item, QSizeF size) {
    const double d = deviceScale(painter);
    if (item.unit.contentKind == Text2DContentKind::image) return limitedRasterScale(2 * d, 8, size);
    const double k = std::max(std::abs(item.unit.scale), 0.0001);
    return limitedRasterScale(2 * d * k, std::numeric_limits<double>::infinity(), size);
}

QRectF rasterDrawRect(const LayoutItem& item, double padding) {
    const double k = std::abs(item.unit.scale) > 0.0001 ? std::abs(item.unit.scale) : 0.0001;
    const QSizeF size(item.rect.width() * k, item.rect.height() * k);
    QRectF r(item.center.x() - size.width() / 2, item.center.y() - size.height() / 2, size.width(), size.height());
    return r.adjusted(-k * padding, -k * padding, k * padding, k * padding);
}

std::optional<RasterizedImage> rasterize(const QPainter* painter, const LayoutItem& item, double extra) {
    const double p = rasterPadding(item, extra);
    const double W = std::ceil(item.rect.width() + 2 * p), H = std::ceil(item.rect.height() + 2 * p);
    if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return std::nullopt;
    const double s = rasterScale(painter, item, QSizeF(W, H));
    const bool video = item.unit.isVideoOverlay();
    const std::string key = rasterKey(item, p, s);
    if (!video)
        if (auto cached = rasterCache().get(key)) return cached;
    const int pw = std::max(1, int(std::ceil(W * s))), ph = std::max(1, int(std::ceil(H * s)));
    QImage bitmap(pw, ph, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return std::nullopt;
    bitmap.setDotsPerMeterX(2835);
    bitmap.setDotsPerMeterY(2835);
    bitmap.fill(Qt::transparent);
    {
        QPainter raster(&bitmap);
        raster.setRenderHint(QPainter::Antialiasing, true);
        raster.setRenderHint(QPainter::TextAntialiasing, true);
        raster.scale(double(pw) / W, double(ph) / H);
        const QRectF content(p, p, item.rect.width(), item.rect.height());
        if (item.unit.contentKind == Text2DContentKind::image)
            drawImageContent(raster, item, content);
        else
            drawText(raster, item, content);
    }
    bitmap.setDevicePixelRatio(s);
    RasterizedImage result{bitmap, p, QSizeF(W, H)};
    if (!video) rasterCache().put(key, result, std::size_t(pw) * std::size_t(ph) * 4);
    return result;
}

QImage cachedImage(const LayoutItem& item) {
    const auto& u = item.unit;
    if (!u.imageData) return {};
    const std::string key = item.cacheNamespace + "-" + u.id.uuidString() + "-" + u.imageRevision.uuidString() + "-" +
                            std::to_string(u.imageData->size());
    if (auto cached = imageCache().get(key)) return *cached;
    QImage decoded = QImage::fromData(u.imageData->data(), int(u.imageData->size()));
    if (decoded.isNull()) return {};
    decoded = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    imageCache().put(key, decoded,
                     std::max<std::size_t>(1, std::size_t(decoded.width()) * std::size_t(decoded.height()) * 4));
    return decoded;
}

void drawText(QPainter& painter, const LayoutItem& item, QRectF rect) {
    const auto& u = item.unit;
    if (!item.attributes.isText()) return;
    const auto alignment = u.visibleWordCount ? Text2DHorizontalAlignment::left : item.attributes.alignment;
    const LaidOutText text = layOut(layoutString(displayedText(u)), item.attributes, item.attributes.kern, rect.width(),
                                    rect.width(), alignment, painter.device());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (item.attributes.shadow) drawShadow(painter, item, rect, text);
    if (u.textBackgroundEnabled) {
        const QColor fill = qColor(u.textBackgroundColorHex);
        for (const QRectF& used : text.usedRects)
            if (used.width() > 0 && used.height() > 0)
                painter.fillRect(QRectF(rect.x() + used.x(), rect.y() + used.y(), used.width(), used.height()), fill);
    }
    painter.setPen(item.attributes.foreground);
    text.layout->draw(&painter, rect.topLeft());
    painter.restore();
}

namespace {

void turnedAboutCenter(QPainter& painter, const LayoutItem& item, bool turn) {
    if (!turn) return;
    painter.translate(item.center);
    painter.scale(-1, -1);
    painter.translate(-item.center);
}

void drawRaster(QPainter& painter, const LayoutItem& item, const QImage& image, double padding,
                QPainter::CompositionMode mode, double opacity) {
    const bool turn = item.unit.contentKind == Text2DContentKind::text && item.unit.scale <= -0.0001;
    painter.save();
    turnedAboutCenter(painter, item, turn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(mode);
    painter.setOpacity(opacity);
    painter.drawImage(rasterDrawRect(item, padding), image);
    painter.restore();
}

}  // namespace

void drawTextItem(QPainter& painter, const LayoutItem& item, double alpha) {
    if (alpha < 1) {
        // The text and its line boxes fade as one layer.
        if (auto raster = rasterize(&painter, item, 0))
            drawRaster(painter, item, raster->image, raster->padding, QPainter::CompositionMode_SourceOver, alpha);
        return;
    }
    double k = item.unit.scale;
    if (std::abs(k) < 0.0001) k = 0.0001;
    painter.save();
    painter.translate(item.center);
    painter.scale(k, k);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double w = item.rect.width(), h = item.rect.height();
    drawText(painter, item, QRectF(-w / 2, -h / 2, w, h));
    painter.restore();
}

void drawLayoutItem(QPainter& painter, const LayoutItem& item, QPainter::CompositionMode mode) {
    const auto& u = item.unit;
    if (u.isVideoOverlay() && item.mediaSample.kind == OverlayMediaSample::Kind::unavailable) return;
    const auto& context = item.animationContext;
    if (context && u.contentKind == Text2DContentKind::text && isSliceAnimationPreset(context->sourceUnit.animationPreset)) {
        drawAnimatedTextSlices(painter, item, context->sourceUnit, mode, context->sceneTime,
                               context->minimumEntranceOpacity);
        return;
    }
    if (!(u.opacity > 0)) return;  // also a NaN
    const double o = std::min(u.opacity, 1.0);
    const double b = std::max(u.textBlur * item.renderScale, 0.0);
    const double q = std::ceil(3 * b);
    if (context)
        if (auto progress = glassRevealProgress(context->sourceUnit, context->sceneTime))
            if (drawGlassReveal(painter, item, mode, *progress, b, b >= 0.5 ? q : 0, o)) return;
    if (u.contentKind == Text2DContentKind::text && mode == QPainter::CompositionMode_SourceOver && !u.shadowEnabled &&
        b < 0.5) {
        drawTextItem(painter, item, o);
        return;
    }
    if (b >= 0.5) {
        auto raster = rasterize(&painter, item, q);
        if (!raster) return;
        const double pixelRadius = b * raster->image.devicePixelRatio();
        QImage blurred = gaussianBlurred(raster->image, pixelRadius);
        blurred.setDevicePixelRatio(raster->image.devicePixelRatio());
        drawRaster(painter, item, blurred.isNull() ? raster->image : blurred, raster->padding, mode, o);
        return;
    }
    auto raster = rasterize(&painter, item, 0);
    if (!raster) return;
    drawRaster(painter, item, raster->image, raster->padding, mode, o);
}

void drawLayoutItems(QPainter& painter, const std::vector<LayoutItem>& items, QPainter::CompositionMode mode) {
    for (const auto& item : items) drawLayoutItem(painter, item, mode);
}

QImage gaussianBlurred(const QImage& source, double radius) {
    if (source.isNull()) return {};
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!(radius >= 0.5)) return image;
    // Three box passes each way approximate a Gaussian of this standard deviation.
    const double sigma = radius;
    const int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) /
                                (-4 * lower - 4));
    const int w = image.width(), h = image.height();
    std::vector<float> a(std::size_t(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float* px = &a[(std::size_t(y) * w + x) * 4];
            px[0] = float(qRed(line[x]));
            px[1] = float(qGreen(line[x]));
            px[2] = float(qBlue(line[x]));
            px[3] = float(qAlpha(line[x]));
        }
    }
    // One box pass along rows (stride 1) or columns (stride w), treating outside pixels as clear.
    auto box = [&](std::vector<float>& in, std::vector<float>& out, int r, bool rows) {
        const int count = rows ? h : w, length = rows ? w : h;
        const std::size_t step = rows ? 4 : std::size_t(w) * 4;
        const float norm = 1.0f / float(2 * r + 1);
        for (int c = 0; c < count; ++c) {
            const std::size_t base = rows ? std::size_t(c) * w * 4 : std::size_t(c) * 4;
            for (int ch = 0; ch < 4; ++ch) {
                float sum = 0;
                for (int i = 0; i <= std::min(r, length - 1); ++i) sum += in[base + i * step + ch];
                for (int i = 0; i < length; ++i) {
                    out[base + i * step + ch] = sum * norm;
                    const int add = i + r + 1, remove = i - r;
                    if (add < length) sum += in[base + add * step + ch];
                    if (remove >= 0) sum -= in[base + remove * step + ch];
                }
            }
        }
    };
    for (int pass = 0; pass < passes; ++pass) {
        const int size = pass < m ? lower : upper;
        const int r = (size - 1) / 2;
        box(a, b, r, true);
        box(b, a, r, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float* px = &a[(std::size_t(y) * w + x) * 4];
            const int alpha = std::clamp(int(std::lround(px[3])), 0, 255);
            auto channel = [&](float v) { return std::clamp(int(std::lround(v)), 0, alpha); };
            line[x] = qRgba(channel(px[0]), channel(px[1]), channel(px[2]), alpha);
        }
    }
    return out;
}

std::size_t rasterCacheCount() { return rasterCache().count(); }
std::size_t imageCacheCount() { return imageCache().count(); }
std::size_t measurementCacheCount() { return measurementCache().count(); }

}  // namespace Text2DRenderer

OverlayFrameContent overlayFrameContent(const PivoraState& state) {
    return {state.values().text2DUnits, state.totalDuration(), state.values().id};
}

namespace {

// The background under a scene, from the frame with it (A) and without it (B), both premultiplied:
// A = B + (1 − αB) · G, so G = (A − B) / (1 − αB) wherever the scene lets any of it through.
QImage recoveredBackground(const QImage& with, const QImage& without) {
    QImage out(with.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    for (int y = 0; y < with.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
        auto* g = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < with.width(); ++x) {
            const int alphaB = qAlpha(b[x]);
            if (alphaB >= 255) continue;
            const double k = 255.0 / (255 - alphaB);
            auto channel = [&](int ca, int cb) { return std::clamp(int(std::lround((ca - cb) * k)), 0, 255); };
            const int alpha = channel(qAlpha(a[x]), alphaB);
            g[x] = qRgba(std::min(channel(qRed(a[x]), qRed(b[x])), alpha), std::min(channel(qGreen(a[x]), qGreen(b[x])), alpha),
                         std::min(channel(qBlue(a[x]), qBlue(b[x])), alpha), alpha);
        }
    }
    return out;
}

}  // namespace

bool hasBehindOverlaysAt(const OverlayFrameContent& content, double sceneTime) {
    for (const auto& u : text2DItemsShownAt(content.units, sceneTime, content.totalDuration))
        if (!isRenderedIn3D(u) && u.renderPlacement == Text2DRenderPlacement::behind3DDevices) return true;
    return false;
}

bool compositeOverlays(QImage& frame, const OverlayFrameContent& content, double sceneTime, QSizeF logicalSize,
                       const std::map<Uuid, OverlayMediaFrame>& frames, const QImage* sceneAlone) {
    if (content.empty() || frame.isNull()) return false;
    const auto shown = text2DItemsShownAt(content.units, sceneTime, content.totalDuration);
    std::vector<Text2DUnit> drawn;
    for (const auto& u : shown)
        if (!isRenderedIn3D(u)) drawn.push_back(u);
    if (drawn.empty()) return false;
    const auto units = Text2DRenderer::makeRenderUnits(drawn, frames, sceneTime);
    std::vector<Text2DRenderer::RenderUnit> behind, front;
    for (const auto& r : units)
        (r.unit.renderPlacement == Text2DRenderPlacement::behind3DDevices ? behind : front).push_back(r);
    const QSizeF pixels(frame.width(), frame.height());
    const QSizeF logical = logicalSize.width() > 0 && logicalSize.height() > 0 ? logicalSize : pixels;
    const QImage::Format original = frame.format();
    QImage canvas = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage background;
    if (sceneAlone && !behind.empty() && sceneAlone->size() == frame.size()) {
        const QImage alone = sceneAlone->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        background = recoveredBackground(canvas, alone);
        canvas = alone;
    }
    canvas.setDotsPerMeterX(2835);
    canvas.setDotsPerMeterY(2835);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(pixels.width() / logical.width(), pixels.height() / logical.height());
        // The top-most behind overlay first, each under what is already there.
        std::reverse(behind.begin(), behind.end());
        for (const auto& item : Text2DRenderer::layoutItems(behind, content.cacheNamespace, logical))
            Text2DRenderer::drawLayoutItem(painter, item, QPainter::CompositionMode_DestinationOver);
        if (!background.isNull()) {
            painter.save();
            painter.resetTransform();
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            painter.drawImage(0, 0, background);
            painter.restore();
        }
        for (const auto& item : Text2DRenderer::layoutItems(front, content.cacheNamespace, logical))
            Text2DRenderer::drawLayoutItem(painter, item, QPainter::CompositionMode_SourceOver);
    }
    frame = canvas.convertToFormat(original);
    return true;
}

}  // namespace pivora
