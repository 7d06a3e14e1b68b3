#include "ui/shell/CameraControlButton.h"

#include <QApplication>
#include <QCursor>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

namespace pivora {

// ---- CursorModel -------------------------------------------------------------------------------

void CursorModel::beginWarp(QPoint pointerPosition) {
    rememberedPosition = pointerPosition;
    if (!hidden_) QApplication::setOverrideCursor(Qt::BlankCursor);
    hidden_ = true;
}

bool CursorModel::endWarp() {
    if (!rememberedPosition) return false;
    if (movePointer) movePointer(*rememberedPosition);
    else QCursor::setPos(*rememberedPosition);
    rememberedPosition.reset();
    return true;
}

void CursorModel::unhideCursor() {
    if (hidden_) QApplication::restoreOverrideCursor();
    hidden_ = false;
}

// ---- ControlButton -----------------------------------------------------------------------------

namespace {
Qt::CursorShape cursorOf(CameraButton button) {
    return button == CameraButton::move ? Qt::OpenHandCursor : Qt::SizeVerCursor;
}
}  // namespace

ControlButton::ControlButton(CameraButton button, CursorModel* cursorModel, QWidget* parent)
    : QWidget(parent), button_(button), cursorModel_(cursorModel) {
    setObjectName(button == CameraButton::move ? "cameraMoveButton" : "cameraZoomButton");
    setAccessibleName(symbolName(button));
    setMouseTracking(true);
}

const char* ControlButton::symbolName(CameraButton button) {
    return button == CameraButton::zoom ? "magnifyingglass" : "hand.raised.fingers.spread.fill";
}

void ControlButton::handle(const TrackingEvent& event) {
    if (const auto* drag = std::get_if<TrackingEvent::Dragged>(&event.value)) {
        if (dragged) dragged(drag->deltas);
        dragX_ = drag->deltas.x;
        dragY_ = drag->deltas.y;
    } else if (const auto* over = std::get_if<TrackingEvent::MouseOver>(&event.value)) {
        isOver_ = over->isOver;
        const Qt::CursorShape shape = cursorOf(cursorModel_ ? cursorModel_->button : button_);
        const bool entering = over->isOver;
        // The cursor changes after the event, as the pointer has settled.
        QTimer::singleShot(0, qApp, [entering, shape] {
            if (entering) QApplication::setOverrideCursor(shape);
            else QApplication::restoreOverrideCursor();
        });
    } else if (const auto* down = std::get_if<TrackingEvent::MouseDown>(&event.value)) {
        if (down->isDown && down->clickCount == 2 && doubleClicked) doubleClicked();
        isDown_ = down->isDown;
        if (cursorModel_) {
            if (down->isDown) {
                cursorModel_->beginWarp(QCursor::pos());
            } else {
                cursorModel_->endWarp();
                cursorModel_->unhideCursor();
            }
        }
        if (!down->isDown && didCommit) didCommit();
    }
    update();
}

void ControlButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    const QColor primary = palette().color(QPalette::WindowText);
    QColor circle = primary;
    circle.setAlphaF(isDown_ ? 0.5 : isOver_ ? 0.2 : 0.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circle);
    painter.drawEllipse(QRectF(rect()));

    QColor glyph = isDown_ ? palette().color(QPalette::Window) : primary;
    if (!isDown_) glyph.setAlphaF(0.9);
    painter.setPen(QPen(glyph, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = QRectF(rect()).adjusted(8, 8, -8, -8);
    if (button_ == CameraButton::zoom) {
        const QRectF lens(inner.left(), inner.top(), inner.width() * 0.65, inner.height() * 0.65);
        painter.drawEllipse(lens);
        painter.drawLine(lens.bottomRight() - QPointF(lens.width() * 0.15, lens.height() * 0.15), inner.bottomRight());
    } else {
        const QPointF c = inner.center();
        painter.drawLine(QPointF(inner.left(), c.y()), QPointF(inner.right(), c.y()));
        painter.drawLine(QPointF(c.x(), inner.top()), QPointF(c.x(), inner.bottom()));
    }
}

void ControlButton::enterEvent(QEnterEvent*) { handle({TrackingEvent::MouseOver{true}}); }
void ControlButton::leaveEvent(QEvent*) { handle({TrackingEvent::MouseOver{false}}); }

void ControlButton::mousePressEvent(QMouseEvent* event) {
    lastGlobal_ = event->globalPosition().toPoint();
    handle({TrackingEvent::MouseDown{true, 1}});
}

void ControlButton::mouseDoubleClickEvent(QMouseEvent* event) {
    lastGlobal_ = event->globalPosition().toPoint();
    handle({TrackingEvent::MouseDown{true, 2}});
}

void ControlButton::mouseMoveEvent(QMouseEvent* event) {
    if (!isDown_) return;
    const QPoint global = event->globalPosition().toPoint();
    const QPoint delta = global - lastGlobal_;
    lastGlobal_ = global;
    if (delta.isNull()) return;
    DragDeltas deltas;
    deltas.x = delta.x();
    deltas.y = delta.y();
    handle({TrackingEvent::Dragged{deltas}});
}

void ControlButton::mouseReleaseEvent(QMouseEvent*) { handle({TrackingEvent::MouseDown{false, 1}}); }

// ---- LayerView ---------------------------------------------------------------------------------

LayerView::LayerView(QWidget* layer, QWidget* parent) : QWidget(parent) { setLayer(layer); }

void LayerView::setLayer(QWidget* layer) {
    if (layer_ == layer) return;
    if (layer_) layer_->hide();
    layer_ = layer;
    if (!layer_) return;
    layer_->setParent(this);
    layer_->setGeometry(rect());
    layer_->show();
}

void LayerView::resizeEvent(QResizeEvent*) {
    if (layer_) layer_->setGeometry(rect());
}

// ---- pasteboard --------------------------------------------------------------------------------

bool hasImageOrFileURL(const QMimeData* data) {
    if (!data) return false;
    if (data->hasImage()) return true;
    const QStringList formats = data->formats();
    for (const QByteArray& type : QImageReader::supportedMimeTypes()) {
        if (formats.contains(QString::fromLatin1(type))) return true;
    }
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) return true;
        }
    }
    return false;
}

}  // namespace pivora
