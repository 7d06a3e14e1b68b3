// The path-traced still: a captured StillRenderScene traced by the CPU path tracer, then denoised
// and converted into an 8-bit sRGB image. `renderStillScene` returns the resolved linear pixels with
// the guides the denoiser needs; `makeStillImage` reduces the noise (keeping alpha exact) and
// converts. Both run on the calling thread; progress comes on that thread too.
#pragma once

#include "export/ExportFormats.h"
#include "platform/raytrace/PathTracer.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>

namespace pivora {

class Material;
class Node;
class Scene;
struct StillRenderScene;

// The scene in the path tracer's terms: world-space meshes, materials with their textures, lights
// scaled so that a light of intensity 1000 lights a white surface as brightly as the real-time
// renderer does, the environment and the camera.
raytrace::RenderScene pathTracerScene(const StillRenderScene& scene);
// The captured camera fields in the path tracer's terms.
raytrace::RenderCamera pathTracerCamera(const StillRenderScene& scene);

struct StillTraceSettings {
    std::int64_t samples = 64;  // 1 ... 4,294,967,295
    // Background pixels transparent (alpha 0) instead of showing the environment.
    bool transparentBackground = true;
    int maxBounces = 8;
    uint32_t seed = 0;
    std::function<void(double)> progress;  // fraction in (0, 1], at most every 0.1 s and after the last pass
    const std::atomic<bool>* cancel = nullptr;
    // The undenoised picture of the samples so far, reduced to at most 640 pixels a side (straight
    // sRGB): after the first sample, then at most every 0.5 s until the last.
    std::function<void(const QImage&)> preview;
};

// Throws StillRenderError ("Samples must be a positive 32-bit integer.") or StillRenderCancelled.
// A scene without meshes gives transparent pixels after one progress call of 1.0.
raytrace::RenderResult renderStillScene(const StillRenderScene& scene, const StillTraceSettings& settings);

// The denoiser strength each level stands for (off leaves the samples as they are).
float denoiserStrength(StillDenoisingQuality quality);

// Straight-alpha 8-bit sRGB RGBA, noise reduced at the level.
QImage makeStillImage(const raytrace::RenderResult& result, StillDenoisingQuality denoising);

// The light-emitting screens of a scene's devices: their materials named "Screen".
std::set<const Material*> lightingScreenMaterials(const Scene& scene);

struct SceneTraceRequest {
    double sceneTime = 0;
    int width = 0;
    int height = 0;
    StillRenderPreset quality;
    bool screensLit = false;  // the device screens light the scene instead of its environment and lights
    bool allowsEmptyScene = false;
    std::set<const Node*> excludedNodes;
    std::function<void(double)> progress;
    const std::atomic<bool>* cancel = nullptr;
    // The picture so far over the scene's background colour (as StillTraceSettings::preview).
    std::function<void(const QImage&)> preview;
    // When given: receives the traced picture before the background colour is laid under it (clear
    // where the background shows), for overlays that go between the scene and its background.
    QImage* sceneAlone = nullptr;
};

// The scene evaluated at the time, captured, traced and denoised, over the scene's background: a
// colour is laid underneath, a transparent background stays transparent, and an image background is
// the environment seen directly. Throws StillRenderError or StillRenderCancelled.
QImage traceSceneImage(Scene& scene, const Node& pointOfView, const SceneTraceRequest& request);
// The first and last steps of it, shared by the stills that other renderers make: the scene
// evaluated at the time and captured; the image laid over the scene's background colour.
StillRenderScene captureTraceScene(Scene& scene, const Node& pointOfView, const SceneTraceRequest& request);
QImage composeOverBackground(const Scene& scene, QImage image);

}  // namespace pivora
