// The canvas's rendered view: the path-traced picture of the canvas scene that refines over the
// real-time one while the user looks. `PathTracedViewport` is its main-thread controller: it follows
// the document's `renderedViewEnabled`, decides when the canvas may be traced (not while playing,
// exporting, presenting, hidden or empty), takes scene snapshots when the scene changed, turns the
// canvas camera and the device transforms into requests for its `ViewportRenderWorker`, and shows
// the frames the worker publishes in a `RenderedViewLayer` laid over the canvas view. After it is
// switched off it keeps the worker's prepared scene for 30 seconds. A snapshot that cannot be taken
// shows the sheet "Rendered View Unavailable".
#pragma once

#include "platform/foundation/Published.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pivora {

class CanvasSceneView;
class CanvasViewController;
class MemoryPressureSource;
class ViewportVideoFrames;
class Shared;
class StillImageCache;
class ViewportRenderWorker;
class ViewportSceneSnapshot;
struct ViewportFrame;

// Shows the newest traced frame scaled over the whole canvas view; lets every input through.
class RenderedViewLayer final : public QWidget {
    Q_OBJECT
public:
    explicit RenderedViewLayer(QWidget* parent);
    void showFrame(const QImage& image, int sampleCount);
    void clearFrame();
    bool hasFrame() const { return !m_image.isNull(); }
    const QImage& frame() const { return m_image; }
    int sampleCount() const { return m_samples; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_samples = 0;
};

// Whether the path tracer starts on this machine (asked once).
bool renderedViewCanStart();

class PathTracedViewport final : public QObject {
    Q_OBJECT
public:
    enum class Suspension { inactive, exporting };

    PathTracedViewport(CanvasSceneView* view, std::weak_ptr<CanvasViewController> canvas);
    ~PathTracedViewport() override;

    // The window's hub: the view follows its document's `renderedViewEnabled` from now on.
    void setShared(const std::shared_ptr<Shared>& shared);

    // Switches the view on (the document's flag is on) or off (it went off).
    void enable();
    void deactivate();
    // The central step: with `preparing`, warms the worker for a view that is not on yet.
    void submitRenderRequest(bool preparing = false);
    void refreshPresentation();
    void reset(bool purge);
    void setSuspension(bool exporting);
    void scheduleExpiry(int activation);
    void expire();
    void showUnavailable(const std::string& error);
    void teardown();
    // The canvas goes away: stop following the document too.
    void close();
    // The rendered view of the document's canvas, if it has one (main thread).
    static PathTracedViewport* forShared(const Shared* shared);
    // Around still exports: the view pauses during any and resumes when the last one ends.
    void stillExportWillStart();
    void stillExportDidEnd();
    // Content changed without a change of time or structure (`textures`: screens set up anew).
    void markSceneChanged(bool textures);

    bool isEnabled() const { return m_isEnabled; }
    std::optional<Suspension> suspension() const { return m_suspension; }
    int activation() const { return m_activation; }
    int sequence() const { return m_sequence; }
    int presentedSequence() const { return m_presentedSequence; }
    int stillExports() const { return m_stillExports; }
    // The last snapshot lacked a screen video frame: the canvas shows the real-time image meanwhile.
    bool waitingForVideoFrames() const { return m_waitingForVideoFrames; }
    ViewportVideoFrames& videoFrames() { return *m_videoFrames; }
    // Memory is short: everything the view holds that can be made again is released, and a view that
    // is on starts again from a fresh snapshot.
    void memoryPressureDidRise();
    bool expiryPending() const { return m_expiry.isActive(); }
    const std::shared_ptr<const ViewportSceneSnapshot>& snapshot() const { return m_snapshot; }
    ViewportRenderWorker* worker() const { return m_worker.get(); }
    RenderedViewLayer* layer() const { return m_layer; }
    std::function<void()> stateDidChange;

    static constexpr int expirySeconds = 30;

private:
    void followState();
    void present(const ViewportFrame& frame);
    void ensureWorker();

    QPointer<CanvasSceneView> m_view;
    std::weak_ptr<CanvasViewController> m_canvas;
    std::weak_ptr<Shared> m_shared;
    QPointer<RenderedViewLayer> m_layer;
    std::unique_ptr<StillImageCache> m_imageCache;
    std::shared_ptr<ViewportRenderWorker> m_worker;
    std::shared_ptr<const ViewportSceneSnapshot> m_snapshot;
    std::unique_ptr<ViewportVideoFrames> m_videoFrames;
    bool m_waitingForVideoFrames = false;
    std::unique_ptr<MemoryPressureSource> m_memoryPressure;
    AnyCancellable m_stateChanges;
    QTimer m_timer;
    QTimer m_expiry;
    int m_expiryActivation = -1;
    bool m_followQueued = false;
    bool m_needsSceneSnapshot = true;
    bool m_needsTextureSnapshot = true;
    std::optional<const void*> m_observedScene;
    std::optional<double> m_observedTime;
    std::vector<const void*> m_observedRoots;
    double m_enabledAt = 0;
    std::optional<std::uint64_t> m_requestRevision;
    std::optional<std::uint64_t> m_poseRevision;
    double m_lastChange = 0;
    int m_activation = 0;
    int m_sequence = 0;
    int m_presentedSequence = -1;
    std::optional<Suspension> m_suspension;
    int m_stillExports = 0;
    bool m_isEnabled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pivora
