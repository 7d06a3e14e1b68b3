// The procedural sky: a clear daylight sky with its sun, drawn from a sky's settings into an
// equirectangular image the renderer uses as background or lighting environment. The sky model is
// Preetham, Shirley and Smits' analytic daylight model ("A Practical Analytic Model for Daylight",
// 1999): Perez luminance and chromaticity distributions driven by turbidity and the sun's position.
//
// The sky's own tone adjustments (exposure, gamma, brightness, saturation) shape the sky as a
// picture; the sun disc is added after them in linear light, so that it lights the scene as strongly
// as a sun does whatever the sky's look. The image always has the same size, whatever size the
// caller asks for. Pure; any thread.
#pragma once

#include <memory>

namespace pivora {

struct ImageData;
struct MaterialContents;

// The sky of `contents.skySettings` as a linear RGBA32F equirectangular image, 512 by 256, rows
// from the top (same mapping as the environment maps).
std::shared_ptr<const ImageData> drawProceduralSky(const MaterialContents& contents);

// Makes sky settings render through drawProceduralSky. Called by the scene library's start-up hooks.
void installSkyRenderHook();

}  // namespace pivora
