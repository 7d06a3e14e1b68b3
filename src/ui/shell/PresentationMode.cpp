#include "ui/shell/PresentationMode.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/PresentedSceneView.h"

namespace pivora {

using AnimationStates = PivoraState::AnimationStates;

// ---- PresentationModeViewController ------------------------------------------------------------

int& PresentationModeViewController::toolBoxHideDelayMilliseconds() {
    static int delay = 3000;
    return delay;
}

PresentationModeViewController::PresentationModeViewController(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("presentationWindow");
    setWindowTitle("Presentation");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(960, 600);
    // The presenter's view: the canvas's renderer without its editing input, drops or chrome.
    sceneWidget_ = new CanvasSceneView(this);
    sceneWidget_->setObjectName("sceneView");
    sceneWidget_->setAcceptDrops(false);
    sceneWidget_->setFocusPolicy(Qt::NoFocus);
    scnView_ = std::make_unique<PresentedSceneView>(sceneWidget_);
    setFocusPolicy(Qt::StrongFocus);

    toolBoxMouseHover_ = new QWidget(this);
    toolBoxMouseHover_->setObjectName("toolBoxMouseHover");
    toolBoxMouseHover_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    toolBoxMouseHover_->installEventFilter(this);

    toolBox_ = new QFrame(this);
    toolBox_->setObjectName("toolBox");
    toolBox_->setFrameShape(QFrame::StyledPanel);
    toolBox_->setAutoFillBackground(true);
    auto* buttons = new QHBoxLayout(toolBox_);
    previousButton_ = new QPushButton("Previous", toolBox_);
    previousButton_->setObjectName("previousKeyframeButton");
    exitButton_ = new QPushButton("Exit", toolBox_);
    exitButton_->setObjectName("exitButton");
    nextButton_ = new QPushButton("Next", toolBox_);
    nextButton_->setObjectName("nextKeyframeButton");
    buttons->addWidget(previousButton_);
    buttons->addWidget(exitButton_);
    buttons->addWidget(nextButton_);
    toolBox_->installEventFilter(this);
    connect(previousButton_, &QPushButton::clicked, this, &PresentationModeViewController::previousKeyframeClicked);
    connect(nextButton_, &QPushButton::clicked, this, &PresentationModeViewController::nextKeyframeClicked);
    connect(exitButton_, &QPushButton::clicked, this, &PresentationModeViewController::exitPresentation);
    layoutToolBox();

    const QScreen* screen = QGuiApplication::primaryScreen();
    logDebug("pres: vc: view did load in ", screen ? screen->name().toStdString() : std::string());
    // The tool box stays up for a moment so the presenter sees it, then waits for the pointer.
    QPointer<PresentationModeViewController> weak = this;
    QTimer::singleShot(toolBoxHideDelayMilliseconds(), this, [weak] {
        if (!weak) return;
        weak->hideToolBox();
        weak->hoverTracking_ = true;
    });
}

PresentationModeViewController::~PresentationModeViewController() {
    notificationObservers_.removeAll();
    sceneObservers_.removeAll();
}

void PresentationModeViewController::layoutToolBox() {
    const QSize box = toolBox_->sizeHint().expandedTo(QSize(260, 44));
    const int bottomMargin = 24;
    // Up, the box sits above the bottom edge; down, it is slid out of view by twice its height.
    const int y = height() - bottomMargin - box.height() + toolBoxOffset_;
    toolBox_->setGeometry((width() - box.width()) / 2, y, box.width(), box.height());
    const int hoverHeight = box.height() + 2 * bottomMargin;
    toolBoxMouseHover_->setGeometry(0, height() - hoverHeight, width(), hoverHeight);
    toolBoxMouseHover_->lower();
    sceneWidget_->lower();
}

void PresentationModeViewController::resizeEvent(QResizeEvent*) {
    sceneWidget_->setGeometry(rect());
    layoutToolBox();
}

void PresentationModeViewController::showToolBox() {
    if (toolbarIsUp) return;
    toolBoxOffset_ -= 2 * toolBox_->height();
    toolbarIsUp = true;
    layoutToolBox();
}

void PresentationModeViewController::hideToolBox() {
    if (!toolbarIsUp) return;
    toolBoxOffset_ += 2 * toolBox_->height();
    toolbarIsUp = false;
    layoutToolBox();
}

void PresentationModeViewController::mouseEntered() { showToolBox(); }

void PresentationModeViewController::mouseExited() {
    QPointer<PresentationModeViewController> weak = this;
    QTimer::singleShot(2000, this, [weak] {
        if (weak) weak->hideToolBox();
    });
}

bool PresentationModeViewController::eventFilter(QObject* watched, QEvent* event) {
    if (hoverTracking_ && (watched == toolBoxMouseHover_ || watched == toolBox_)) {
        if (event->type() == QEvent::Enter) mouseEntered();
        else if (event->type() == QEvent::Leave && !toolBox_->underMouse() && !toolBoxMouseHover_->underMouse()) mouseExited();
    }
    return QWidget::eventFilter(watched, event);
}

void PresentationModeViewController::showScene(const std::shared_ptr<Scene>& scene,
                                               const std::shared_ptr<Node>& pointOfView) {
    if (scnView_->scene() == scene) return;
    logDebug("pres: vc: showScene");
    scnView_->setScene(scene);
    scnView_->setPointOfView(pointOfView);
    scnView_->setAllowsCameraControl(false);
    scnView_->setAutoenablesDefaultLighting(true);
    if (pivoraState) scnView_->setSceneTime(pivoraState->sceneTime());
    followDocument();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    update();
    showFullScreen();
    observeKeyframes();
}

void PresentationModeViewController::observeKeyframes() {
    logDebug("pres: Observing keyframes");
    auto center = notificationCenter.lock();
    if (!center) return;
    QPointer<PresentationModeViewController> weak = this;
    notificationObservers_.observe(center, "rs.sceneAppearanceChanged", [weak](const Notification&) {
        if (!weak) return;
        logDebug("pres: reloading keyframes");
        ++weak->keyframeReloads_;
    });
}

void PresentationModeViewController::followDocument() {
    sceneObservers_.removeAll();
    auto center = notificationCenter.lock();
    if (!center) return;
    QPointer<PresentationModeViewController> weak = this;
    // Keyframe steps, playback and edits all announce themselves on the document's centre.
    sceneObservers_.observe(center, "", [weak](const Notification&) {
        auto redraw = [weak] {
            if (!weak || !weak->scnView_->scene()) return;
            if (weak->pivoraState) weak->scnView_->setSceneTime(weak->pivoraState->sceneTime());
            weak->scnView_->setNeedsDisplay();
        };
        if (DispatchQueue::isMainThread()) redraw();
        else DispatchQueue::main().async(redraw);
    });
}

void PresentationModeViewController::keyPressEvent(QKeyEvent* event) {
    // Escape leaves the mode, as leaving full screen does.
    if (event->key() == Qt::Key_Escape) {
        exitPresentation();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PresentationModeViewController::detachScene() {
    sceneObservers_.removeAll();
    scnView_->setPlaying(false);
    scnView_->setRendersContinuously(false);
    scnView_->setPointOfView(nullptr);
    scnView_->setScene(nullptr);
}

void PresentationModeViewController::exitPresentation() {
    if (!pivoraState || pivoraState->animationState() != AnimationStates::presenting) return;
    logDebug("pres: vc: exit");
    detachScene();
    auto state = pivoraState;
    state->setAnimationState(AnimationStates::editable);
    close();
}

void PresentationModeViewController::step(bool forward) {
    if (!pivoraState) return;
    const auto& keyframes = pivoraState->values().keyframes;
    const auto n = int64_t(keyframes.size());
    if (n == 0) return;
    logDebug(forward ? "pres: next: current" : "pres: prev: current", currentKeyframe, "count: ", n);
    if (forward) {
        ++currentKeyframe;
    } else {
        --currentKeyframe;
        if (currentKeyframe < 0) currentKeyframe = n - 1;
    }
    pivoraState->setPresentingKeyframe(keyframes[size_t(currentKeyframe % n)]);
}

void PresentationModeViewController::nextKeyframeClicked() { step(true); }
void PresentationModeViewController::previousKeyframeClicked() { step(false); }

void PresentationModeViewController::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        const bool fullScreen = windowState() & Qt::WindowFullScreen;
        // Leaving full screen by the desktop's own control leaves the mode like the exit button.
        if (wasFullScreen_ && !fullScreen) {
            logDebug("pres: exit!");
            exitPresentation();
        }
        wasFullScreen_ = fullScreen;
    }
    QWidget::changeEvent(event);
}

void PresentationModeViewController::closeEvent(QCloseEvent* event) {
    logDebug("pres: view will disappear");
    // A window closed by the desktop must not leave the document presenting without a window.
    exitPresentation();
    QWidget::closeEvent(event);
}

// ---- PresentationModeCoordinator ---------------------------------------------------------------

void PresentationModeCoordinator::enter(const std::shared_ptr<PresentationCanvas>& canvas, int64_t generation) {
    if (!canvas) return;
    PresentationSceneView* view = canvas->presentationSceneView();
    if (!view) return;
    if (!rendererState) {
        auto scene = view->scene();
        auto pointOfView = canvas->currentPointOfView();
        auto editorPointOfView = view->pointOfView();
        if (!scene || !pointOfView || !editorPointOfView) return;
        rendererState = RendererState{scene, pointOfView, editorPointOfView};
    }
    canvas->requestPersonalCameraPreviewFrame();
    view->setPlaying(false);
    view->setRendersContinuously(false);
    view->setSceneViewHidden(true);
    view->setPointOfView(nullptr);
    view->setScene(nullptr);

    if (!window_) {
        auto* controller = new PresentationModeViewController;
        auto state = canvas->presentationState();
        controller->pivoraState = state;
        if (state) controller->notificationCenter = state->notificationCenter();
        window_ = controller;
        logDebug("pres: loading window");
        controller->show();
    }

    std::weak_ptr<PresentationModeCoordinator> weakSelf = weak_from_this();
    std::weak_ptr<PresentationCanvas> weakCanvas = canvas;
    QPointer<PresentationModeViewController> weakWindow = window_;
    QTimer::singleShot(0, qApp, [weakSelf, weakCanvas, weakWindow, generation] {
        auto self = weakSelf.lock();
        auto canvas = weakCanvas.lock();
        if (!self || !canvas || !weakWindow || generation != self->transitionGeneration || !self->rendererState) return;
        auto state = canvas->presentationState();
        if (!state || state->animationState() != AnimationStates::presenting) return;
        weakWindow->showScene(self->rendererState->scene, self->rendererState->pointOfView);
    });
}

void PresentationModeCoordinator::exit(const std::shared_ptr<PresentationCanvas>& canvas, int64_t generation) {
    if (!canvas) return;
    PresentationSceneView* view = canvas->presentationSceneView();
    if (!rendererState) {
        if (view) view->setSceneViewHidden(false);
        return;
    }
    if (window_) {
        QPointer<PresentationModeViewController> closing = window_;
        window_.clear();
        closing->detachScene();
        closing->close();
    }
    std::weak_ptr<PresentationModeCoordinator> weakSelf = weak_from_this();
    std::weak_ptr<PresentationCanvas> weakCanvas = canvas;
    QTimer::singleShot(0, qApp, [weakSelf, weakCanvas, generation] {
        auto self = weakSelf.lock();
        auto canvas = weakCanvas.lock();
        if (!self || !canvas || generation != self->transitionGeneration || !self->rendererState) return;
        auto state = canvas->presentationState();
        if (state && state->animationState() == AnimationStates::presenting) return;
        PresentationSceneView* view = canvas->presentationSceneView();
        if (!view) return;
        view->setScene(self->rendererState->scene);
        view->setPointOfView(self->rendererState->editorPointOfView);
        view->setSceneViewHidden(false);
        canvas->requestPersonalCameraPreviewFrame();
        view->setNeedsDisplay();
        self->rendererState.reset();
    });
}

void PresentationModeCoordinator::animationStateDidChange(const std::shared_ptr<PresentationCanvas>& canvas) {
    auto state = canvas ? canvas->presentationState() : nullptr;
    if (!state) return;
    const int64_t generation = ++transitionGeneration;
    if (state->animationState() == AnimationStates::presenting) enter(canvas, generation);
    else exit(canvas, generation);
}

void PresentationModeCoordinator::observe(const std::shared_ptr<PresentationCanvas>& canvas, NotificationObserverBag& bag) {
    auto state = canvas ? canvas->presentationState() : nullptr;
    auto center = state ? state->notificationCenter() : nullptr;
    if (!center) return;
    std::weak_ptr<PresentationModeCoordinator> weakSelf = weak_from_this();
    std::weak_ptr<PresentationCanvas> weakCanvas = canvas;
    bag.observe(center, "rs.animationStateChanged", [weakSelf, weakCanvas](const Notification&) {
        auto self = weakSelf.lock();
        if (self) self->animationStateDidChange(weakCanvas.lock());
    });
}

}  // namespace pivora
