// How a document window's canvas hosts the camera tools.
//
// `makeCameraEditorCanvas` answers the camera editors' questions (`CameraEditorCanvas`) from a
// canvas view controller, held weakly. `CanvasCameraOverlays` puts the camera control overlay and
// the focus overlay over the canvas's scene view, keeps them the view's size, turns each focus point
// the focus overlay records into a focus distance (hit-testing the scene under it), and lets camera
// retime previews lay their boundary frames over the view. Main thread.
#pragma once

#include "platform/foundation/Published.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace pivora {

class CameraControlView;
class CanvasViewController;
class FocusOverlayView;
class Shared;
struct CameraEditorCanvas;

std::shared_ptr<CameraEditorCanvas> makeCameraEditorCanvas(const std::weak_ptr<CanvasViewController>& canvas);

class CanvasCameraOverlays final : public QObject {
    Q_OBJECT
public:
    // `view` is the canvas's scene view; the overlays become its children, above everything in it.
    CanvasCameraOverlays(QWidget* view, std::shared_ptr<CanvasViewController> canvas, const std::shared_ptr<Shared>& shared);
    ~CanvasCameraOverlays() override;

    CameraControlView* controlView() const;
    FocusOverlayView* focusOverlay() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusToolChanged();
    QPointer<QWidget> m_view;
    std::weak_ptr<CanvasViewController> m_canvas;
    QPointer<CameraControlView> m_control;
    QPointer<FocusOverlayView> m_focus;
    AnyCancellable m_stateChanges;
    // The tool as last seen: a new point while shown focuses the canvas once.
    bool m_toolShown = false;
    std::optional<std::pair<double, double>> m_toolPoint;
};

}  // namespace pivora
