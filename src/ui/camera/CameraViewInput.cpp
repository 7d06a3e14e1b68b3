#include "ui/camera/CameraViewInput.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

namespace pivora {

CameraViewInput::CameraViewInput(QWidget* view, std::shared_ptr<CameraMover> mover)
    : QObject(view), m_view(view), m_mover(std::move(mover)) {
    m_wheelEnd = new QTimer(this);
    m_wheelEnd->setSingleShot(true);
    m_wheelEnd->setInterval(150);
    connect(m_wheelEnd, &QTimer::timeout, this, [this] { m_mover->endWheelGesture(); });
    if (view) view->installEventFilter(this);
}

CameraViewInput::~CameraViewInput() = default;

unsigned CameraViewInput::modifiersOf(Qt::KeyboardModifiers modifiers) {
    unsigned out = CameraPointerInput::noModifier;
    if (modifiers & Qt::ShiftModifier) out |= CameraPointerInput::shift;
    if (modifiers & Qt::AltModifier) out |= CameraPointerInput::alt;
    if (modifiers & Qt::ControlModifier) out |= CameraPointerInput::control;
    return out;
}

unsigned CameraViewInput::buttonsOf(Qt::MouseButtons buttons) {
    unsigned out = CameraPointerInput::noButton;
    if (buttons & Qt::LeftButton) out |= CameraPointerInput::left;
    if (buttons & Qt::RightButton) out |= CameraPointerInput::right;
    if (buttons & Qt::MiddleButton) out |= CameraPointerInput::middle;
    return out;
}

void CameraViewInput::readWheel(const QWheelEvent& event, CameraPointerInput& input) {
    readWheel(event, input, QGuiApplication::platformName());
}

void CameraViewInput::readWheel(const QWheelEvent& event, CameraPointerInput& input, const QString& platform) {
    QPoint angle = event.angleDelta();
    QPoint pixels = event.pixelDelta();
    if ((event.modifiers() & Qt::AltModifier) && (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))) {
        angle = angle.transposed();
        pixels = pixels.transposed();
    }
    input.wheelSteps = angle.y() / 120.0;
    input.wheelStepsX = angle.x() / 120.0;
    if (!pixels.isNull()) input.pixelScroll = {double(pixels.x()), double(pixels.y())};
}

bool CameraViewInput::eventFilter(QObject* watched, QEvent* event) {
    if (!m_enabled || watched != m_view || !m_view) return false;
    const CameraViewport viewport{static_cast<double>(m_view->width()), static_cast<double>(m_view->height())};
    CameraPointerInput input;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            input.kind = event->type() == QEvent::MouseButtonPress   ? CameraPointerInput::Kind::press
                         : event->type() == QEvent::MouseMove       ? CameraPointerInput::Kind::move
                                                                     : CameraPointerInput::Kind::release;
            input.position = {mouse->position().x(), mouse->position().y()};
            input.buttons = buttonsOf(input.kind == CameraPointerInput::Kind::move ? mouse->buttons() : mouse->button());
            input.modifiers = modifiersOf(mouse->modifiers());
            return m_mover->handle(input, viewport);
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            input.kind = CameraPointerInput::Kind::wheel;
            input.position = {wheel->position().x(), wheel->position().y()};
            input.modifiers = modifiersOf(wheel->modifiers());
            readWheel(*wheel, input);
            const bool used = m_mover->handle(input, viewport);
            if (wheel->phase() == Qt::ScrollEnd || wheel->phase() == Qt::ScrollMomentum) {
                m_wheelEnd->stop();
                m_mover->endWheelGesture();
            } else if (used) {
                m_wheelEnd->start();
            }
            return used;
        }
        default:
            return false;
    }
}

}  // namespace pivora
