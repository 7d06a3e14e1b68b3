// What the canvas view controller needs of the view that shows its scene. The window's scene view
// (ui/canvas/CanvasSceneView) implements it; `OffscreenCanvasView` implements it without a window
// for renders, tests and benchmarks. Main thread only.
#pragma once

#include "platform/foundation/Geometry.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace pivora {

class Node;
class RenderPass;
class Scene;

// How the view draws: on demand or every display frame (at most the preferred rate), the
// multisample count, temporal jittering and the light that stands in when the scene has none.
// While `interactive` (the user is moving the camera) frames favour speed: one sample, and views
// that draw into an image draw large views at half size; the frame after it ends is full quality.
struct CanvasRenderSettings {
    bool rendersContinuously = false;
    int preferredFramesPerSecond = 60;
    int sampleCount = 16;
    bool jittering = true;
    bool autoenablesDefaultLighting = true;
    bool interactive = false;
    friend bool operator==(const CanvasRenderSettings&, const CanvasRenderSettings&) = default;
};

// How a canvas frame is sampled. While interactive: one sample. At rest: the settings' count, except
// on a software rasteriser, where multisampling doubles the cost of every pixel whatever the count:
// there one sample with its edges smoothed in the output pass.
struct CanvasSampling {
    int sampleCount = 1;
    bool smoothsEdges = false;
};
inline CanvasSampling canvasSampling(const CanvasRenderSettings& settings, bool softwareRasteriser) {
    if (settings.interactive) return {1, false};
    if (softwareRasteriser) return {1, settings.sampleCount > 1};
    return {std::max(1, settings.sampleCount), false};
}
// Whether a GL renderer name is one of the software rasterisers.
inline bool isSoftwareRasteriser(std::string_view rendererName) {
    return rendererName.find("llvmpipe") != std::string_view::npos ||
           rendererName.find("softpipe") != std::string_view::npos ||
           rendererName.find("swrast") != std::string_view::npos;
}

// The share of its size (per side) an image-drawn view of that size draws at while interactive.
inline double interactiveDrawScale(Size size) { return size.width * size.height > 640.0 * 360.0 ? 0.5 : 1.0; }

class CanvasViewHost {
public:
    virtual ~CanvasViewHost() = default;
    virtual std::shared_ptr<Scene> scene() const = 0;
    virtual void setScene(std::shared_ptr<Scene> scene) = 0;
    virtual std::shared_ptr<Node> pointOfView() const = 0;
    virtual void setPointOfView(std::shared_ptr<Node> node) = 0;
    virtual double sceneTime() const = 0;
    virtual void setSceneTime(double seconds) = 0;
    // The view's size in points (the unit of pointer positions).
    virtual Size viewSize() const = 0;
    // Draws again at the next opportunity.
    virtual void setNeedsDisplay() = 0;
    virtual void applyRenderSettings(const CanvasRenderSettings& settings) = 0;
    virtual CanvasRenderSettings renderSettings() const = 0;
    // Passes over the finished image (the selection outline); replaced by name.
    virtual void addRenderPass(std::shared_ptr<RenderPass> pass) = 0;
    // Playing: the scene clock runs (the view draws continuously while it does).
    virtual bool isPlaying() const = 0;
    virtual void setPlaying(bool playing) = 0;
    // Draws one small interactive frame nobody sees, so that the renderer has what interactive
    // frames need (a software rasteriser compiles its shaders anew for another sample count) before
    // the user first moves the camera.
    virtual void warmUpInteractiveDrawing() {}
};

}  // namespace pivora
