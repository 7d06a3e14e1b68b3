#include "ui/canvas/CanvasSceneView.h"

#include "canvas/gizmo/TransformGizmos.h"
#include "ui/canvas/TransformGizmoOverlayView.h"

#include "canvas/view/CanvasViewController.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/gpu/RenderPass.h"
#include "platform/gpu/Renderer.h"
#include "platform/gpu/SceneView.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/ImageData.h"
#include "state/PivoraStateValues.h"
#include "state/PivoraState.h"
#include "scene/devices/Device.h"
#include "ui/camera/CameraViewInput.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace pivora {

namespace {

// The widget as the controller sees it; answers "nothing there" once the widget is gone.
class WidgetHost final : public CanvasViewHost {
public:
    explicit WidgetHost(CanvasSceneView* view) : m_view(view) {}
    std::shared_ptr<Scene> scene() const override { return m_view ? m_view->scene() : nullptr; }
    void setScene(std::shared_ptr<Scene> scene) override {
        if (m_view) m_view->setScene(std::move(scene));
    }
    std::shared_ptr<Node> pointOfView() const override { return m_view ? m_view->pointOfView() : nullptr; }
    void setPointOfView(std::shared_ptr<Node> node) override {
        if (m_view) m_view->setPointOfView(std::move(node));
    }
    double sceneTime() const override { return m_view ? m_view->sceneTime() : 0; }
    void setSceneTime(double seconds) override {
        if (m_view) m_view->setSceneTime(seconds);
    }
    Size viewSize() const override { return m_view ? Size{double(m_view->width()), double(m_view->height())} : Size{}; }
    void setNeedsDisplay() override {
        if (m_view) m_view->requestDisplay();
    }
    void applyRenderSettings(const CanvasRenderSettings& settings) override {
        if (m_view) m_view->applyRenderSettings(settings);
    }
    CanvasRenderSettings renderSettings() const override { return m_view ? m_view->renderSettings() : CanvasRenderSettings{}; }
    void addRenderPass(std::shared_ptr<RenderPass> pass) override {
        if (m_view) m_view->addRenderPass(std::move(pass));
    }
    bool isPlaying() const override { return m_view && m_view->isPlaying(); }
    void setPlaying(bool playing) override {
        if (m_view) m_view->setPlaying(playing);
    }
    void warmUpInteractiveDrawing() override {
        if (m_view) m_view->warmUpInteractiveDrawing();
    }

private:
    QPointer<CanvasSceneView> m_view;
};

// The renderer's GL scene view, reporting its frames to the canvas widget around it.
class GLCanvasView final : public SceneView {
public:
    explicit GLCanvasView(CanvasSceneView* owner) : SceneView(owner), m_owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void initializeGL() override {
        SceneView::initializeGL();
        m_owner->glInitialized();
    }
    void paintGL() override {
        m_owner->frameWillRender();
        SceneView::paintGL();
        m_owner->frameDidRender();
    }

private:
    CanvasSceneView* m_owner;
};

// Whether this platform can show GL widgets (the offscreen platform, for one, cannot).
bool platformHasGLWidgets() {
    static const bool supported = [] {
        QOpenGLContext context;
        return context.create();
    }();
    return supported;
}

std::vector<std::string> localFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
}

// The modifier bits the canvas's click handling tests: Alt is Option, Ctrl is Command.
unsigned clickModifiers(Qt::KeyboardModifiers modifiers) {
    unsigned out = 0;
    if (modifiers & Qt::ShiftModifier) out |= CanvasModifier::shift;
    if (modifiers & Qt::AltModifier) out |= CanvasModifier::option;
    if (modifiers & Qt::ControlModifier) out |= CanvasModifier::command;
    if (modifiers & Qt::MetaModifier) out |= CanvasModifier::control;
    return out;
}

}  // namespace

CanvasSceneView::CanvasSceneView(QWidget* parent) : QWidget(parent) {
    setObjectName("canvas");
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(200, 150);
    m_host = std::make_shared<WidgetHost>(this);
    m_frameClock.start();
    if (platformHasGLWidgets()) m_glView = new GLCanvasView(this);
    m_gizmoOverlay = new TransformGizmoOverlayView(this);
    m_gizmoOverlay->raise();
    setMouseTracking(true);
    m_wheelEnd = new QTimer(this);
    m_wheelEnd->setSingleShot(true);
    m_wheelEnd->setInterval(150);
    connect(m_wheelEnd, &QTimer::timeout, this, [this] {
        auto controller = m_controller.lock();
        if (controller && controller->cameraMover()) controller->cameraMover()->endWheelGesture();
    });
    // Continuous drawing without a GL widget: one frame per display refresh.
    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(16);
    connect(m_frameTimer, &QTimer::timeout, this, [this] { update(); });
    qApp->installEventFilter(this);
}

CanvasSceneView::~CanvasSceneView() = default;

void CanvasSceneView::setController(const std::shared_ptr<CanvasViewController>& controller) {
    m_controller = controller;
    m_gizmoOverlay->setModel(controller ? controller->gizmo()->overlayModelPointer() : nullptr);
}

void CanvasSceneView::setScene(std::shared_ptr<Scene> scene) {
    m_request.scene = scene;
    if (m_glView) m_glView->setScene(std::move(scene));
    requestDisplay();
}

void CanvasSceneView::setPointOfView(std::shared_ptr<Node> node) {
    m_request.pointOfView = node;
    if (m_glView) m_glView->setPointOfView(std::move(node));
    requestDisplay();
}

void CanvasSceneView::setSceneTime(double seconds) {
    m_request.sceneTime = seconds;
    if (m_glView) m_glView->setSceneTime(seconds);
    requestDisplay();
}

void CanvasSceneView::applyRenderSettings(const CanvasRenderSettings& settings) {
    m_settings = settings;
    m_request.sampleCount = settings.interactive ? 1 : settings.sampleCount;
    m_request.autoenablesDefaultLighting = settings.autoenablesDefaultLighting;
    const bool continuous = settings.rendersContinuously || m_playing;
    m_frameTimer->setInterval(1000 / std::max(1, settings.preferredFramesPerSecond));
    if (m_glView) {
        const auto sampling = glSampling();
        m_glView->setSampleCount(sampling.sampleCount);
        m_glView->setSmoothsEdges(sampling.smoothsEdges);
        m_glView->setAutoenablesDefaultLighting(settings.autoenablesDefaultLighting);
        m_glView->setRendersContinuously(continuous);
    } else if (continuous) {
        m_frameTimer->start();
    } else {
        m_frameTimer->stop();
    }
    requestDisplay();
}

CanvasSampling CanvasSceneView::glSampling() const {
    auto* renderer = m_glView ? m_glView->renderer() : nullptr;
    return canvasSampling(m_settings, renderer && isSoftwareRasteriser(renderer->capabilities().rendererName));
}

void CanvasSceneView::addRenderPass(std::shared_ptr<RenderPass> pass) {
    std::erase_if(m_passes, [&](const auto& p) { return p->name() == pass->name(); });
    m_passes.push_back(pass);
    Renderer* renderer = m_glView ? m_glView->renderer() : (m_fallback ? &m_fallback->renderer() : nullptr);
    if (!renderer) return;
    if (m_glView) m_glView->makeCurrent();
    else m_fallback->makeCurrent();
    renderer->removePass(pass->name());
    renderer->addPass(pass);
    if (m_glView) m_glView->doneCurrent();
}

void CanvasSceneView::glInitialized() {
    if (auto* renderer = m_glView ? m_glView->renderer() : nullptr)
        for (const auto& pass : m_passes) renderer->addPass(pass);
    // The renderer is known now: its kind may change the sampling.
    if (m_glView) {
        const auto sampling = glSampling();
        m_glView->setSampleCount(sampling.sampleCount);
        m_glView->setSmoothsEdges(sampling.smoothsEdges);
    }
}

void CanvasSceneView::requestDisplay() {
    if (m_updateQueued) return;
    m_updateQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_updateQueued = false;
        redraw();
    });
}

void CanvasSceneView::redraw() {
    if (m_glView) m_glView->update();
    else update();
}

void CanvasSceneView::warmUpInteractiveDrawing() {
    FrameRequest request = m_request;
    if (!request.scene || !request.pointOfView) return;
    request.width = 64;
    request.height = 36;
    request.sampleCount = 1;
    try {
        if (m_glView) {
            if (!m_glView->renderer()) return;
            m_glView->makeCurrent();
            m_glView->renderer()->renderImage(request);
            m_glView->doneCurrent();
        } else if (m_fallback) {
            m_fallback->makeCurrent();
            m_fallback->render(request);
        }
    } catch (const std::exception& error) {
        logDebug("cvc: warming up interactive frames failed", std::string(error.what()));
    }
}

void CanvasSceneView::setPlaying(bool playing) {
    m_playing = playing;
    applyRenderSettings(m_settings);
}

void CanvasSceneView::frameWillRender() {
    if (auto controller = m_controller.lock()) controller->rendererWillRenderScene(m_frameClock.elapsed() / 1000.0);
}

void CanvasSceneView::frameDidRender() {
    if (auto controller = m_controller.lock()) controller->rendererDidRenderScene();
}

void CanvasSceneView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_gizmoOverlay->setGeometry(rect());
    m_gizmoOverlay->raise();
    if (auto controller = m_controller.lock()) controller->gizmo()->updatePlacement();
    if (m_glView) m_glView->setGeometry(rect());
}

void CanvasSceneView::paintEvent(QPaintEvent*) {
    if (m_glView) return;
    QPainter painter(this);
    if (!m_request.scene || !m_request.pointOfView || m_fallbackFailed) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    if (!m_fallback) {
        try {
            m_fallback = std::make_unique<OffscreenRenderer>();
            m_fallback->makeCurrent();
            for (const auto& pass : m_passes) m_fallback->renderer().addPass(pass);
        } catch (const std::exception& error) {
            logDebug("cvc: no renderer for the canvas", std::string(error.what()));
            m_fallbackFailed = true;
            painter.fillRect(rect(), Qt::white);
            return;
        }
    }
    frameWillRender();
    FrameRequest request = m_request;
    const qreal dpr = devicePixelRatioF();
    // While the camera moves, large views are drawn at half size and shown scaled up.
    const double scale = m_settings.interactive ? interactiveDrawScale(Size{double(width()), double(height())}) : 1.0;
    request.width = std::max(1, int(std::lround(width() * dpr * scale)));
    request.height = std::max(1, int(std::lround(height() * dpr * scale)));
    const auto sampling =
        canvasSampling(m_settings, isSoftwareRasteriser(m_fallback->renderer().capabilities().rendererName));
    request.sampleCount = sampling.sampleCount;
    request.smoothsEdges = sampling.smoothsEdges;
    try {
        auto image = m_fallback->render(request);
        if (image && image->isValid()) {
            m_frame = QImage(image->bytes.data(), image->width, image->height, QImage::Format_RGBA8888).copy();
            m_frame.setDevicePixelRatio(dpr * scale);
        }
    } catch (const std::exception& error) {
        logDebug("cvc: canvas frame failed", std::string(error.what()));
    }
    painter.drawImage(QPoint(0, 0), m_frame);
    frameDidRender();
}

bool CanvasSceneView::feedCamera(int kind, QPointF position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    auto controller = m_controller.lock();
    auto mover = controller ? controller->cameraMover() : nullptr;
    if (!mover) return false;
    CameraPointerInput input;
    input.kind = CameraPointerInput::Kind(kind);
    input.position = {position.x(), position.y()};
    input.buttons = CameraViewInput::buttonsOf(buttons);
    input.modifiers = CameraViewInput::modifiersOf(modifiers);
    return mover->handle(input, CameraViewport{double(width()), double(height())});
}

void CanvasSceneView::mousePressEvent(QMouseEvent* event) {
    m_pressPosition = event->position();
    m_pressButton = event->button();
    m_pressModifiers = event->modifiers();
    m_dragging = false;
    auto controller = m_controller.lock();
    if (controller && event->button() == Qt::RightButton) controller->gizmo()->updateHover(false, std::nullopt);
    if (controller && event->button() == Qt::LeftButton) {
        const Point p{event->position().x(), event->position().y()};
        // The gizmo takes the press first.
        if (!(event->modifiers() & Qt::MetaModifier)) {
            auto& gizmo = controller->gizmo();
            if (const auto hit = gizmo->hitTest(true, p)) {
                gizmo->updateHover(true, hit);
                if (gizmo->beginDrag(clickModifiers(event->modifiers()), p)) {
                    m_gizmoDragging = true;
                    m_gizmoDragCancelled = false;
                    setFocus(Qt::MouseFocusReason);
                    event->accept();
                    return;
                }
            }
        }
        controller->setLastMouseDownHitResults(controller->hitTest(p));
    }
    event->accept();
}

void CanvasSceneView::hoverGizmo(QPointF position, Qt::KeyboardModifiers modifiers) {
    auto controller = m_controller.lock();
    if (!controller) return;
    auto& gizmo = controller->gizmo();
    const auto hit = gizmo->hitTest(false, {position.x(), position.y()});
    gizmo->updateHover(bool(hit), hit);
    // Option over a move arrow offers a copy.
    const bool copies = hit && hit->axis && hit->kind == TransformGizmoTransformType::translate &&
                        (modifiers & Qt::AltModifier);
    setCursor(copies || gizmo->duplicationPending() ? Qt::DragCopyCursor : Qt::ArrowCursor);
}

bool CanvasSceneView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta: modifierFlagsChanged(key->modifiers()); break;
    default: break;
    }
    return false;
}

void CanvasSceneView::modifierFlagsChanged(Qt::KeyboardModifiers modifiers) {
    if (!isVisible() || !window()->isActiveWindow() || m_pressButton != Qt::NoButton) return;
    const QPoint global = QCursor::pos();
    const QPoint local = mapFromGlobal(global);
    if (!rect().contains(local)) return;
    // A panel or overlay over the canvas keeps its own cursor.
    if (QWidget* top = QApplication::widgetAt(global); top && top != this && !isAncestorOf(top)) return;
    hoverGizmo(local, modifiers);
}

void CanvasSceneView::leaveEvent(QEvent* event) {
    if (auto controller = m_controller.lock(); controller && !m_gizmoDragging)
        controller->gizmo()->updateHover(false, std::nullopt);
    QWidget::leaveEvent(event);
}

void CanvasSceneView::keyPressEvent(QKeyEvent* event) {
    auto controller = m_controller.lock();
    if (!controller) return QWidget::keyPressEvent(event);
    auto& gizmo = controller->gizmo();
    if (event->key() == Qt::Key_Escape && m_gizmoDragging && !m_gizmoDragCancelled) {
        // The rest of the gesture's events are ignored.
        gizmo->cancelDrag();
        m_gizmoDragCancelled = true;
        event->accept();
        return;
    }
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier));
    if (plain && !m_gizmoDragging && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        // Delete and Backspace take the selected device out of the scene, as one undoable step;
        // without one, the device the gizmo is on.
        auto state = controller->pivoraState();
        std::shared_ptr<Device> device = state ? std::dynamic_pointer_cast<Device>(state->values().selectedDevice) : nullptr;
        if (!device) device = gizmo->targetDevice();
        if (device) {
            device->deleteFromMultiScene("keyboard");
            event->accept();
            return;
        }
    }
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // S also works in the middle of a move or turn: the drag goes on as a scale along its axis.
        if (event->key() == Qt::Key_S && !m_gizmoDragCancelled)
            return gizmo->setCurrentTransformType(TransformGizmoTransformType::scale);
        if (!m_gizmoDragging && event->key() == Qt::Key_T)
            return gizmo->setCurrentTransformType(TransformGizmoTransformType::translate);
        if (!m_gizmoDragging && event->key() == Qt::Key_R)
            return gizmo->setCurrentTransformType(TransformGizmoTransformType::rotate);
    }
    QWidget::keyPressEvent(event);
}

void CanvasSceneView::mouseMoveEvent(QMouseEvent* event) {
    if (m_gizmoDragging) {
        if (!m_gizmoDragCancelled)
            if (auto controller = m_controller.lock())
                controller->gizmo()->continueDrag(clickModifiers(QGuiApplication::queryKeyboardModifiers() | event->modifiers()),
                                                  {event->position().x(), event->position().y()});
        event->accept();
        return;
    }
    if (m_pressButton == Qt::NoButton) {
        hoverGizmo(event->position(), event->modifiers());
        return;
    }
    if (!m_dragging) {
        const QPointF d = event->position() - m_pressPosition;
        if (std::hypot(d.x(), d.y()) < dragThreshold) return;
        m_dragging = true;
        feedCamera(int(CameraPointerInput::Kind::press), m_pressPosition, m_pressButton, m_pressModifiers);
    }
    feedCamera(int(CameraPointerInput::Kind::move), event->position(), event->buttons(), event->modifiers());
    event->accept();
}

void CanvasSceneView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != m_pressButton) return;
    if (m_gizmoDragging) {
        m_pressButton = Qt::NoButton;
        m_gizmoDragging = false;
        if (auto controller = m_controller.lock(); controller && !std::exchange(m_gizmoDragCancelled, false))
            controller->gizmo()->endDrag();
        hoverGizmo(event->position(), event->modifiers());
        event->accept();
        return;
    }
    const bool dragged = m_dragging;
    const Qt::MouseButton button = m_pressButton;
    m_pressButton = Qt::NoButton;
    m_dragging = false;
    if (dragged) {
        feedCamera(int(CameraPointerInput::Kind::release), event->position(), button, event->modifiers());
        return;
    }
    auto controller = m_controller.lock();
    if (!controller) return;
    const Point p{event->position().x(), event->position().y()};
    if (button == Qt::LeftButton && !(event->modifiers() & Qt::MetaModifier)) {
        controller->handleClick(p, clickModifiers(event->modifiers()));
    } else if (button == Qt::RightButton || button == Qt::LeftButton) {
        if (auto& menu = controller->extensions().contextMenu) menu(p, controller->hitTest(p));
    }
    event->accept();
}

void CanvasSceneView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void CanvasSceneView::wheelEvent(QWheelEvent* event) {
    auto controller = m_controller.lock();
    auto mover = controller ? controller->cameraMover() : nullptr;
    if (!mover) return;
    CameraPointerInput input;
    input.kind = CameraPointerInput::Kind::wheel;
    input.position = {event->position().x(), event->position().y()};
    input.modifiers = CameraViewInput::modifiersOf(event->modifiers());
    CameraViewInput::readWheel(*event, input);
    const bool used = mover->handle(input, CameraViewport{double(width()), double(height())});
    if (event->phase() == Qt::ScrollEnd || event->phase() == Qt::ScrollMomentum) {
        m_wheelEnd->stop();
        mover->endWheelGesture();
    } else if (used) {
        m_wheelEnd->start();
    }
    event->accept();
}

void CanvasSceneView::dragEnterEvent(QDragEnterEvent* event) {
    auto controller = m_controller.lock();
    const auto files = localFiles(event->mimeData());
    if (!controller || files.empty()) return;
    const Point p{event->position().x(), event->position().y()};
    auto& can = controller->extensions().canDropFiles;
    if (can ? can(files, p) : bool(controller->extensions().dropFiles)) event->acceptProposedAction();
}

void CanvasSceneView::dragMoveEvent(QDragMoveEvent* event) {
    auto controller = m_controller.lock();
    const auto files = localFiles(event->mimeData());
    if (!controller || files.empty()) return;
    const Point p{event->position().x(), event->position().y()};
    auto& can = controller->extensions().canDropFiles;
    if (can ? can(files, p) : bool(controller->extensions().dropFiles)) event->acceptProposedAction();
    else event->ignore();
}

void CanvasSceneView::dropEvent(QDropEvent* event) {
    auto controller = m_controller.lock();
    const auto files = localFiles(event->mimeData());
    if (!controller || files.empty() || !controller->extensions().dropFiles) return;
    if (controller->extensions().dropFiles(files, Point{event->position().x(), event->position().y()}))
        event->acceptProposedAction();
}

}  // namespace pivora
