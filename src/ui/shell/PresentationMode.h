// Presentation mode: the document's 3D scene full screen on the main display, without the editor,
// stepped through its camera keyframes with two buttons in a small tool box. The mode is on exactly
// while the document state's animation state is `presenting`.
//
// `PresentationModeCoordinator`, owned by the canvas, moves the one live scene from the canvas's
// scene view into the presentation window and back (the scene is never copied) and opens and closes
// that window; every change of the animation state is one transition with its own generation, and a
// deferred step of an older transition does nothing. `PresentationModeViewController` is the
// presentation window: its scene view, full screen, the tool box, keyframe stepping and leaving.
//
// Views that show a scene do so through `PresentationSceneView`; the canvas answers through
// `PresentationCanvas`; the presentation window draws the scene through a canvas scene view of its own
// (`PresentedSceneView`), without the canvas's editing input, chrome or passes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "platform/foundation/NotificationCenter.h"

class QFrame;
class QKeyEvent;
class QPushButton;

namespace pivora {

class CanvasSceneView;
class Node;
class PivoraState;
class PresentedSceneView;
class Scene;

// A view that shows a scene through a point of view.
class PresentationSceneView {
public:
    virtual ~PresentationSceneView() = default;
    virtual std::shared_ptr<Scene> scene() const = 0;
    virtual void setScene(std::shared_ptr<Scene> scene) = 0;
    virtual std::shared_ptr<Node> pointOfView() const = 0;
    virtual void setPointOfView(std::shared_ptr<Node> node) = 0;
    virtual void setPlaying(bool playing) = 0;
    virtual void setRendersContinuously(bool continuously) = 0;
    virtual void setSceneViewHidden(bool hidden) = 0;
    virtual bool isSceneViewHidden() const = 0;
    virtual void setNeedsDisplay() = 0;
    virtual void setAllowsCameraControl(bool) {}
    virtual void setAutoenablesDefaultLighting(bool) {}
};

// What the coordinator needs of the canvas.
class PresentationCanvas {
public:
    virtual ~PresentationCanvas() = default;
    virtual PresentationSceneView* presentationSceneView() = 0;
    // The camera node the canvas uses now.
    virtual std::shared_ptr<Node> currentPointOfView() const = 0;
    virtual std::shared_ptr<PivoraState> presentationState() const = 0;
    // Asks the personal camera session for a preview frame (nothing without one).
    virtual void requestPersonalCameraPreviewFrame() {}
};

class PresentationModeViewController : public QWidget {
    Q_OBJECT
public:
    explicit PresentationModeViewController(QWidget* parent = nullptr);
    ~PresentationModeViewController() override;

    std::shared_ptr<PivoraState> pivoraState;
    std::weak_ptr<NotificationCenter> notificationCenter;  // the document's centre
    int64_t currentKeyframe = 0;
    bool toolbarIsUp = true;

    PresentedSceneView* scnView() const { return scnView_.get(); }
    QFrame* toolBox() const { return toolBox_; }
    QWidget* toolBoxMouseHover() const { return toolBoxMouseHover_; }
    QPushButton* exitButton() const { return exitButton_; }
    QPushButton* previousButton() const { return previousButton_; }
    QPushButton* nextButton() const { return nextButton_; }

    void showScene(const std::shared_ptr<Scene>& scene, const std::shared_ptr<Node>& pointOfView);
    void observeKeyframes();
    void detachScene();
    // The exit button; leaving full screen too.
    void exitPresentation();
    void nextKeyframeClicked();
    void previousKeyframeClicked();
    void showToolBox();
    void hideToolBox();
    void mouseEntered();
    void mouseExited();
    // Counts keyframe reloads (the scrubber's data), for the tool box's future keyframe strip.
    int keyframeReloadCount() const { return keyframeReloads_; }
    // Delay before the tool box hides and hover tracking starts (3 seconds; tests shorten it).
    static int& toolBoxHideDelayMilliseconds();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Draws the shown scene again whenever the document announces a change, at its scene time.
    void followDocument();
    void step(bool forward);
    void layoutToolBox();

    CanvasSceneView* sceneWidget_ = nullptr;
    std::unique_ptr<PresentedSceneView> scnView_;
    NotificationObserverBag sceneObservers_;
    QFrame* toolBox_ = nullptr;
    QWidget* toolBoxMouseHover_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QPushButton* previousButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    NotificationObserverBag notificationObservers_;
    int toolBoxOffset_ = 0;
    int keyframeReloads_ = 0;
    bool wasFullScreen_ = false;
    bool hoverTracking_ = false;
};

class PresentationModeCoordinator : public std::enable_shared_from_this<PresentationModeCoordinator> {
public:
    struct RendererState {
        std::shared_ptr<Scene> scene;
        std::shared_ptr<Node> pointOfView;
        std::shared_ptr<Node> editorPointOfView;
    };

    std::optional<RendererState> rendererState;
    int64_t transitionGeneration = 0;
    PresentationModeViewController* window() const { return window_; }

    void enter(const std::shared_ptr<PresentationCanvas>& canvas, int64_t generation);
    void exit(const std::shared_ptr<PresentationCanvas>& canvas, int64_t generation);
    // What the canvas does on every "rs.animationStateChanged": a new generation, then enter for
    // `presenting` and exit for every other state.
    void animationStateDidChange(const std::shared_ptr<PresentationCanvas>& canvas);
    // Observes the canvas state's centre and calls animationStateDidChange; the canvas holds the bag.
    void observe(const std::shared_ptr<PresentationCanvas>& canvas, NotificationObserverBag& bag);

private:
    QPointer<PresentationModeViewController> window_;
};

}  // namespace pivora
