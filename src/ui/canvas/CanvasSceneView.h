// The canvas's scene view in a document window, with the canvas's input routing. A primary press
// remembers what lies under the pointer; a press that moves more than a few points becomes a camera
// gesture (orbit, pan, fly, see `cameraGestureTable()`), one that does not is a click (select; Alt
// focuses, Ctrl moves the pivot); a secondary click opens the scene context menu; the wheel dollies.
// File drops go to the canvas's drop hook. A primary press on the transform gizmo is the gizmo's:
// the pointer moves drag it, the release ends it and Escape cancels it; T and R switch its mode,
// and S (also during a drag) makes the drag scale along its axis.
//
// The scene is drawn by the renderer's GL scene view inside this widget where the platform has GL
// widgets, else through the headless renderer into an image painted here (the same frames either
// way). The controller talks to the view through `host()`, which holds the widget weakly, so the
// controller may outlive the widget. Main thread only.
#pragma once

#include "canvas/view/CanvasViewHost.h"
#include "platform/gpu/RenderTypes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QTimer;

namespace pivora {

class CanvasViewController;
class OffscreenRenderer;
class RenderPass;
class SceneView;
class TransformGizmoOverlayView;

class CanvasSceneView final : public QWidget {
    Q_OBJECT
public:
    explicit CanvasSceneView(QWidget* parent = nullptr);
    ~CanvasSceneView() override;

    const std::shared_ptr<CanvasViewHost>& host() const { return m_host; }
    // Binds the view to its controller; the gizmo overlay follows the controller's gizmo.
    void setController(const std::shared_ptr<CanvasViewController>& controller);
    // The widget that draws the transform gizmo over the scene.
    TransformGizmoOverlayView* gizmoOverlay() const { return m_gizmoOverlay; }
    // Whether the current press is a gizmo drag (moves and the release go to the gizmo).
    bool isDraggingGizmo() const { return m_gizmoDragging; }
    // Whether frames go through a GL widget (false: the headless renderer draws them).
    bool usesGLWidget() const { return m_glView != nullptr; }

    // What the host forwards.
    std::shared_ptr<Scene> scene() const { return m_request.scene; }
    void setScene(std::shared_ptr<Scene> scene);
    std::shared_ptr<Node> pointOfView() const { return m_request.pointOfView; }
    void setPointOfView(std::shared_ptr<Node> node);
    double sceneTime() const { return m_request.sceneTime; }
    void setSceneTime(double seconds);
    void applyRenderSettings(const CanvasRenderSettings& settings);
    const CanvasRenderSettings& renderSettings() const { return m_settings; }
    void addRenderPass(std::shared_ptr<RenderPass> pass);
    void setPlaying(bool playing);
    // Draws a small unseen interactive frame (see CanvasViewHost).
    void warmUpInteractiveDrawing();
    bool isPlaying() const { return m_playing; }
    // Draws again once the event loop is free (many changes of one turn give one frame).
    void requestDisplay();

    // Points a press may move before it counts as a drag.
    static constexpr double dragThreshold = 3;

    // A modifier key went down or up: while the pointer rests over the canvas, not covered by
    // another widget, in the active window, the cursor follows at once without waiting for a move.
    void modifierFlagsChanged(Qt::KeyboardModifiers modifiers);

    // The GL view calls these around each frame it draws.
    void frameWillRender();
    void frameDidRender();
    void glInitialized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Watches the application's modifier keys; never takes an event.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool feedCamera(int kind, QPointF position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void redraw();
    void hoverGizmo(QPointF position, Qt::KeyboardModifiers modifiers);
    // How the GL view samples its frames (see `canvasSampling`).
    CanvasSampling glSampling() const;

    std::shared_ptr<CanvasViewHost> m_host;
    std::weak_ptr<CanvasViewController> m_controller;
    std::vector<std::shared_ptr<RenderPass>> m_passes;
    SceneView* m_glView = nullptr;
    std::unique_ptr<OffscreenRenderer> m_fallback;
    bool m_fallbackFailed = false;
    QImage m_frame;
    FrameRequest m_request;
    CanvasRenderSettings m_settings;
    QTimer* m_wheelEnd = nullptr;
    QTimer* m_frameTimer = nullptr;
    QPointF m_pressPosition;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    Qt::KeyboardModifiers m_pressModifiers;
    bool m_dragging = false;
    bool m_gizmoDragging = false;
    bool m_gizmoDragCancelled = false;
    TransformGizmoOverlayView* m_gizmoOverlay = nullptr;
    bool m_playing = false;
    bool m_updateQueued = false;
    QElapsedTimer m_frameClock;
};

}  // namespace pivora
