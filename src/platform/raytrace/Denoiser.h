// Our edge-aware denoiser, guided by the path tracer's albedo and normal images and by each pixel's
// variance. Colour is divided by albedo before filtering and multiplied back after, so texture detail
// stays sharp. Every pixel's window is fitted by a weighted linear model in screen position and
// normal, so smooth shading over curved surfaces is kept rather than blurred; pixels of another
// albedo, a very different normal, or a colour the noise cannot explain weigh little. Each pixel then
// averages what the windows holding it predict. A second pass repeats this with the first pass's
// steadier colours deciding the edges. Alpha is left as it is.
#pragma once

#include "platform/raytrace/PathTracer.h"

namespace pivora::raytrace {

struct DenoiseSettings {
    // 0 returns the colour unchanged; 1 is the default; larger values smooth more.
    float strength = 1;
    int radius = 3;  // window half size in pixels, 1 to 16
};

std::vector<glm::vec4> denoise(const RenderResult& image, const DenoiseSettings& settings = {});

}  // namespace pivora::raytrace
