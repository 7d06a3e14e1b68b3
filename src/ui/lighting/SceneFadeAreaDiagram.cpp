#include "ui/lighting/SceneFadeAreaDiagram.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pivora {

namespace {

constexpr double kMaxHeight = 180;

QRectF centredRect(QPointF centre, double width, double height) {
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

Qt::CursorShape qtCursor(SceneFadeDiagramCursor cursor) {
    switch (cursor) {
    case SceneFadeDiagramCursor::arrow: return Qt::ArrowCursor;
    case SceneFadeDiagramCursor::openHand: return Qt::OpenHandCursor;
    case SceneFadeDiagramCursor::closedHand: return Qt::ClosedHandCursor;
    case SceneFadeDiagramCursor::crosshair: return Qt::CrossCursor;
    case SceneFadeDiagramCursor::resizeRight:
    case SceneFadeDiagramCursor::resizeLeft: return Qt::SizeHorCursor;
    case SceneFadeDiagramCursor::resizeTop:
    case SceneFadeDiagramCursor::resizeBottom: return Qt::SizeVerCursor;
    case SceneFadeDiagramCursor::resizeBottomRight:
    case SceneFadeDiagramCursor::resizeTopLeft: return Qt::SizeFDiagCursor;
    case SceneFadeDiagramCursor::resizeBottomLeft:
    case SceneFadeDiagramCursor::resizeTopRight: return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

bool shiftIsHeld() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); }

}  // namespace

// ---- geometry ----------------------------------------------------------------------------------

SceneFadeDiagramGeometry::SceneFadeDiagramGeometry(const SceneFadeSettings& s, QSizeF size) {
    const double W = size.width(), H = size.height();
    center = QPointF(s.focusX * W, s.focusY * H);
    const double outerW = std::max(s.width, 0.001) * W, outerH = std::max(s.height, 0.001) * H;
    outer = centredRect(center, outerW, outerH);
    const double kept = std::max(1 - s.softness, 0.0);
    core = centredRect(center, kept * outerW, kept * outerH);
    const double radius = std::min(W, H) * s.length * 0.5 + 16;
    const double theta = s.direction * M_PI / 180;
    handle = QPointF(std::clamp(center.x() + radius * std::cos(theta), 8.0, std::max(W - 8, 8.0)),
                     std::clamp(center.y() + radius * std::sin(theta), 8.0, std::max(H - 8, 8.0)));
}

double SceneFadeDiagramGeometry::edgeDistance(QPointF p, const QRectF& box) const {
    if (box.width() <= 0 || box.height() <= 0) return std::numeric_limits<double>::infinity();
    const QPointF d = p - center;
    const double l = length(d);
    if (l == 0) return std::min(box.width(), box.height()) / 2;
    const double ux = d.x() / l, uy = d.y() / l;
    const double e = 1 / std::hypot(ux / (box.width() / 2), uy / (box.height() / 2));
    return std::abs(l - e);
}

std::optional<SceneFadeDiagramGeometry::Target> SceneFadeDiagramGeometry::target(QPointF p) const {
    if (length(p - handle) <= 12) return Target::directionAndLength;
    const double dOuter = edgeDistance(p, outer), dCore = edgeDistance(p, core);
    if (std::min(dOuter, dCore) <= 6) return dOuter > dCore ? Target::feather : Target::size;
    QPainterPath area;
    area.addEllipse(outer);
    if (area.contains(p)) return Target::move;
    return std::nullopt;
}

// ---- drag --------------------------------------------------------------------------------------

SceneFadeDiagramDrag SceneFadeDiagramDrag::begin(SceneFadeDiagramGeometry::Target target, const SceneFadeSettings& s,
                                                 QSizeF size, QPointF start, bool shift) {
    SceneFadeDiagramDrag drag;
    drag.target = target;
    drag.original = s;
    drag.size = size;
    drag.center = QPointF(size.width() * s.focusX, size.height() * s.focusY);
    drag.start = start;
    auto& m = drag.movement;
    m.movementSensitivity = 1;
    m.diagramWidth = size.width();
    m.diagramHeight = size.height();
    m.horizontalTargets = {{-1.0 / 6, 1.0 / 3}, {0, 0.5}, {1.0 / 6, 2.0 / 3}};
    m.verticalTargets = {{1.0 / 6, 1.0 / 3}, {0, 0.5}, {-1.0 / 6, 2.0 / 3}};
    m.anchor = {1, s.focusX - 0.5, 0.5 - s.focusY};
    m.placement = m.anchor;
    m.shiftIsDown = shift;
    drag.angle.centerX = drag.center.x();
    drag.angle.centerY = drag.center.y();
    drag.angle.previousPointerAngle = std::atan2(start.y() - drag.center.y(), start.x() - drag.center.x());
    drag.angle.accumulatedDegrees = s.direction;
    drag.angle.degrees = s.direction;
    return drag;
}

SceneFadeSettings SceneFadeDiagramDrag::settings(QPointF p, bool shift) {
    const SceneFadeSettings& o = original;
    SceneFadeSettings next = o;
    const double ax = std::max(size.width() * o.width * 0.5, 0.001), ay = std::max(size.height() * o.height * 0.5, 0.001);
    auto rho = [&](QPointF q) { return std::hypot((q.x() - center.x()) / ax, (q.y() - center.y()) / ay); };
    switch (target) {
    case SceneFadeDiagramGeometry::Target::move: {
        const QPointF t = p - start;
        movement.update(shift, t.x(), t.y());
        next.focusX = std::clamp(0.5 + movement.placement.offsetX, 0.0, 1.0);
        next.focusY = std::clamp(0.5 - movement.placement.offsetY, 0.0, 1.0);
        break;
    }
    case SceneFadeDiagramGeometry::Target::feather:
        next.softness = std::clamp(o.softness - (rho(p) - rho(start)), 0.01, 1.0);
        break;
    case SceneFadeDiagramGeometry::Target::size: {
        double f = rho(p) / std::max(rho(start), 0.001);
        const double lo = std::max(0.1 / o.width, 0.1 / o.height), hi = std::min(3 / o.width, 3 / o.height);
        f = std::min(std::max(f, lo), hi);
        next.width = o.width * f;
        next.height = o.height * f;
        break;
    }
    case SceneFadeDiagramGeometry::Target::directionAndLength: {
        angle.update(shift, p.x(), p.y());
        next.direction = angle.degrees;
        const double shorter = std::max(std::min(size.width(), size.height()), 1.0);
        next.length = std::clamp(o.length + (length(p - center) - length(start - center)) * 2 / shorter, 0.01, 2.0);
        break;
    }
    }
    return next;
}

SceneFadeDiagramCursor sceneFadeResizeCursor(double dx, double dy) {
    const double k = std::round(std::atan2(dy, dx) / (M_PI / 4));  // halves away from zero
    const int i = ((int(k) + 8) % 8 + 8) % 8;
    static constexpr SceneFadeDiagramCursor positions[8] = {
        SceneFadeDiagramCursor::resizeRight, SceneFadeDiagramCursor::resizeBottomRight,
        SceneFadeDiagramCursor::resizeBottom, SceneFadeDiagramCursor::resizeBottomLeft,
        SceneFadeDiagramCursor::resizeLeft, SceneFadeDiagramCursor::resizeTopLeft,
        SceneFadeDiagramCursor::resizeTop, SceneFadeDiagramCursor::resizeTopRight};
    return positions[i];
}

// ---- widget ------------------------------------------------------------------------------------

SceneFadeAreaDiagram::SceneFadeAreaDiagram(Binding<SceneFadeSettings> settings, double ratio,
                                           std::function<void()> willDrag, std::function<void()> didEndDrag,
                                           QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_ratio(ratio), m_willDrag(std::move(willDrag)),
      m_didEndDrag(std::move(didEndDrag)) {
    setObjectName("fadeAreaDiagram");
    setAccessibleName("Fade area diagram");
    setAccessibleDescription("Drag the area or its handles. Exact values are available below.");
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

SceneFadeAreaDiagram::~SceneFadeAreaDiagram() = default;

void SceneFadeAreaDiagram::setRatio(double ratio) {
    if (ratio == m_ratio) return;
    m_ratio = ratio;
    endDrag();
    updateGeometry();
    update();
}

QRectF SceneFadeAreaDiagram::diagramRect() const {
    const double ratio = m_ratio > 0 && std::isfinite(m_ratio) ? m_ratio : 16.0 / 9;
    double w = width(), h = std::min<double>(height(), kMaxHeight);
    if (w / h > ratio) w = h * ratio;
    else h = w / ratio;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

QSize SceneFadeAreaDiagram::sizeHint() const { return QSize(240, heightForWidth(240)); }

int SceneFadeAreaDiagram::heightForWidth(int width) const {
    const double ratio = m_ratio > 0 && std::isfinite(m_ratio) ? m_ratio : 16.0 / 9;
    return int(std::ceil(std::min(width / ratio, kMaxHeight)));
}

SceneFadeDiagramGeometry SceneFadeAreaDiagram::geometry() const {
    return SceneFadeDiagramGeometry(m_settings(), diagramRect().size());
}

QPointF SceneFadeAreaDiagram::toDiagram(QPointF widgetPoint) const { return widgetPoint - diagramRect().topLeft(); }

SceneFadeDiagramCursor SceneFadeAreaDiagram::cursorAt(QPointF p) const {
    if (m_drag && m_drag->target == SceneFadeDiagramGeometry::Target::move) return SceneFadeDiagramCursor::closedHand;
    const auto g = geometry();
    const auto target = m_drag ? std::optional(m_drag->target) : g.target(p);
    if (!target) return SceneFadeDiagramCursor::arrow;
    switch (*target) {
    case SceneFadeDiagramGeometry::Target::feather:
    case SceneFadeDiagramGeometry::Target::size: return sceneFadeResizeCursor(p.x() - g.center.x(), p.y() - g.center.y());
    case SceneFadeDiagramGeometry::Target::directionAndLength: return SceneFadeDiagramCursor::crosshair;
    case SceneFadeDiagramGeometry::Target::move: return SceneFadeDiagramCursor::openHand;
    }
    return SceneFadeDiagramCursor::arrow;
}

void SceneFadeAreaDiagram::updateCursor(QPointF diagramPoint) { setCursor(qtCursor(cursorAt(diagramPoint))); }

void SceneFadeAreaDiagram::endDrag() {
    m_pressStart.reset();
    m_pressIgnored = false;
    if (!m_drag) return;
    m_drag.reset();
    if (m_didEndDrag) m_didEndDrag();
    update();
}

void SceneFadeAreaDiagram::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressStart = toDiagram(event->position());
    m_pressIgnored = false;
}

void SceneFadeAreaDiagram::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = toDiagram(event->position());
    if (m_pressStart && (event->buttons() & Qt::LeftButton) && !m_pressIgnored) {
        if (!m_drag) {
            if (length(p - *m_pressStart) < 1) return;
            const auto target = geometry().target(*m_pressStart);
            if (!target) {
                m_pressIgnored = true;  // a gesture that starts on nothing stays ignored
                return;
            }
            m_drag = SceneFadeDiagramDrag::begin(*target, m_settings(), diagramRect().size(), *m_pressStart, shiftIsHeld());
            if (m_willDrag) m_willDrag();
        }
        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        m_settings.write(m_drag->settings(p, shift));
        update();
    }
    updateCursor(p);
}

void SceneFadeAreaDiagram::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    endDrag();
    updateCursor(toDiagram(event->position()));
}

void SceneFadeAreaDiagram::leaveEvent(QEvent* event) {
    if (!m_drag) unsetCursor();
    QWidget::leaveEvent(event);
}

void SceneFadeAreaDiagram::hideEvent(QHideEvent* event) {
    endDrag();
    unsetCursor();
    QWidget::hideEvent(event);
}

void SceneFadeAreaDiagram::paintEvent(QPaintEvent*) {
    const QRectF rect = diagramRect();
    const auto g = geometry();
    const SceneFadeSettings s = m_settings();
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor primary = palette().color(QPalette::WindowText);
    QColor secondary = primary;
    secondary.setAlphaF(0.55);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect);
    painter.translate(rect.topLeft());

    // The canvas.
    QColor canvas = primary;
    canvas.setAlphaF(0.06);
    painter.fillRect(QRectF(QPointF(0, 0), rect.size()), canvas);

    // The kept ellipse.
    QColor keptFill = accent;
    keptFill.setAlphaF(0.06);
    painter.setBrush(keptFill);
    painter.setPen(QPen(accent, 1.5));
    painter.drawEllipse(g.core);

    // The soft fill of the area: accent at 12 % up to the kept fraction, clear at the outline.
    {
        painter.save();
        painter.translate(g.center);
        painter.scale(std::max(g.outer.width() / 2, 0.001), std::max(g.outer.height() / 2, 0.001));
        QRadialGradient gradient(QPointF(0, 0), 1);
        QColor soft = accent;
        soft.setAlphaF(0.12);
        gradient.setColorAt(0, soft);
        gradient.setColorAt(std::clamp(1 - s.softness, 0.0, 1.0), soft);
        gradient.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(QRectF(-1, -1, 2, 2));
        painter.restore();
    }

    // The area outline, dashed.
    QPen dashed(secondary, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({3, 3});
    dashed.setMiterLimit(10);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(dashed);
    painter.drawEllipse(g.outer);

    // The direction line and its handle.
    painter.setPen(QPen(secondary, 1.5));
    painter.drawLine(g.center, g.handle);
    const bool turning = m_drag && m_drag->target == SceneFadeDiagramGeometry::Target::directionAndLength;
    painter.setBrush(palette().color(QPalette::Window));
    painter.setPen(QPen(turning ? accent : primary, 1.5));
    painter.drawEllipse(g.handle, 4.5, 4.5);

    // Snap guides of a move.
    if (m_drag) {
        QPen guide(accent, 1, Qt::DashLine);
        painter.setPen(guide);
        if (const auto& snap = m_drag->movement.horizontalSnap) {
            const double x = snap->displayFraction * rect.width();
            painter.drawLine(QPointF(x, 0), QPointF(x, rect.height()));
        }
        if (const auto& snap = m_drag->movement.verticalSnap) {
            const double y = snap->displayFraction * rect.height();
            painter.drawLine(QPointF(0, y), QPointF(rect.width(), y));
        }
    }
}

}  // namespace pivora
