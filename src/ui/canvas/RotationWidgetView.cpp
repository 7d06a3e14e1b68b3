#include "ui/canvas/RotationWidgetView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace pivora {

namespace {

constexpr double kButton = 10, kSpacing = 1, kMargin = 4 + 10;

QColor colorOf(RotationType type) {
    switch (type) {
        case RotationType::top:
        case RotationType::bottom: return QColor("#74AB59");
        case RotationType::leading:
        case RotationType::trailing: return QColor("#E36735");
        case RotationType::middle: return QColor("#D0ACF2");
        default: return QColor("#92CAFF");
    }
}

// The middle row, left to right.
constexpr RotationType kRow[] = {RotationType::topLeading, RotationType::leading, RotationType::middle,
                                 RotationType::trailing, RotationType::topTrailing};

}  // namespace

RotationWidgetView::RotationWidgetView(QWidget* parent) : QWidget(parent) {
    setObjectName("rotationWidget");
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

void RotationWidgetView::setModel(const std::shared_ptr<RotationModel>& model) { m_model = model; }

QSize RotationWidgetView::sizeHint() const {
    return QSize(int(5 * kButton + 4 * kSpacing + 2 * kMargin), int(3 * kButton + 2 * kSpacing + 2 * kMargin));
}

QRectF RotationWidgetView::buttonRect(RotationType type) const {
    const double rowTop = kMargin + kButton + kSpacing;
    const double centreX = kMargin + 2 * (kButton + kSpacing);
    if (type == RotationType::top) return {centreX, kMargin, kButton, kButton};
    if (type == RotationType::bottom) return {centreX, rowTop + kButton + kSpacing, kButton, kButton};
    for (int i = 0; i < 5; ++i)
        if (kRow[i] == type) return {kMargin + i * (kButton + kSpacing), rowTop, kButton, kButton};
    return {};
}

std::optional<RotationType> RotationWidgetView::buttonAt(QPointF point) const {
    for (auto type : {RotationType::top, RotationType::bottom, RotationType::topLeading, RotationType::leading,
                      RotationType::middle, RotationType::trailing, RotationType::topTrailing})
        if (buttonRect(type).contains(point)) return type;
    return std::nullopt;
}

void RotationWidgetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto type : {RotationType::top, RotationType::bottom, RotationType::topLeading, RotationType::leading,
                      RotationType::middle, RotationType::trailing, RotationType::topTrailing}) {
        const QRectF r = buttonRect(type);
        painter.setOpacity(m_over == type ? 1.0 : 0.8);
        if (type == RotationType::topLeading || type == RotationType::topTrailing) {
            // A bold arrow pointing down and away from the centre.
            const bool right = type == RotationType::topTrailing;
            QPainterPath arrow;
            const QPointF tip = right ? r.bottomRight() : r.bottomLeft();
            const QPointF tail = right ? r.topLeft() : r.topRight();
            arrow.moveTo(tail);
            arrow.lineTo(tip);
            arrow.moveTo(tip + QPointF(right ? -6 : 6, 0));
            arrow.lineTo(tip);
            arrow.lineTo(tip + QPointF(0, -6));
            painter.strokePath(arrow, QPen(colorOf(type), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else {
            QPainterPath dot;
            dot.addEllipse(r);
            painter.fillPath(dot, colorOf(type));
        }
    }
}

void RotationWidgetView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const auto type = buttonAt(event->position());
    auto model = m_model.lock();
    if (type && model && event->button() == Qt::LeftButton)
        model->rotate(*type, event->modifiers() & Qt::ShiftModifier);
}

void RotationWidgetView::mouseMoveEvent(QMouseEvent* event) {
    const auto over = buttonAt(event->position());
    if (over != m_over) {
        m_over = over;
        update();
    }
}

void RotationWidgetView::leaveEvent(QEvent*) {
    m_over.reset();
    update();
}

}  // namespace pivora
