#include "ui/canvas/TransformGizmoOverlayView.h"

#include "canvas/gizmo/TransformGizmoOverlayModel.h"
#include "ui/canvas/GizmoHandleAccessibility.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace pivora {

namespace {

using Type = TransformGizmoTransformType;

QPointF qp(glm::dvec2 p) { return {p.x, p.y}; }

QColor overlayAxisColor(TransformGizmoAxis axis) {
    switch (axis) {
        case TransformGizmoAxis::x: return QColor::fromRgbF(1.0f, 0.31f, 0.39f);
        case TransformGizmoAxis::y: return QColor::fromRgbF(0.32f, 0.88f, 0.48f);
        case TransformGizmoAxis::z: return QColor::fromRgbF(0.18f, 0.59f, 1.0f);
    }
    return Qt::white;
}

const QColor kYellow = QColor::fromRgbF(1.0f, 0.8f, 0.0f);
const QColor kRed = QColor::fromRgbF(1.0f, 0.23f, 0.19f);
const QColor kGray = QColor::fromRgbF(0.56f, 0.56f, 0.58f);
const QColor kDarkGray = QColor::fromRgbF(0.33f, 0.33f, 0.33f);

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

QPen pen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin) {
    QPen p(color, width, Qt::SolidLine, cap, join);
    return p;
}

// Black under white under red, so a stroke reads on any background.
void haloStroke(QPainter& painter, const QPainterPath& path, double width) {
    painter.strokePath(path, pen(withAlpha(Qt::black, 0.25), width + 3));
    painter.strokePath(path, pen(withAlpha(Qt::white, 0.85), width + 1.5));
    painter.strokePath(path, pen(kRed, width));
}

QPainterPath polyline(const std::vector<glm::dvec2>& points, bool closed) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(qp(points.front()));
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(qp(points[i]));
    if (closed) path.closeSubpath();
    return path;
}

QPainterPath anchorDot(glm::dvec2 p) {
    QPainterPath path;
    path.addEllipse(QRectF(p.x - 4, p.y - 4, 8, 8));
    return path;
}

// The taken samples (front or back) as open runs; the seam needs no join since the ends coincide.
QPainterPath ringPath(const std::vector<TransformGizmoOverlaySample>& samples, bool drawsFront) {
    QPainterPath path;
    bool previousTaken = false;
    for (const auto& sample : samples) {
        const bool taken = sample.isFrontFacing == drawsFront;
        if (taken) {
            if (previousTaken) path.lineTo(qp(sample.point));
            else path.moveTo(qp(sample.point));
        }
        previousTaken = taken;
    }
    return path;
}

QPainterPath arrowPath(glm::dvec2 start, glm::dvec2 end, bool emphasized) {
    QPainterPath path;
    const glm::dvec2 d = end - start;
    const double length = std::hypot(d.x, d.y);
    if (!(length > 1)) return path;
    const glm::dvec2 u = d / length, p(-u.y, u.x);
    const double w = emphasized ? 3.5 : 2.0, h = emphasized ? 11 : 9, k = emphasized ? 22 : 20;
    const glm::dvec2 b = end - u * k;
    path.moveTo(qp(start + p * w));
    path.lineTo(qp(b + p * w));
    path.lineTo(qp(b + p * h));
    path.lineTo(qp(end));
    path.lineTo(qp(b - p * h));
    path.lineTo(qp(b - p * w));
    path.lineTo(qp(start - p * w));
    path.closeSubpath();
    return path;
}

double handleOpacity(const TransformGizmoOverlayModel& model, const TransformGizmoOverlayHandleID& id, double idle) {
    const auto& active = model.activeHandle.get();
    if (!active) return idle;
    return *active == id ? 1.0 : 0.12;
}

void drawRotationFeedback(QPainter& painter, const TransformGizmoRotationIndicator& indicator, QSizeF size) {
    const QColor base = indicator.usesDarkStroke ? kDarkGray : QColor(Qt::white);
    const QColor halo = indicator.usesDarkStroke ? QColor(Qt::white) : QColor(Qt::black);
    const glm::dvec2 c = indicator.center;
    auto radial = [&](double angle, double f1, double f2) {
        const glm::dvec2 r = indicator.dialPoint(angle) - c;
        QPainterPath path;
        path.moveTo(qp(c + f1 * r));
        path.lineTo(qp(c + f2 * r));
        return path;
    };
    // Wedge swept since the press, and the start spoke.
    QPainterPath wedge;
    wedge.moveTo(qp(c));
    for (const auto& p : indicator.arcPoints()) wedge.lineTo(qp(p));
    wedge.closeSubpath();
    painter.fillPath(wedge, withAlpha(base, 0.3));
    QPainterPath startSpoke;
    startSpoke.moveTo(qp(c));
    startSpoke.lineTo(qp(indicator.dialPoint(indicator.startDegrees)));
    painter.strokePath(startSpoke, pen(withAlpha(base, 0.35), 0.75));
    // The ring.
    std::vector<glm::dvec2> ringPoints;
    for (const auto& s : indicator.ring.samples) ringPoints.push_back(s.point);
    const auto ring = polyline(ringPoints, false);
    painter.strokePath(ring, pen(withAlpha(halo, 0.2), 3));
    painter.strokePath(ring, pen(base, 2));
    for (double tick : indicator.tickDegrees()) {
        if (indicator.isIncrementCaptured(tick)) painter.strokePath(radial(tick, 0.94, 1.06), pen(kYellow, 2.25, Qt::RoundCap));
        else painter.strokePath(radial(tick, 0.94, 1.06), pen(withAlpha(base, 0.85), 1.5, Qt::RoundCap));
    }
    for (double peer : indicator.peerDegrees()) {
        const auto mark = radial(peer, 0.92, 1.08);
        painter.strokePath(mark, pen(withAlpha(halo, 0.65), 4));
        painter.strokePath(mark, pen(kRed, 1.5, Qt::RoundCap));
    }
    if (indicator.capture && indicator.capture->isPeer()) {
        const auto& peer = std::get<TransformGizmoRotationCapture::Peer>(indicator.capture->source);
        if (peer.origin) {
            QPainterPath leader;
            leader.moveTo(qp(*peer.origin));
            leader.lineTo(qp(indicator.dialPoint(indicator.degrees)));
            leader.addEllipse(QRectF(peer.origin->x - 4, peer.origin->y - 4, 8, 8));
            painter.strokePath(leader, pen(withAlpha(halo, 0.65), 4));
            painter.strokePath(leader, pen(kRed, 1.5));
        }
    }
    const glm::dvec2 handle = indicator.dialPoint(indicator.degrees);
    QPainterPath spoke;
    spoke.moveTo(qp(c));
    spoke.lineTo(qp(handle));
    painter.strokePath(spoke, pen(overlayAxisColor(indicator.ring.axis), 2));
    QPainterPath dot;
    dot.addEllipse(QRectF(handle.x - 6, handle.y - 6, 12, 12));
    painter.fillPath(dot, indicator.capture && indicator.capture->isPeer() ? kRed : kYellow);

    // The degree label, 28 points above the anchor, kept clear of the edges.
    const double shown = std::abs(indicator.degrees) < 0.05 ? 0.0 : indicator.degrees;
    QString text = QLocale().toString(std::round(shown * 10) / 10, 'f', std::fmod(std::round(shown * 10), 10) == 0 ? 0 : 1);
    text += QStringLiteral("°");
    QFont font = painter.font();
    font.setPointSizeF(11);
    font.setStyleHint(QFont::Monospace);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF labelSize(metrics.horizontalAdvance(text) + 16, metrics.height() + 8);
    const double x = std::min(std::max(size.width() - 48, 48.0), std::max(48.0, indicator.labelAnchor.x));
    const double y = std::min(std::max(size.height() - 16, 16.0), std::max(16.0, indicator.labelAnchor.y - 28));
    const QRectF label(x - labelSize.width() / 2, y - labelSize.height() / 2, labelSize.width(), labelSize.height());
    QPainterPath capsule;
    capsule.addRoundedRect(label, label.height() / 2, label.height() / 2);
    painter.fillPath(capsule, withAlpha(QColor(245, 245, 245), 0.92));
    QColor textColor = Qt::black;
    if (indicator.capture) textColor = indicator.capture->isPeer() ? kRed : QColor(196, 150, 0);
    painter.setPen(textColor);
    painter.drawText(label, Qt::AlignCenter, text);
}

void drawSpatialFeedback(QPainter& painter, const TransformGizmoDragFeedback& feedback) {
    for (const auto& indicator : feedback.deviceAlignments) {
        if (!indicator.plane.empty()) {
            const auto plane = polyline(indicator.plane, true);
            painter.fillPath(plane, withAlpha(kRed, 0.07));
            haloStroke(painter, plane, 1);
            for (const auto& line : indicator.grid) painter.strokePath(polyline(line, false), pen(withAlpha(kRed, 0.35), 0.75));
        }
        haloStroke(painter, polyline({indicator.movingAnchor, indicator.stationaryAnchor}, false), 2);
        for (const auto& mark : indicator.marks) haloStroke(painter, polyline(mark, false), 1.5);
        for (const auto& anchor : {indicator.movingAnchor, indicator.stationaryAnchor}) {
            if (indicator.kind.isBottom()) painter.fillPath(anchorDot(anchor), kRed);
            haloStroke(painter, anchorDot(anchor), 1.5);
        }
    }
    if (const auto& contact = feedback.surface) {
        if (!contact->outline.empty()) {
            const auto outline = polyline(contact->outline, true);
            painter.fillPath(outline, withAlpha(kRed, 0.07));
            haloStroke(painter, outline, 1);
        }
        painter.fillPath(anchorDot(contact->contact), kRed);
        haloStroke(painter, anchorDot(contact->contact), 1.5);
    }
    for (const auto& gap : feedback.spacing) {
        const glm::dvec2 d = gap.end - gap.start;
        const double length = std::max(std::hypot(d.x, d.y), 1.0);
        const glm::dvec2 p = glm::dvec2(-d.y, d.x) / length * 3.0;
        QPainterPath bar;
        bar.moveTo(qp(gap.start));
        bar.lineTo(qp(gap.end));
        bar.moveTo(qp(gap.start - p));
        bar.lineTo(qp(gap.start + p));
        bar.moveTo(qp(gap.end - p));
        bar.lineTo(qp(gap.end + p));
        painter.strokePath(bar, pen(withAlpha(Qt::white, 0.8), 3));
        painter.strokePath(bar, pen(kRed, gap.matched ? 1.5 : 1));
    }
}

}  // namespace

TransformGizmoOverlayView::TransformGizmoOverlayView(QWidget* parent) : QWidget(parent) {
    setObjectName("transformGizmoOverlay");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    installGizmoHandleAccessibility();
}

void TransformGizmoOverlayView::setModel(const std::shared_ptr<TransformGizmoOverlayModel>& model) {
    m_bin.clear();
    m_model = model;
    if (!model) return;
    // Published values change after this signal; the repaint reads them later in the event loop.
    QPointer<TransformGizmoOverlayView> self(this);
    model->objectWillChange.sink([self] {
        if (self) self->update();
    }).store(m_bin);
    update();
}

void TransformGizmoOverlayView::paintEvent(QPaintEvent*) {
    auto model = m_model.lock();
    if (!model) return;
    const auto& snapshot = model->snapshot.get();
    if (!snapshot.isVisible) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& feedback = model->dragFeedback.get();

    if (snapshot.overlaySelectionFrame && snapshot.overlaySelectionFrame->size() == 4)
        painter.strokePath(polyline(*snapshot.overlaySelectionFrame, true), pen(QColor(0, 122, 255), 1.5));
    if (feedback.rotation) {
        drawRotationFeedback(painter, *feedback.rotation, size());
        return;
    }
    // Centre and third guides across the whole canvas.
    if (feedback.verticalGuide) {
        const double x = *feedback.verticalGuide * width();
        painter.setPen(pen(kRed, 1));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    if (feedback.horizontalGuide) {
        const double y = *feedback.horizontalGuide * height();
        painter.setPen(pen(kRed, 1));
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }
    drawSpatialFeedback(painter, feedback);

    auto ringPen = [&](const TransformGizmoOverlayRing& ring) {
        const bool emphasized = model->isEmphasized(ring.handle());
        return pen(emphasized ? kYellow : overlayAxisColor(ring.axis), emphasized ? 5.5 : 3.25, Qt::RoundCap,
                   Qt::RoundJoin);
    };
    for (const auto& ring : snapshot.rings) {
        painter.setOpacity(handleOpacity(*model, ring.handle(), 0.28));
        painter.strokePath(ringPath(ring.samples, false), ringPen(ring));
    }
    for (const auto& arrow : snapshot.arrows) {
        const TransformGizmoOverlayHandleID id{arrow.axis, Type::translate, false, std::nullopt, std::nullopt};
        const bool emphasized = model->isEmphasized(id);
        painter.setOpacity(handleOpacity(*model, id, 0.96));
        painter.fillPath(arrowPath(arrow.start, arrow.end, emphasized), emphasized ? kYellow : overlayAxisColor(arrow.axis));
    }
    for (const auto& ring : snapshot.rings) {
        painter.setOpacity(handleOpacity(*model, ring.handle(), 0.92));
        painter.strokePath(ringPath(ring.samples, true), ringPen(ring));
    }
    if (snapshot.screenMoveCenter) {
        const TransformGizmoOverlayHandleID id{std::nullopt, Type::translate, false, std::nullopt, std::nullopt};
        painter.setOpacity(handleOpacity(*model, id, 1.0));
        QPainterPath disc;
        disc.addEllipse(QRectF(snapshot.screenMoveCenter->x - 10, snapshot.screenMoveCenter->y - 10, 20, 20));
        painter.fillPath(disc, model->isEmphasized(id) ? kYellow : kGray);
    }
    // A prop's outline, its edge handles (in their axis's colour) and its corner handles.
    if (const auto& bounds = snapshot.propBounds) {
        painter.setOpacity(1);
        for (const auto& edge : bounds->edges) painter.strokePath(polyline(edge, false), pen(QColor(0, 122, 255), 1.5));
        for (const auto& midpoint : bounds->midpoints) {
            const TransformGizmoOverlayHandleID id{midpoint.axis, Type::scale, false, std::nullopt, midpoint.id};
            QPainterPath handle;
            handle.addRoundedRect(QRectF(midpoint.point.x - 4, midpoint.point.y - 4, 8, 8), 2, 2);
            painter.fillPath(handle, model->isEmphasized(id) ? kYellow : overlayAxisColor(midpoint.axis));
        }
        for (const auto& corner : bounds->corners) {
            const TransformGizmoOverlayHandleID id{std::nullopt, Type::scale, false, corner.id, std::nullopt};
            QPainterPath handle;
            handle.addRoundedRect(QRectF(corner.point.x - 4, corner.point.y - 4, 8, 8), 2, 2);
            painter.fillPath(handle, model->isEmphasized(id) ? kYellow : QColor(0, 122, 255));
        }
    }
}

}  // namespace pivora
