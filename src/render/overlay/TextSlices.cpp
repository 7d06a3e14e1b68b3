#include "render/overlay/TextSlices.h"

#include "model/overlays/Text2DEvaluation.h"
#include "render/overlay/OverlayText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace pivora {

using namespace Text2DRenderer::detail;

namespace {

bool intersects(Utf16Range a, Utf16Range b) {
    return std::max(a.first, b.first) < std::min(a.first + a.second, b.first + b.second);
}

struct SliceLayout {
    LaidOutText text;
    double boxWidth = 0;
    double lineHeight = 0;

    // The lines' share of a character range, united.
    QRectF boundingRect(Utf16Range range) const {
        QRectF united;
        for (int i = 0; i < text.layout->lineCount(); ++i) {
            const QTextLine line = text.layout->lineAt(i);
            const int ls = line.textStart(), le = ls + line.textLength();
            const int s = std::max(range.first, ls), e = std::min(range.first + range.second, le);
            if (s >= e) continue;
            const double x1 = line.cursorToX(s), x2 = line.cursorToX(e);
            const QRectF part(std::min(x1, x2), text.usedRects[std::size_t(i)].y(), std::abs(x2 - x1), lineHeight);
            united = united.isNull() ? part : united.united(part);
        }
        return united;
    }
    std::optional<QRectF> lineRectOf(int position) const {
        for (int i = 0; i < text.layout->lineCount(); ++i) {
            const QTextLine line = text.layout->lineAt(i);
            if (position >= line.textStart() && position < line.textStart() + std::max(line.textLength(), 1))
                return QRectF(0, text.usedRects[std::size_t(i)].y(), boxWidth, lineHeight);
        }
        return std::nullopt;
    }
};

std::vector<Utf16Range> wordRanges(const QString& text) {
    std::vector<Utf16Range> ranges;
    static const QRegularExpression expression(QStringLiteral("\\S+|\\s+"));
    auto it = expression.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        ranges.emplace_back(int(match.capturedStart()), int(match.capturedLength()));
    }
    return ranges;
}

std::vector<Utf16Range> characterRanges(const QString& text) {
    std::vector<Utf16Range> ranges;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    for (int next = int(finder.toNextBoundary()); next != -1; next = int(finder.toNextBoundary())) {
        if (next > start) ranges.emplace_back(start, next - start);
        start = next;
    }
    return ranges;
}

}  // namespace

std::optional<Utf16Range> lastWordRange(const std::string& text) {
    static const QRegularExpression expression(QStringLiteral("\\S+"));
    std::optional<Utf16Range> last;
    auto it = expression.globalMatch(QString::fromStdString(text));
    while (it.hasNext()) {
        const auto match = it.next();
        last = Utf16Range{int(match.capturedStart()), int(match.capturedLength())};
    }
    return last;
}

std::vector<Text2DAnimationSlice> makeTextSlices(const Text2DRenderer::LayoutItem& item, Text2DAnimationSplit split,
                                                 bool clip, std::optional<Utf16Range> lastWord) {
    std::vector<Text2DAnimationSlice> slices;
    if (item.unit.text.empty() || !item.attributes.isText()) return slices;
    const QString text = layoutString(item.unit.text);
    SliceLayout layout{layOut(text, item.attributes, item.attributes.kern, item.rect.width(), item.rect.width(),
                              item.attributes.alignment, referenceDevice()),
                       item.rect.width(), item.attributes.lineHeight};
    auto sliceOf = [&](Utf16Range range) {
        Text2DAnimationSlice slice;
        slice.layoutRect = layout.boundingRect(range);
        if (clip && range.second > 0) slice.maskRect = layout.lineRectOf(range.first);
        slice.delaysAsLastWord = lastWord && intersects(*lastWord, range);
        return slice;
    };
    if (split == Text2DAnimationSplit::line) {
        for (int i = 0; i < layout.text.layout->lineCount(); ++i) {
            const QTextLine line = layout.text.layout->lineAt(i);
            const Utf16Range C{line.textStart(), line.textLength()};
            if (!lastWord || !intersects(*lastWord, C)) {
                Text2DAnimationSlice slice;
                slice.layoutRect = layout.text.usedRects[std::size_t(i)];
                if (clip) slice.maskRect = QRectF(0, layout.text.usedRects[std::size_t(i)].y(), layout.boxWidth,
                                                  layout.lineHeight);
                slices.push_back(slice);
                continue;
            }
            const int s = std::max(C.first, lastWord->first);
            const int e = std::min(C.first + C.second, lastWord->first + lastWord->second);
            if (C.first < s) slices.push_back(sliceOf({C.first, s - C.first}));
            slices.push_back(sliceOf({s, e - s}));
            if (C.first + C.second > e) slices.push_back(sliceOf({e, C.first + C.second - e}));
        }
        return slices;
    }
    std::vector<Utf16Range> ranges;
    if (split == Text2DAnimationSplit::character) {
        ranges = characterRanges(text);
        if (ranges.size() > 200) ranges = wordRanges(text);
    } else {
        ranges = wordRanges(text);
    }
    for (const auto& range : ranges) slices.push_back(sliceOf(range));
    return slices;
}

std::optional<RasterSliceImage> makeRasterSliceImage(const Text2DRenderer::RasterizedImage& raster, QRectF slice,
                                                     double blur) {
    const double w = raster.size.width(), h = raster.size.height();
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const double sx = raster.image.width() / w, sy = raster.image.height() / h;
    if (!(sx > 0) || !(sy > 0)) return std::nullopt;
    const QRect extent(0, 0, raster.image.width(), raster.image.height());
    const QRectF moved = slice.translated(raster.padding, raster.padding);
    const QRect pixels =
            QRectF(moved.x() * sx, moved.y() * sy, moved.width() * sx, moved.height() * sy).toAlignedRect() & extent;
    if (pixels.isEmpty()) return std::nullopt;
    const int grow = int(std::ceil(3 * std::max(blur, 0.0)));
    const QRect expanded = pixels.adjusted(-grow, -grow, grow, grow) & extent;
    QImage source = raster.image;
    source.setDevicePixelRatio(1);
    QImage cut(expanded.size(), QImage::Format_ARGB32_Premultiplied);
    cut.fill(Qt::transparent);
    {
        QPainter p(&cut);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(pixels.topLeft() - expanded.topLeft(), source, pixels);
    }
    if (blur >= 0.5) {
        cut = Text2DRenderer::gaussianBlurred(cut, blur);
        if (cut.isNull()) return std::nullopt;
    }
    return RasterSliceImage{cut, QRectF(expanded.x() / sx, expanded.y() / sy, expanded.width() / sx,
                                        expanded.height() / sy)};
}

namespace Text2DRenderer {

void drawAnimatedTextSlices(QPainter& painter, const LayoutItem& item, const Text2DUnit& s,
                            QPainter::CompositionMode mode, double t, double m) {
    const Text2DUnit& v = item.unit;
    const double A = item.renderScale;
    const double k = std::abs(v.scale) >= 0.0001 ? std::abs(v.scale) : 0.0001;
    const double o = std::isnan(v.opacity) ? 0 : std::clamp(v.opacity, 0.0, 1.0);
    const Text2DOpacityPhase P = m > 0 ? opacityPhase(s, t) : Text2DOpacityPhase::steady;
    if (o == 0 && P != Text2DOpacityPhase::entering) return;
    const auto split = s.effectiveAnimationSplit();
    const bool clip = s.animationPreset == Text2DAnimationPreset::reveal ||
                      (s.animationPreset == Text2DAnimationPreset::fadeUp && s.animationClip);
    const auto lastWord = s.animationLastWordDelay > 0 ? lastWordRange(s.text) : std::nullopt;
    const auto slices = makeTextSlices(item, split, clip, lastWord);
    if (slices.empty()) return;
    std::optional<int> lastWordIndex;
    for (std::size_t j = 0; j < slices.size(); ++j)
        if (slices[j].delaysAsLastWord) {
            lastWordIndex = int(j);
            break;
        }
    const int n = int(slices.size());
    std::vector<Text2DAnimationVisual> visuals;
    std::vector<double> effective;
    bool anyVisible = false;
    for (int j = 0; j < n; ++j) {
        const auto visual = animationVisual(s, j, n, lastWordIndex, t);
        double e = visual.opacity * o;
        if (P != Text2DOpacityPhase::exiting && visual.opacityPhase != Text2DOpacityPhase::exiting &&
            (P == Text2DOpacityPhase::entering || visual.opacityPhase == Text2DOpacityPhase::entering))
            e = std::max(e, m);
        anyVisible = anyVisible || e > 0;
        visuals.push_back(visual);
        effective.push_back(e);
    }
    if (!anyVisible) return;
    const double Y = animationBlurMargin(s) * A * k;
    const auto raster = rasterize(&painter, item, Y >= 0.5 ? std::ceil(3 * Y) : 0);
    if (!raster) return;
    const bool turn = v.scale <= -0.0001;
    bool atRest = true;
    for (int j = 0; j < n; ++j)
        if (!visuals[std::size_t(j)].sameMotion(Text2DAnimationVisual::identity()) ||
            std::clamp(effective[std::size_t(j)], 0.0, 1.0) != o)
            atRest = false;
    const QRectF D = rasterDrawRect(item, raster->padding);
    if (atRest) {
        painter.save();
        if (turn) {
            painter.translate(item.center);
            painter.scale(-1, -1);
            painter.translate(-item.center);
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(mode);
        painter.setOpacity(o);
        painter.drawImage(D, raster->image);
        painter.restore();
        return;
    }
    painter.save();
    if (turn) {
        painter.translate(item.center);
        painter.scale(-1, -1);
        painter.translate(-item.center);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPointF B(item.center.x() - item.rect.width() * k / 2, item.center.y() - item.rect.height() * k / 2);
    const double qx = raster->size.width() > 0 ? D.width() / raster->size.width() : 0;
    const double qy = raster->size.height() > 0 ? D.height() / raster->size.height() : 0;
    auto placed = [&](const QRectF& r) { return QRectF(B.x() + r.x() * k, B.y() + r.y() * k, r.width() * k, r.height() * k); };
    for (int j = 0; j < n; ++j) {
        const auto& slice = slices[std::size_t(j)];
        const auto& V = visuals[std::size_t(j)];
        const double a = std::clamp(effective[std::size_t(j)], 0.0, 1.0);
        if (a == 0 || !(slice.layoutRect.width() > 0) || !(slice.layoutRect.height() > 0)) continue;
        const double r = std::max(V.blur * A * k, 0.0);
        const auto cut = makeRasterSliceImage(*raster, slice.layoutRect, r);
        if (!cut) continue;
        painter.save();
        if (slice.maskRect) painter.setClipRect(placed(*slice.maskRect), Qt::IntersectClip);
        const QRectF R = placed(slice.layoutRect);
        const double dx = V.x * A * k, dy = V.y * A * k;
        painter.translate(R.center().x() + dx, R.center().y() + dy);
        painter.rotate(V.rotation);
        const double scale = std::max(V.scale, 0.0001);
        painter.scale(scale, scale);
        painter.translate(-R.center().x(), -R.center().y());
        painter.setCompositionMode(mode);
        painter.setOpacity(a);
        painter.drawImage(QRectF(D.x() + cut->rasterPointRect.x() * qx, D.y() + cut->rasterPointRect.y() * qy,
                                 cut->rasterPointRect.width() * qx, cut->rasterPointRect.height() * qy),
                          cut->image);
        painter.restore();
    }
    painter.restore();
}

}  // namespace Text2DRenderer

}  // namespace pivora
