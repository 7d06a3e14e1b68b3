#include "ui/canvas/DocumentCanvas.h"
#include "ui/canvas/SceneAssemblyLoadingView.h"

#include "canvas/operations/CanvasSizeOperations.h"
#include "canvas/view/CanvasDeviceDelegate.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/camera/RotationModel.h"
#include "canvas/gizmo/TransformGizmos.h"
#include "scene/devices/Device.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "state/PivoraState.h"
#include "ui/camera/CanvasCameraHosting.h"
#include "ui/canvas/CanvasArea.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/RotationWidgetView.h"
#include "ui/labels/SceneLabelWidget.h"
#include "ui/canvas/RenderedView.h"
#include "ui/canvas/PresentedSceneView.h"
#include "ui/shell/PresentationMode.h"
#include "ui/canvas/DuplicationPreviewView.h"
#include "scene/devices/Device.h"
#include "ui/export/StillExport.h"

#include <QEvent>
#include <QMessageBox>

namespace pivora {

namespace {
// Stills and movies of a document window are made from its canvas scene, so they carry the canvas's
// devices, camera and timeline players; a document without an assembled canvas falls back to the
// export's own scene.
void installCanvasExportScene() {
    auto& services = ExportServices::shared();
    if (services.stillScene) return;
    services.stillScene = [](const std::shared_ptr<Shared>& hub) -> std::optional<StillScene> {
        auto canvas = hub ? CanvasViewController::canvasForShared(*hub) : nullptr;
        auto state = hub ? hub->pivoraState() : nullptr;
        if (!canvas || !state || !canvas->isSceneAssembled() || !canvas->cameraNode()) return std::nullopt;
        return StillScene{canvas->currentScene(), canvas->cameraNode(), state->sceneTime()};
    };
    // The rendered view pauses while a still of its document is made from the same scene.
    services.stillExportActivity = [](const std::shared_ptr<Shared>& hub, bool started) {
        if (auto* viewport = PathTracedViewport::forShared(hub.get())) {
            if (started)
                viewport->stillExportWillStart();
            else
                viewport->stillExportDidEnd();
        }
    };
}
}  // namespace

// The canvas as presentation mode sees it: its view, its camera and its document's state.
class DocumentCanvas::Presentation final : public PresentationCanvas {
public:
    Presentation(CanvasSceneView* view, std::weak_ptr<CanvasViewController> controller)
        : m_view(view), m_controller(std::move(controller)) {}
    PresentationSceneView* presentationSceneView() override { return m_view.widget() ? &m_view : nullptr; }
    std::shared_ptr<Node> currentPointOfView() const override {
        auto controller = m_controller.lock();
        return controller ? controller->currentPointOfView() : nullptr;
    }
    std::shared_ptr<PivoraState> presentationState() const override {
        auto controller = m_controller.lock();
        auto hub = controller ? controller->shared() : nullptr;
        return hub ? hub->pivoraState() : nullptr;
    }

private:
    PresentedSceneView m_view;
    std::weak_ptr<CanvasViewController> m_controller;
};

DocumentCanvas::DocumentCanvas()
    : m_controller(CanvasViewController::make()), m_view(new CanvasSceneView), m_area(new CanvasArea(m_view)) {
    installCanvasExportScene();
    m_view->setController(m_controller);
    m_view->installEventFilter(this);
    m_controller->viewDidLoad(m_view->host());
    m_renderedView = std::make_unique<PathTracedViewport>(m_view, m_controller);
    installDuplicationPreview(*m_controller, m_view);
    QPointer<CanvasSceneView> view = m_view;
    m_controller->extensions().showError = [view](const std::string& message) {
        QMessageBox::warning(view ? view->window() : nullptr, QString(), QString::fromStdString(message));
    };
}

CanvasSceneView* DocumentCanvas::view() const { return m_view; }
CanvasCameraOverlays* DocumentCanvas::cameraOverlays() const { return m_cameraOverlays; }
RotationWidgetView* DocumentCanvas::rotationWidget() const { return m_rotationWidget; }

CanvasArea* DocumentCanvas::area() const { return m_area; }

DocumentCanvas::~DocumentCanvas() {
    if (m_presentationObservers) m_presentationObservers->removeAll();
    if (m_view) m_view->removeEventFilter(this);
}

void DocumentCanvas::setShared(const std::shared_ptr<Shared>& shared) {
    m_controller->setShared(shared);
    m_renderedView->setShared(shared);
    if (shared && m_view && !m_cameraOverlays) m_cameraOverlays = new CanvasCameraOverlays(m_view, m_controller, shared);
    if (shared && m_view && !m_rotationWidget && shared->rotationModel) {
        m_rotationWidget = new RotationWidgetView(m_view);
        m_rotationWidget->setModel(shared->rotationModel);
        placeRotationWidget();
        m_rotationWidget->show();
    }
    if (shared && m_view && !m_view->findChild<SceneLabelWidgetViewController*>())
        new SceneLabelWidgetViewController(m_view, shared);
    if (m_area) m_area->setShared(shared);
    // Until the scene has assembled, a progress overlay covers the canvas.
    if (shared && m_view && !m_view->findChild<SceneAssemblyLoadingView*>(QString(), Qt::FindDirectChildrenOnly))
        new SceneAssemblyLoadingView(m_view, shared->pivoraState());
    if (shared && m_view && !m_presentation) {
        m_presentation = std::make_shared<Presentation>(m_view, m_controller);
        m_presentationCoordinator = std::make_shared<PresentationModeCoordinator>();
        m_presentationObservers = std::make_unique<NotificationObserverBag>();
        m_presentationCoordinator->observe(m_presentation, *m_presentationObservers);
    }
    if (shared && m_view && m_view->isVisible()) m_controller->viewDidAppear();
}

void DocumentCanvas::prepareForDocumentClose() {
    if (m_presentationObservers) m_presentationObservers->removeAll();
    // A document closed while presenting takes its presentation window with it.
    if (m_presentationCoordinator && m_presentationCoordinator->window()) {
        QPointer<PresentationModeViewController> window = m_presentationCoordinator->window();
        window->detachScene();
        window->pivoraState.reset();
        window->close();
    }
    m_renderedView->close();
    m_controller->prepareForDocumentClose();
}

void DocumentCanvas::placeRotationWidget() {
    if (!m_rotationWidget || !m_view) return;
    const QSize size = m_rotationWidget->sizeHint();
    m_rotationWidget->setGeometry(m_view->width() - size.width(), m_view->height() - size.height(), size.width(),
                                  size.height());
    m_rotationWidget->raise();
}

bool DocumentCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::Resize) placeRotationWidget();
    // The view shown again when presentation mode gives the scene back is no new appearance.
    const bool returningFromPresentation = m_presentationCoordinator && m_presentationCoordinator->rendererState;
    if (watched == m_view && event->type() == QEvent::Show && m_controller->shared() && !returningFromPresentation)
        m_controller->viewDidAppear();
    return false;
}

void DocumentCanvas::toggleRenderedView() {
    auto hub = m_controller->shared();
    auto state = hub ? hub->pivoraState() : nullptr;
    if (state) pivora::toggleRenderedView(*state, renderedViewCanStart());
}

void DocumentCanvas::duplicateDeviceUnlessBusy(const std::shared_ptr<StateDevice>& device, DuplicateMode mode) {
    auto source = std::dynamic_pointer_cast<Device>(device);
    auto delegate = std::dynamic_pointer_cast<CanvasDeviceDelegate>(m_controller->deviceDelegate());
    if (source && delegate) delegate->duplicateDeviceUnlessBusy(source, mode);
}

void DocumentCanvas::endCameraEdit(bool force) {
    auto hub = m_controller->shared();
    if (!hub) return;
    hub->userIsMovingCamera.set(CameraInteraction::notInteracting);
    m_controller->cameraDidMove(std::nullopt, true, true, true, force);
}

std::optional<std::array<double, 3>> DocumentCanvas::translationNodePosition() const {
    auto camera = m_controller->currentPointOfView();
    if (!camera) return std::nullopt;
    const auto p = camera->position();
    return std::array<double, 3>{p.x, p.y, p.z};
}

void DocumentCanvas::setTranslationNodePosition(const std::array<double, 3>& position) {
    auto camera = m_controller->currentPointOfView();
    if (!camera) return;
    m_controller->beginCameraEdit(true, false);
    camera->setPosition({float(position[0]), float(position[1]), float(position[2])});
    m_controller->cameraDidMove(std::nullopt, true, true, true, false);
}

bool DocumentCanvas::stepRotationModel(RotationKind kind, bool small) {
    auto hub = m_controller->shared();
    if (!hub || !hub->rotationModel) return false;
    static const RotationType types[] = {RotationType::top,      RotationType::bottom,      RotationType::leading,
                                         RotationType::trailing, RotationType::topTrailing, RotationType::topLeading};
    hub->rotationModel->rotate(types[int(kind)], small);
    return true;
}

void DocumentCanvas::reattachTransformGizmo(const std::shared_ptr<StateDevice>& device) {
    auto shown = std::dynamic_pointer_cast<Device>(device);
    auto transform = shown && shown->deviceNode() ? shown->deviceNode()->parent() : nullptr;
    if (transform) m_controller->gizmo()->setTarget(transform);
    m_controller->setNeedsDisplay();
}

}  // namespace pivora
