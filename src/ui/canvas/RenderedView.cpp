#include "ui/canvas/RenderedView.h"

#include "canvas/view/CanvasViewController.h"
#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "platform/raytrace/PathTracer.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "render/PathTracedStill.h"
#include "render/StillRenderScene.h"
#include "render/MemoryPressure.h"
#include "render/ViewportRender.h"
#include "render/ViewportVideoFrames.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasSceneView.h"

#include <QMessageBox>
#include <QPainter>
#include <QWindow>

#include <chrono>
#include <map>
#include <cmath>
#include <cstring>

namespace pivora {

namespace {

double uptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t hashMatrix(std::uint64_t h, const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float f = m[c][r];
            if (f == 0) f = 0;
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            h = mix(h, bits);
        }
    return h;
}

}  // namespace

// ---- layer -------------------------------------------------------------------------------------

RenderedViewLayer::RenderedViewLayer(QWidget* parent) : QWidget(parent) {
    setObjectName("rendered-view");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void RenderedViewLayer::showFrame(const QImage& image, int sampleCount) {
    m_image = image;
    m_samples = sampleCount;
    if (auto* p = parentWidget()) {
        setGeometry(p->rect());
        if (!isVisible()) {
            // Over the scene (drawn by the view or its GL child), under the canvas's floating controls.
            raise();
            for (QObject* child : p->children()) {
                auto* widget = qobject_cast<QWidget*>(child);
                if (widget && widget != this && !widget->inherits("QOpenGLWidget") && !widget->isWindow()) widget->raise();
            }
        }
    }
    show();
    update();
}

void RenderedViewLayer::clearFrame() {
    m_image = QImage();
    m_samples = 0;
    hide();
}

void RenderedViewLayer::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    QPainter painter(this);
    // Coarse levels are enlarged smoothly; the full-size image maps pixel for pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_image);
}

// ---- controller --------------------------------------------------------------------------------

namespace {
std::map<const Shared*, PathTracedViewport*>& viewports() {
    static std::map<const Shared*, PathTracedViewport*> table;
    return table;
}

void forget(PathTracedViewport* viewport) {
    auto& table = viewports();
    for (auto it = table.begin(); it != table.end();) it = it->second == viewport ? table.erase(it) : std::next(it);
}
}  // namespace

PathTracedViewport* PathTracedViewport::forShared(const Shared* shared) {
    const auto found = viewports().find(shared);
    return found == viewports().end() ? nullptr : found->second;
}

PathTracedViewport::PathTracedViewport(CanvasSceneView* view, std::weak_ptr<CanvasViewController> canvas)
    : m_view(view),
      m_canvas(std::move(canvas)),
      m_imageCache(std::make_unique<StillImageCache>()),
      m_videoFrames(std::make_unique<ViewportVideoFrames>()) {
    if (view) m_layer = new RenderedViewLayer(view);
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] { submitRenderRequest(false); });
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] { expire(); });
}

PathTracedViewport::~PathTracedViewport() {
    forget(this);
    *m_alive = false;
    m_timer.stop();
    m_expiry.stop();
    if (m_worker) m_worker->cancel(true);
    m_worker.reset();  // waits for its thread while this object still stands
}

void PathTracedViewport::setShared(const std::shared_ptr<Shared>& shared) {
    m_shared = shared;
    forget(this);
    if (shared) viewports()[shared.get()] = this;
    m_stateChanges.cancel();
    auto state = shared ? shared->pivoraState() : nullptr;
    if (state) {
        std::weak_ptr<bool> alive = m_alive;
        m_stateChanges = state->objectWillChange.sink([this, alive] {
            // The change is not stored yet: look at it once the event loop is free.
            if (alive.expired() || m_followQueued) return;
            m_followQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_followQueued = false;
                followState();
            });
        });
    }
    followState();
}

void PathTracedViewport::followState() {
    auto shared = m_shared.lock();
    auto state = shared ? shared->pivoraState() : nullptr;
    const bool wanted = state && state->values().renderedViewEnabled;
    if (wanted && !m_isEnabled) {
        enable();
    } else if (!wanted && m_isEnabled) {
        deactivate();
    } else if (m_isEnabled) {
        // Any other document change may change what the scene shows.
        markSceneChanged(false);
    }
}

void PathTracedViewport::ensureWorker() {
    if (m_worker) return;
    std::weak_ptr<bool> alive = m_alive;
    QPointer<PathTracedViewport> self = this;
    ViewportRenderWorker::Callbacks callbacks;
    callbacks.publish = [self](const ViewportFrame& frame) {
        QMetaObject::invokeMethod(self, [self, frame] {
            if (self) self->present(frame);
        }, Qt::QueuedConnection);
    };
    callbacks.fail = [self](int activation, const std::string& error) {
        QMetaObject::invokeMethod(self, [self, activation, error] {
            if (!self || activation != self->m_activation || !self->m_isEnabled) return;
            logDebug("rendered view: " + error);
            self->teardown();
            self->showUnavailable(error);
        }, Qt::QueuedConnection);
    };
    m_worker = std::make_shared<ViewportRenderWorker>(std::move(callbacks));
}

void PathTracedViewport::enable() {
    if (m_isEnabled) return;
    m_expiry.stop();
    m_isEnabled = true;
    m_enabledAt = uptime();
    ensureWorker();
    if (!m_memoryPressure) m_memoryPressure = std::make_unique<MemoryPressureSource>([this] { memoryPressureDidRise(); });
    m_needsSceneSnapshot = true;
    m_timer.start();
    if (stateDidChange) stateDidChange();
    submitRenderRequest(false);
}

void PathTracedViewport::present(const ViewportFrame& frame) {
    if (!m_isEnabled || m_suspension || frame.request.activation != m_activation) return;
    if (frame.request.sequence < m_presentedSequence) return;
    m_presentedSequence = frame.request.sequence;
    if (m_layer) m_layer->showFrame(frame.image, frame.sampleCount);
}

void PathTracedViewport::submitRenderRequest(bool preparing) {
    if (!m_isEnabled && !preparing) return;
    auto canvas = m_canvas.lock();
    auto shared = m_shared.lock();
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!canvas || !m_view || !shared || !state) return;

    const auto animation = state->animationState();
    auto scene = m_view->scene();
    auto pointOfView = m_view->pointOfView();
    QWidget* window = m_view->window();
    const bool renderable = m_stillExports == 0 && animation != PivoraState::AnimationStates::rendering &&
                            animation != PivoraState::AnimationStates::presenting &&
                            animation != PivoraState::AnimationStates::playback && !m_view->isPlaying() && scene &&
                            pointOfView && window && window->isVisible() && !window->isMinimized() &&
                            m_view->width() > 0 && m_view->height() > 0;
    if (!renderable) {
        if (preparing)
            reset(true);
        else
            setSuspension(m_stillExports > 0 || animation == PivoraState::AnimationStates::rendering ||
                          animation == PivoraState::AnimationStates::presenting);
        return;
    }
    if (m_suspension) {
        m_suspension.reset();
        if (!preparing) refreshPresentation();
    }

    const bool interacting = shared->userIsMovingCamera.get() != CameraInteraction::notInteracting;

    std::vector<const Node*> roots;
    std::vector<const void*> rootIds;
    for (const auto& device : shownDevicesOf(*state)) {
        auto node = device ? device->deviceNode() : nullptr;
        auto parent = node ? node->parent() : nullptr;
        if (!parent) continue;
        roots.push_back(parent.get());
        rootIds.push_back(parent.get());
    }

    const bool structureChanged = m_observedScene != static_cast<const void*>(scene.get()) || m_observedRoots != rootIds;
    const double time = m_view->sceneTime();
    bool timeChanged = false;
    if (!m_observedTime || *m_observedTime != time || structureChanged) {
        m_needsSceneSnapshot = true;
        timeChanged = !m_observedTime || *m_observedTime != time;
    }

    // A view waiting for a screen video frame tries again once a frame arrived, a video moved on or
    // the scene changed.
    const bool videoNeedsRefresh = m_videoFrames->needsRefresh();
    if (!preparing && m_waitingForVideoFrames && !m_needsSceneSnapshot && !videoNeedsRefresh) return;
    if (preparing || structureChanged || timeChanged || !m_snapshot || videoNeedsRefresh ||
        (m_needsSceneSnapshot && !interacting)) {
        m_observedScene = scene.get();
        m_observedRoots = rootIds;
        m_observedTime = time;
        ViewportSceneSnapshot::Input input;
        input.scene = scene.get();
        input.pointOfView = pointOfView.get();
        input.roots = roots;
        input.sceneTime = time;
        if (state->values().lightSource == SceneLightSource::screens) input.screenLightMaterials = lightingScreenMaterials(*scene);
        // A new snapshot reads the screens again when they were set up anew.
        if (m_needsTextureSnapshot || structureChanged) m_imageCache = std::make_unique<StillImageCache>();
        input.imageCache = m_imageCache.get();
        if (preparing) input.budget = ViewportCaptureBudget{};
        if (!preparing) input.videoFrames = m_videoFrames.get();
        std::shared_ptr<const ViewportSceneSnapshot> taken;
        try {
            taken = ViewportSceneSnapshot::capture(input);
        } catch (const ViewportVideoFramePending&) {
            if (!m_waitingForVideoFrames) {
                ++m_activation;
                if (m_worker) m_worker->cancel(false);
            }
            m_waitingForVideoFrames = true;
            m_snapshot.reset();
            m_requestRevision.reset();
            m_needsSceneSnapshot = false;
            refreshPresentation();
            return;
        } catch (const std::exception& error) {
            if (preparing) {
                reset(true);
            } else {
                teardown();
                showUnavailable(error.what());
            }
            return;
        }
        m_waitingForVideoFrames = false;
        if (!m_snapshot || m_snapshot->revision != taken->revision) {
            m_snapshot = std::move(taken);
            if (!preparing) refreshPresentation();
        }
        m_needsSceneSnapshot = false;
        m_needsTextureSnapshot = false;
    }
    if (!m_snapshot) return;

    const double ratio = window ? window->devicePixelRatioF() : 1.0;
    const int width = std::max(1, int(std::lround(m_view->width() * ratio)));
    const int height = std::max(1, int(std::lround(m_view->height() * ratio)));

    StillRenderScene camera;
    try {
        camera = stillCameraScene(*pointOfView, false, time, width, height);
    } catch (const std::exception& error) {
        if (preparing) {
            reset(true);
        } else {
            teardown();
            showUnavailable(error.what());
        }
        return;
    }

    std::map<const void*, glm::mat4> transforms;
    transforms[scene->rootNode().get()] = glm::mat4(1.0f);
    std::uint64_t pose = ViewportSceneSnapshot::cameraHash(camera);
    for (const Node* root : roots) {
        const glm::mat4 world = root->cachedPresentationWorldTransform();
        transforms[root] = world;
        pose = hashMatrix(mix(pose, std::uint64_t(reinterpret_cast<std::uintptr_t>(root))), world);
    }
    const double now = uptime();
    if (!m_poseRevision || *m_poseRevision != pose) {
        m_lastChange = now;
        m_poseRevision = pose;
    }
    const bool navigating = interacting || now - m_lastChange < 0.15;
    const std::uint64_t requestRevision = mix(mix(pose, m_snapshot->revision), navigating ? 1 : 2);
    if (!preparing) {
        if (m_requestRevision == requestRevision) return;
        m_requestRevision = requestRevision;
    }

    ViewportRenderRequest request;
    request.activation = m_activation;
    request.sequence = ++m_sequence;
    request.snapshot = m_snapshot;
    request.camera = std::move(camera);
    request.transforms = std::move(transforms);
    request.navigating = navigating;
    if (preparing) {
        scheduleExpiry(m_activation);
        if (m_worker) m_worker->submit(ViewportRenderWorker::JobKind::preparation, std::move(request));
    } else if (m_worker) {
        m_worker->submit(ViewportRenderWorker::JobKind::render, std::move(request));
    }
}

void PathTracedViewport::refreshPresentation() {
    m_presentedSequence = -1;
    if (m_layer) m_layer->clearFrame();
    if (m_view) m_view->requestDisplay();
}

void PathTracedViewport::deactivate() {
    m_isEnabled = false;
    if (stateDidChange) stateDidChange();
    ++m_activation;
    m_timer.stop();
    if (m_worker) m_worker->cancel(false);
    m_snapshot.reset();
    m_requestRevision.reset();
    m_poseRevision.reset();
    m_observedScene.reset();
    m_observedTime.reset();
    m_observedRoots.clear();
    m_presentedSequence = -1;
    m_suspension.reset();
    m_videoFrames->reset();
    m_waitingForVideoFrames = false;
    if (m_layer) m_layer->clearFrame();
    if (m_view) m_view->requestDisplay();
    scheduleExpiry(m_activation);
}

void PathTracedViewport::reset(bool purge) {
    if (m_isEnabled) return;
    ++m_activation;
    if (m_worker) m_worker->cancel(purge);
    if (purge) {
        m_expiry.stop();
        m_snapshot.reset();
        m_observedScene.reset();
        m_observedTime.reset();
        m_observedRoots.clear();
        m_requestRevision.reset();
        m_needsSceneSnapshot = true;
        m_needsTextureSnapshot = true;
    }
}

void PathTracedViewport::setSuspension(bool exporting) {
    const Suspension kind = exporting ? Suspension::exporting : Suspension::inactive;
    if (m_suspension && (*m_suspension == kind || *m_suspension == Suspension::exporting)) return;
    m_suspension = kind;
    ++m_activation;
    m_videoFrames->reset();
    m_waitingForVideoFrames = false;
    if (m_worker) m_worker->cancel(exporting);
    m_requestRevision.reset();
    m_needsSceneSnapshot = true;
    refreshPresentation();
}

void PathTracedViewport::memoryPressureDidRise() {
    if (!m_isEnabled) {
        // Off but warm: let the worker's scene go now rather than in half a minute.
        reset(true);
        m_imageCache = std::make_unique<StillImageCache>();
        m_videoFrames->reset();
        return;
    }
    ++m_activation;
    if (m_worker) m_worker->cancel(true);
    m_snapshot.reset();
    m_imageCache = std::make_unique<StillImageCache>();
    m_videoFrames->reset();
    m_waitingForVideoFrames = false;
    m_requestRevision.reset();
    m_observedTime.reset();
    m_needsSceneSnapshot = true;
    m_needsTextureSnapshot = true;
    refreshPresentation();
}

void PathTracedViewport::scheduleExpiry(int activation) {
    if (m_isEnabled || activation != m_activation) return;
    m_expiryActivation = activation;
    m_expiry.start(expirySeconds * 1000);
}

void PathTracedViewport::expire() {
    if (!m_isEnabled && m_expiryActivation == m_activation) reset(true);
}

void PathTracedViewport::showUnavailable(const std::string& error) {
    QWidget* window = m_view ? m_view->window() : nullptr;
    if (!window) return;
    auto* box = new QMessageBox(QMessageBox::Warning, "Rendered View Unavailable", "Rendered View Unavailable",
                                QMessageBox::Ok, window);
    box->setInformativeText(QString::fromStdString(error));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void PathTracedViewport::teardown() {
    deactivate();
    m_expiry.stop();
    if (m_worker) m_worker->cancel(true);
    m_worker.reset();
    reset(true);
    m_memoryPressure.reset();
    // The document's flag follows what the canvas shows.
    if (auto shared = m_shared.lock())
        if (auto state = shared->pivoraState(); state && state->values().renderedViewEnabled)
            state->setRenderedViewEnabled(false);
}

void PathTracedViewport::close() {
    forget(this);
    m_stateChanges.cancel();
    teardown();
}

bool renderedViewCanStart() {
    static const bool available = raytrace::pathTracerAvailable();
    return available;
}

void PathTracedViewport::stillExportWillStart() {
    ++m_stillExports;
    if (!m_isEnabled) reset(true);
    setSuspension(true);
}

void PathTracedViewport::stillExportDidEnd() {
    m_stillExports = std::max(0, m_stillExports - 1);
    if (m_stillExports == 0 && m_isEnabled) submitRenderRequest(false);
}

void PathTracedViewport::markSceneChanged(bool textures) {
    m_needsSceneSnapshot = true;
    if (textures) m_needsTextureSnapshot = true;
}

}  // namespace pivora
