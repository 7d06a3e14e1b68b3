// The CPU path tracer. `render` traces a RenderScene progressively: every pass adds one sample to
// every pixel, spread over all cores in tiles, until the asked number of samples is reached or the
// cancel flag is raised (every worker stops within a tile's work of it). Besides the colour it
// returns the first-hit albedo and normal that guide the denoiser, and each pixel's sample variance.
#pragma once

#include "platform/raytrace/RenderScene.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace pivora::raytrace {

// Bad input (sizes, sample counts, indices out of range) or a ray-tracing device that cannot start.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reduced picture of a render in progress: premultiplied linear RGBA, row-major, row 0 at the top.
struct PreviewPicture {
    int width = 0;
    int height = 0;
    std::vector<glm::vec4> color;
};

struct RenderSettings {
    int width = 0;
    int height = 0;
    uint32_t samplesPerPixel = 1;
    int maxBounces = 8;
    // Background pixels get alpha 0 and no environment colour (premultiplied); otherwise they show
    // the environment with alpha 1.
    bool transparentBackground = false;
    int threads = 0;  // 0: every core
    uint32_t seed = 0;
    // Called on the calling thread after passes, at most every 0.1 s and always after the last one,
    // with the fraction of samples done in (0, 1].
    std::function<void(double)> progress;
    const std::atomic<bool>* cancel = nullptr;
    // Called on the calling thread with the picture of the passes so far, at most `previewMaxSide`
    // pixels a side: after the first pass, then at most every `previewInterval` seconds; never after
    // the last pass (the result is the final picture).
    std::function<void(const PreviewPicture&)> preview;
    int previewMaxSide = 640;
    double previewInterval = 0.5;
};

struct RenderResult {
    int width = 0;
    int height = 0;
    uint32_t samples = 0;  // samples every pixel received (fewer than asked after a cancel)
    bool cancelled = false;
    std::vector<glm::vec4> color;   // premultiplied linear RGBA, row-major, row 0 at the top
    std::vector<glm::vec3> albedo;  // surface colour at the first hit, 0 on the background
    std::vector<glm::vec3> normal;  // world-space unit normal at the first hit facing the camera, 0 on the background
    std::vector<float> variance;    // variance of each pixel's mean luminance
};

// True when the ray-tracing device starts on this machine (asked once; the answer is kept).
bool pathTracerAvailable();

// Throws RenderError for a size below 1 or above 16384 a side, a sample count of 0, a bounce count
// below 1, or meshes, instances and materials that refer to what is not there.
RenderResult render(const RenderScene& scene, const RenderSettings& settings);

}  // namespace pivora::raytrace
