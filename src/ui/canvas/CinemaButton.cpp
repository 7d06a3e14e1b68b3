#include "ui/canvas/CinemaButton.h"

#include "canvas/operations/CanvasSizeOperations.h"
#include "document/Shared.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/RenderedView.h"

#include <QPainter>

namespace pivora {

CinemaButton::CinemaButton(QWidget* parent) : QPushButton("CINEMA", parent) {
    setObjectName("rendered-view-toggle");
    setAccessibleName("Rendered View");
    setCheckable(true);
    setFlat(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The width is measured with the small font, the title drawn in the mini one.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFixedWidth(QFontMetrics(small).horizontalAdvance("CINEMA") + 12);
    QFont mini = font();
    mini.setPointSizeF(mini.pointSizeF() * 0.7);
    setFont(mini);
    connect(this, &QPushButton::clicked, this, [this] {
        auto shared = shared_.lock();
        auto state = shared ? shared->pivoraState() : nullptr;
        if (!state || !toggleRenderedView(*state, renderedViewCanStart())) refresh();
    });
    refresh();
}

void CinemaButton::setShared(const std::weak_ptr<Shared>& shared) {
    shared_ = shared;
    refresh();
}

void CinemaButton::refresh() {
    auto shared = shared_.lock();
    auto state = shared ? shared->pivoraState() : nullptr;
    const bool on = state && state->values().renderedViewEnabled;
    const bool canStart = renderedViewCanStart();
    setEnabled(on || (state && canStart));
    setChecked(on);
    setToolTip(canStart ? kCinemaToggleToolTip : kCinemaToolTip);
    update();
}

QColor CinemaButton::drawingColor() const {
    QColor label = palette().color(QPalette::WindowText);
    if (!isEnabled()) {
        label.setAlphaF(0.25);
        return label;
    }
    if (isDown()) return label;
    if (isChecked()) return palette().color(QPalette::Highlight);
    // Idle but ready: half the label colour, twice the disabled quarter.
    label.setAlphaF(kIdleAlpha);
    return label;
}

QSize CinemaButton::sizeHint() const { return {width(), QFontMetrics(font()).height() + 6}; }

void CinemaButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = drawingColor();
    painter.setPen(QPen(color, 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace pivora
