// Still image export of a document: the scene is rendered off screen at the export size of the
// still settings and written in their format. The canvas, once it is plugged in, supplies its own
// scene through ExportServices::stillScene; until then the document's scene is assembled from its
// shown devices (the built-in device designs matching them) over its background colour.
//
// ExportServices also holds the hooks of the renderers that are not part of this build: the movie
// renderers (image sequences and Lottie files come from them too) and the path-traced and Blender
// still routes. An empty hook makes the export fail with a sentence that says so.
#pragma once

#include "export/MovieRenderPlan.h"
#include "export/SnapshotConfig.h"
#include "model/scene/SceneFadeSettings.h"
#include "render/overlay/Text2DRenderer.h"
#include "scene/lighting/SceneFadeBackground.h"

#include <QImage>

#include <atomic>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pivora {

class Node;
class PivoraState;
class RenderConfig;
class Scene;
class Shared;
class TimelineRenderer;
struct CinemaStillRequest;

struct StillScene {
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Node> pointOfView;
    double sceneTime = 0;
};

struct MovieRenderRequest {
    MovieRenderPlan plan;
    std::shared_ptr<RenderConfig> config;
    std::shared_ptr<Shared> shared;
    std::filesystem::path destination;
};

struct ExportServices {
    std::function<std::optional<StillScene>(const std::shared_ptr<Shared>&)> stillScene;
    // Renders a path-traced or Blender still (the renderer named by the settings) at a pixel size.
    std::function<QImage(const StillScene&, const SnapshotConfig&, int width, int height, const CinemaStillRequest&)>
        renderCinemaStill;
    // Asked when a form offers the path tracer, not at start-up: answering starts the ray tracer.
    std::function<bool()> pathTracerAvailable;
    bool pathTracerReady() const { return pathTracerAvailable && pathTracerAvailable(); }
    std::function<std::shared_ptr<TimelineRenderer>(const MovieRenderRequest&)> makeMovieRenderer;
    // Told when a still export of the document starts (true) and when it has ended (false), on the
    // main thread: the canvas's rendered view pauses meanwhile.
    std::function<void(const std::shared_ptr<Shared>&, bool started)> stillExportActivity;
    static ExportServices& shared();
};

// The sentence shown wherever a timeline export would need the movie renderers.
const std::string& movieRenderingUnavailableSentence();
const std::string& cinemaStillUnavailableSentence();

// The largest texture side of the export renderer's GPU; throws pivora::Error without a GPU.
int exportRendererMaximumTextureSize();

// The document's scene when no canvas supplies one (see the top of this file).
StillScene documentStillScene(const PivoraState& state);

// Renders the still of the document at the settings' size for its aspect ratio, or at the given pixel
// size. Throws pivora::Error (and StillRenderCancelled when a Cinema still's cancel flag is raised).
// `progress` and `cancel` serve the Cinema renderers; the real-time renderer finishes at once.
QImage renderStill(const std::shared_ptr<Shared>& shared, const SnapshotConfig& config,
                   const std::function<void(double)>& progress = {}, const std::atomic<bool>* cancel = nullptr,
                   std::optional<std::pair<int, int>> size = std::nullopt);

// What a Cinema still needs from the document, taken on the main thread so that the trace can run
// on another: the scene, the output size and the lighting.
struct PreparedStill {
    StillScene scene;
    int width = 0;
    int height = 0;
    bool screensLit = false;
    OverlayFrameContent overlays;  // the document's 2D overlays, drawn at the scene time
    SceneFadeSettings fade;
    // The background the canvas shows behind the fade, for stills the fade pass does not draw.
    std::optional<SceneFadeBackgroundProjection> fadeBackground;
};
// The still with the document's 2D overlays drawn behind and over it at its scene time.
// `sceneAlone` is the still drawn without the scene's background (for overlays placed behind the
// devices), when there is one.
QImage withOverlays(QImage image, const PreparedStill& prepared, const QImage* sceneAlone = nullptr);
// A Cinema still (path traced or Blender's) with the document's fade, over the background the canvas
// shows; `sceneAlone`, when drawn, fades into transparency. Any thread.
QImage withSceneFade(const QImage& image, const PreparedStill& prepared, QImage* sceneAlone = nullptr);
PreparedStill prepareStill(const std::shared_ptr<Shared>& shared, const SnapshotConfig& config);

// Writes a rendered still (extension replaced by the format's), stores it as the document's last
// snapshot and returns the file written. Main thread; throws pivora::Error.
std::filesystem::path saveStill(const std::shared_ptr<Shared>& shared, const QImage& image,
                                const std::filesystem::path& destination, const SnapshotConfig& config);

// Renders and writes the still (extension replaced by the format's), stores it as the document's last
// snapshot and returns the file written. Throws pivora::Error with a sentence for the user.
std::filesystem::path exportStill(const std::shared_ptr<Shared>& shared, const std::filesystem::path& destination,
                                  const SnapshotConfig& config, const std::function<void(double)>& progress = {},
                                  const std::atomic<bool>* cancel = nullptr);

// The document's scene background is transparent.
bool documentBackgroundIsTransparent(const PivoraState& state);

// Whether the still has any pixel that is not fully opaque.
bool hasTransparency(const QImage& image);

}  // namespace pivora
