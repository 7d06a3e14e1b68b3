#include "ui/camera/CanvasCameraHosting.h"

#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Shared.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/camera/CameraEditors.h"
#include "ui/camera/CameraOverlays.h"
#include "ui/camera/RetimeBoundaryCanvasView.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace pivora {

std::shared_ptr<CameraEditorCanvas> makeCameraEditorCanvas(const std::weak_ptr<CanvasViewController>& weak) {
    auto result = std::make_shared<CameraEditorCanvas>();
    result->cameraNode = [weak]() -> std::shared_ptr<Node> {
        auto canvas = weak.lock();
        return canvas ? canvas->cameraNode() : nullptr;
    };
    result->rigNode = [weak]() -> std::shared_ptr<Node> {
        auto canvas = weak.lock();
        return canvas ? canvas->rigNode() : nullptr;
    };
    result->cameraDidMove = [weak](CameraControlSource source, bool isFinal) {
        if (auto canvas = weak.lock()) canvas->cameraDidMove(source, isFinal, isFinal, true, false);
    };
    // Closing the running camera change is what the canvas does when a gesture of its own begins.
    result->endCameraEdit = [weak](bool forced) {
        if (auto canvas = weak.lock()) canvas->beginCameraEdit(true, forced);
    };
    result->resetView = [weak] {
        if (auto canvas = weak.lock()) canvas->resetView();
    };
    result->focusAtCentre = [weak] {
        auto canvas = weak.lock();
        auto view = canvas ? canvas->view() : nullptr;
        if (!view) return;
        const Size size = view->viewSize();
        canvas->focus(Point{size.width / 2, size.height / 2});
    };
    result->refreshCanvasLayering = [weak] {
        if (auto canvas = weak.lock()) canvas->setNeedsDisplay();
    };
    return result;
}

CanvasCameraOverlays::CanvasCameraOverlays(QWidget* view, std::shared_ptr<CanvasViewController> canvas,
                                           const std::shared_ptr<Shared>& shared)
    : QObject(view), m_view(view), m_canvas(canvas) {
    auto state = shared ? shared->pivoraState() : nullptr;
    m_control = new CameraControlView(shared, canvas->cameraMover(), view);
    m_control->setGeometry(view->rect());
    m_control->show();
    m_control->raise();
    m_focus = new FocusOverlayView(state, makeCameraEditorCanvas(canvas), 80, 8, view);
    m_focus->setGeometry(view->rect());
    m_focus->raise();
    view->installEventFilter(this);
    // Camera retime previews show their boundary frames over this view.
    registerRetimeBoundaryCanvasView(canvas, view);
    if (state) {
        m_toolShown = state->values().focusBlurTool.isShown;
        m_toolPoint = state->values().focusBlurTool.currentPoint;
        QPointer<CanvasCameraOverlays> guard(this);
        m_stateChanges = state->objectWillChange.sink([guard] {
            QTimer::singleShot(0, guard, [guard] {
                if (guard) guard->focusToolChanged();
            });
        });
    }
}

CanvasCameraOverlays::~CanvasCameraOverlays() {
    if (m_view) m_view->removeEventFilter(this);
}

CameraControlView* CanvasCameraOverlays::controlView() const { return m_control; }
FocusOverlayView* CanvasCameraOverlays::focusOverlay() const { return m_focus; }

bool CanvasCameraOverlays::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::Resize) {
        const QRect bounds = m_view->rect();
        if (m_control) m_control->setGeometry(bounds);
        if (m_focus) m_focus->setGeometry(bounds);
    }
    return false;
}

void CanvasCameraOverlays::focusToolChanged() {
    auto canvas = m_canvas.lock();
    auto state = canvas ? canvas->pivoraState() : nullptr;
    if (!state) return;
    const auto tool = state->values().focusBlurTool;
    const bool changed = tool.isShown != m_toolShown || tool.currentPoint != m_toolPoint;
    m_toolShown = tool.isShown;
    m_toolPoint = tool.currentPoint;
    if (m_focus) {
        m_focus->refresh();
        if (tool.isShown) m_focus->raise();
    }
    // Each new point of the open tool focuses the scene under it (only with depth of field on).
    if (changed && tool.isShown && tool.currentPoint) canvas->focus(Point{tool.currentPoint->first, tool.currentPoint->second});
}

}  // namespace pivora
