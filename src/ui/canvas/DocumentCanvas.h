// The canvas of a document window: the canvas view controller with its scene view, made when the
// window is built and given the window's hub once it has one. It answers the window's questions to
// its canvas (`WindowCanvas`). Main thread only; the window controller owns it, Qt owns the view.
#pragma once

#include "ui/canvas/RotationWidgetView.h"
#include "ui/shell/WindowMenuCommands.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace pivora {

class CanvasCameraOverlays;
class NotificationObserverBag;
class PresentationModeCoordinator;
class CanvasArea;
class CanvasSceneView;
class CanvasViewController;
class PathTracedViewport;
class Shared;

class DocumentCanvas final : public QObject, public WindowCanvas {
    Q_OBJECT
public:
    DocumentCanvas();
    ~DocumentCanvas() override;

    CanvasSceneView* view() const;
    PathTracedViewport* renderedView() const { return m_renderedView.get(); }
    // The camera control and focus overlays over the view (made with the first hub).
    CanvasCameraOverlays* cameraOverlays() const;
    // The camera rotation widget in the canvas's lower right corner (made with the first hub).
    RotationWidgetView* rotationWidget() const;
    // The scene view at the document's aspect with the aspect controls: what the window shows.
    CanvasArea* area() const;
    const std::shared_ptr<CanvasViewController>& controller() const { return m_controller; }
    // The window's hub (the first one starts the canvas's subscriptions and scene assembly).
    void setShared(const std::shared_ptr<Shared>& shared);
    void prepareForDocumentClose();
    // Presentation mode of the document (made with the first hub): it takes the scene from this
    // canvas's view into a full-screen window while the document is presenting, and gives it back.
    const std::shared_ptr<PresentationModeCoordinator>& presentationCoordinator() const { return m_presentationCoordinator; }

    // WindowCanvas.
    void toggleRenderedView() override;
    void duplicateDeviceUnlessBusy(const std::shared_ptr<StateDevice>& device, DuplicateMode mode) override;
    void endCameraEdit(bool force) override;
    std::optional<std::array<double, 3>> translationNodePosition() const override;
    void setTranslationNodePosition(const std::array<double, 3>& position) override;
    bool stepRotationModel(RotationKind kind, bool small) override;
    void reattachTransformGizmo(const std::shared_ptr<StateDevice>& device) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<CanvasViewController> m_controller;
    QPointer<CanvasSceneView> m_view;
    std::unique_ptr<PathTracedViewport> m_renderedView;
    QPointer<CanvasCameraOverlays> m_cameraOverlays;
    QPointer<RotationWidgetView> m_rotationWidget;
    void placeRotationWidget();
    QPointer<CanvasArea> m_area;
    class Presentation;
    std::shared_ptr<Presentation> m_presentation;
    std::shared_ptr<PresentationModeCoordinator> m_presentationCoordinator;
    std::unique_ptr<NotificationObserverBag> m_presentationObservers;
};

}  // namespace pivora
