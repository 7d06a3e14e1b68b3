// Plugs the canvas camera controllers into any Qt view: an event filter that turns the view's
// mouse, wheel and trackpad events into camera gestures (see `cameraGestureTable()`), and ends a
// wheel gesture 0.15 s after its last event or when the trackpad reports the scroll's end.
//
// The filter belongs to the view it is installed on (Qt parent) and keeps the mover; the mover holds
// the camera and rig weakly, so the scene may go first. Events that start no camera gesture pass
// through to the view.
#pragma once

#include "canvas/camera/CameraControllers.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QTimer;
class QWheelEvent;
class QWidget;

namespace pivora {

class CameraViewInput : public QObject {
    Q_OBJECT
public:
    // Installs itself on `view`.
    CameraViewInput(QWidget* view, std::shared_ptr<CameraMover> mover);
    ~CameraViewInput() override;

    CameraMover& mover() { return *m_mover; }
    // While false (the focus blur tool is open, a gizmo is dragged) every event passes through.
    void setEnabled(bool enabled) { m_enabled = enabled; }

    static unsigned modifiersOf(Qt::KeyboardModifiers modifiers);
    static unsigned buttonsOf(Qt::MouseButtons buttons);
    // A wheel event's notches and trackpad points as the user turned them: the X11 and Wayland
    // platforms hand a vertical wheel turned with Alt held over as a sideways one, so that is
    // turned back (Alt-wheel pans up and down).
    static void readWheel(const QWheelEvent& event, CameraPointerInput& input);
    // The same on a named platform ("xcb", "wayland", ...).
    static void readWheel(const QWheelEvent& event, CameraPointerInput& input, const QString& platform);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    std::shared_ptr<CameraMover> m_mover;
    QTimer* m_wheelEnd = nullptr;
    bool m_enabled = true;
};

}  // namespace pivora
