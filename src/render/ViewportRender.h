// The background half of the canvas's rendered view. A `ViewportSceneSnapshot` is the frozen copy of
// the live scene that the worker traces: taken on the main thread, split into the scene root's group
// and one group per device root, so that moving a device only moves its group. The
// `ViewportRenderWorker` takes render requests through a one-slot mailbox (a newer request replaces
// one that has not started), traces them progressively on its own thread at a resolution chosen from
// measured timings, refines level by level up to 256 samples, and hands each shown image back
// through its `publish` callback. Every result carries the activation number of the request; the
// worker drops whatever belongs to an activation its owner gave up.
#pragma once

#include "render/StillRenderScene.h"

#include <QImage>

#include <glm/mat4x4.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pivora {

class ViewportVideoFrames;

class Material;
class Node;
class Scene;
class StillImageCache;

// Limits of a capture made to warm the worker before the view is shown.
struct ViewportCaptureBudget {
    std::int64_t nodes = 256;
    std::int64_t objects = 1024;
    std::int64_t geometryBytes = 67108864;
    std::int64_t textureBytes = 134217728;
};

// A budgeted capture that went over its budget, or met a video.
struct ViewportPreparationError : std::exception {
    enum class Kind { budgetExceeded, video } kind;
    explicit ViewportPreparationError(Kind k) : kind(k) {}
    const char* what() const noexcept override {
        return kind == Kind::video ? "The scene shows a video." : "The scene is too large to prepare.";
    }
};

class ViewportSceneSnapshot {
public:
    struct Group {
        const void* id = nullptr;          // the group's root node (the scene's root node first)
        glm::mat4 worldTransform{1.0f};    // identity for the scene root; the root's world transform
        bool containsFloor = false;
    };

    struct Input {
        Scene* scene = nullptr;
        const Node* pointOfView = nullptr;
        std::vector<const Node*> roots;  // device roots, in device order
        double sceneTime = 0;
        std::optional<std::set<const Material*>> screenLightMaterials;
        StillImageCache* imageCache = nullptr;  // main thread only, like the capture
        std::optional<ViewportCaptureBudget> budget;
        // Screen video frames, asked for without waiting; a frame still being made ends the capture
        // with ViewportVideoFramePending. Without it, sources are read synchronously.
        ViewportVideoFrames* videoFrames = nullptr;
    };

    // Main thread. Throws StillRenderError with a sentence, or ViewportPreparationError for a
    // budgeted capture.
    static std::shared_ptr<const ViewportSceneSnapshot> capture(const Input& input);

    std::vector<Group> groups;
    StillRenderScene captured;  // world space as captured; `meshGroups` index `groups` minus one
    std::uint64_t revision = 0;  // over the captured content: equal revisions trace alike
    bool containsVideo = false;
    bool transparentBackground = true;  // false: an image background is the visible environment
    std::optional<glm::vec4> backgroundColor;  // straight sRGB colour laid under the traced image
    std::int64_t preparationGeometryBytes = 0;  // counted for budgeted captures only

    // What the worker's prepared scene depends on (the transforms move groups, not the content).
    std::uint64_t renderRevision(const StillRenderScene& camera, const std::map<const void*, glm::mat4>& transforms) const;
    // Over the camera fields and the size of a captured camera.
    static std::uint64_t cameraHash(const StillRenderScene& camera);
};

struct ViewportRenderRequest {
    int activation = 0;
    int sequence = 0;
    std::shared_ptr<const ViewportSceneSnapshot> snapshot;
    StillRenderScene camera;  // camera fields and the full width × height in pixels
    std::map<const void*, glm::mat4> transforms;  // live world transforms of the group roots
    bool navigating = false;
};

struct ViewportFrame {
    ViewportRenderRequest request;
    QImage image;  // the pass's size (may be smaller than the full size), background laid under
    int sampleCount = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    bool denoised = false;
};

struct ViewportPreparation {
    int activation = 0;
    int sequence = 0;
    int geometryBuildCount = 0;
    int textureUploadCount = 0;
    int instanceBuildCount = 0;
};

class ViewportRenderWorker {
public:
    struct Callbacks {
        std::function<void(const ViewportFrame&)> publish;         // on the worker's thread
        std::function<void(int activation, const std::string& error)> fail;
        std::function<void(const ViewportPreparation&)> didPrepare;
    };
    enum class JobKind { preparation, render };

    static constexpr int maximumSamples = 256;

    explicit ViewportRenderWorker(Callbacks callbacks, int threads = 0);
    ~ViewportRenderWorker();  // cancels and waits for the thread
    ViewportRenderWorker(const ViewportRenderWorker&) = delete;
    ViewportRenderWorker& operator=(const ViewportRenderWorker&) = delete;

    // Main thread. The job replaces any job waiting in the mailbox.
    void submit(JobKind kind, ViewportRenderRequest request);
    // Main thread. Empties the mailbox and gives up the current activation; a running job ends at its
    // next check. With `purge` the prepared scene is released once the worker is idle, unless a new
    // job arrived meanwhile.
    void cancel(bool purge);

    // The smoothed cost of one sample pass per pixel, once measured.
    std::optional<double> secondsPerPixel() const;
    // Jobs that reached the tracer (tests); whether a prepared scene is held.
    int jobsRun() const;
    bool holdsScene() const;
    // Blocks until the mailbox is empty and no job runs (tests and shutdown).
    void waitUntilIdle();

    // The scheduling rules, for a cost estimate.
    static int resolutionScale(int width, int height, bool navigating, std::optional<double> secondsPerPixel);
    static int rowsPerBand(int width, int height, std::optional<double> secondsPerPixel);
    static double updatedEstimate(std::optional<double> estimate, double passCostPerPixel);

private:
    struct Job {
        JobKind kind;
        ViewportRenderRequest request;
    };
    struct Session;

    void loop();
    void run(const Job& job);
    void renderSamples(ViewportRenderRequest request);
    void prepare(const ViewportRenderRequest& request);
    void releaseResources();
    bool isCurrent(int activation) const;
    bool hasPending() const;
    bool shouldInterrupt(const ViewportRenderRequest& request) const;
    bool takeNewerRequest(ViewportRenderRequest& request);

    Callbacks m_callbacks;
    int m_threads;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Job> m_pending;
    std::optional<int> m_activation;
    bool m_running = false;
    bool m_releaseRequested = false;
    bool m_stop = false;
    int m_jobsRun = 0;
    std::optional<double> m_secondsPerPixel;  // guarded by m_lock (read by the owner)
    // Worker thread only.
    std::unique_ptr<Session> m_session;
    std::optional<double> m_noiseSecondsPerPixel;
    std::thread m_thread;
};

}  // namespace pivora
