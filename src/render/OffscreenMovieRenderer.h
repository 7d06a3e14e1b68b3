// The offscreen movie renderer: draws every frame of a document's timeline with our own GL renderer
// off screen, frame i at i / frame rate (round(frame rate × length) frames), and writes them as a
// movie, a numbered image sequence or a Lottie JSON file.
//
// start() takes the scene on the calling (main) thread and returns; the frames are drawn on the
// renderer's own thread. Movies are drawn and encoded as a pipeline: the writer's encoder thread
// works on frame n while the renderer draws frame n + 1. Progress is announced on the document's
// notification centre ("rendererCalculatedFrameCount", one "rendererCompletedRenderStep" when a
// frame is drawn and one when it is written, "rendererRenderedAnImage" previews), and the end goes
// back through the main queue: the document leaves the rendering state, then "tarnwickExportEnded"
// (and "rendererFinishedWithURL" on success) is posted. A cancel ("userwantstocancelrendering") or
// a failure stops both threads and leaves no file under the destination.
#pragma once

#include "canvas/animation/CanvasAnimationController.h"
#include "export/ExportFormats.h"
#include "export/MovieExportOutcome.h"
#include "model/scene/SceneFadeSettings.h"
#include "render/ExportVideoSettings.h"
#include "render/RenderTimer.h"
#include "render/overlay/Text2DRenderer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace pivora {

struct AudioUnit;

class Node;
class RenderConfig;
class Scene;
class Shared;
struct MovieRenderPlan;

struct MovieScene {
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Node> pointOfView;
};

struct MovieRenderJob {
    std::weak_ptr<Shared> shared;  // may be empty (benchmarks): nothing is announced then
    RenderMode mode = RenderMode::mov;
    ExportVideoSettings video;  // size, exact frame rate, length, codec, container, bit rate
    ImageSequenceFormat imageFormat = ImageSequenceFormat::png;
    double compression = 1.0;
    bool transparentBackground = false;
    // The document's fade: the GL renderer's fade pass draws it into every frame; path-traced frames
    // are faded afterwards over the background the canvas shows.
    SceneFadeSettings fade;
    int sampleCount = 4;
    // The real-time route: frames are drawn larger (the supersample factor chosen from this base
    // factor, the output size and the GPU's texture limit) and filtered down, or at the output size
    // with multisampling when the factor is 1. One progress step per written frame, previews as
    // "previewframeReady". 0 keeps the offscreen route (multisampled, two steps per frame).
    int supersampleBase = 0;
    // Cinema exports: every frame is captured and path traced at these samples and denoising instead
    // of drawn by the GL renderer. Progress then follows the real-time protocol (the frame count,
    // one step per written frame, "previewframeReady"), with "experimentalMovieStatus" texts.
    struct PathTracedFrames {
        std::int64_t samples = 512;
        StillDenoisingQuality denoising = StillDenoisingQuality::high;
        bool screensLit = false;
    };
    std::optional<PathTracedFrames> pathTraced;
    // What the export's analytics event says of it; `log` replaces where the event goes.
    RenderTimerExport timing;
    RenderTimer::Log log;
    // Movies: the file. Image sequences: the folder and the base name of the files. Lottie files: the
    // folder and the name (".json" replaces the extension; a taken name gets " 2", " 3", ...).
    std::filesystem::path destination;
    // The scene to draw, asked once on the thread that calls start(); its animation players follow
    // the scene time each frame is drawn at.
    std::function<MovieScene()> scene;
    // The document's 2D overlays, drawn over (and behind) every frame at its time.
    OverlayFrameContent overlays;
};

// The sound of a movie: each audio clip at its place; a screen clip's sound from its file's source
// start, split where its retimed sections change the speed.
std::vector<AudioMixSource> movieAudioSources(const std::vector<AudioUnit>& units);

// The job of an export: settings and size from the configuration and plan, the frame rate as an
// exact fraction.
MovieRenderJob movieRenderJob(const RenderConfig& config, const MovieRenderPlan& plan,
                              const std::shared_ptr<Shared>& shared, std::filesystem::path destination,
                              std::function<MovieScene()> scene, bool transparentBackground);

struct MovieRenderStatistics {
    std::int64_t frames = 0;
    double wallSeconds = 0;          // start to the end of the output
    double drawSeconds = 0;          // drawing and reading back frames
    double encoderWaitSeconds = 0;   // the encoder thread waiting for frames
    double encoderBusySeconds = 0;   // the encoder thread encoding
    int supersampleFactor = 1;       // how much larger than the output the frames were drawn
};

class OffscreenMovieRenderer : public TimelineRenderer {
public:
    explicit OffscreenMovieRenderer(MovieRenderJob job);
    ~OffscreenMovieRenderer() override;  // cancels a running render and waits for its threads

    void start() override;
    void cancel();
    // Waits until the render thread has ended (the main-queue hand-off may still be pending).
    void wait();
    bool isRunning() const;
    std::optional<TarnwickExportOutcome> outcome() const;
    MovieRenderStatistics statistics() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}  // namespace pivora
