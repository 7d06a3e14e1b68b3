// The scene fade applied to finished frames: a greyscale mask made of a smooth linear ramp along the
// fade's direction times a soft ellipse around its focus, an optional blur that grows where the
// mask fades, and the frame made transparent where the mask is black. Stills, movies and clipboard
// mock-ups run their frames through it, over the scene background when they give one.
//
// Geometry is relative to the frame, so a fade looks the same at every output size. Pure and
// thread-safe.
#pragma once

#include "model/scene/SceneFadeSettings.h"

#include <vector>

class QImage;

namespace pivora {

// The mask of a W × H frame, rows from the top, 1 keeps and 0 fades; empty when the fade is off or
// the frame has no area.
std::vector<float> sceneFadeMask(const SceneFadeSettings& settings, int width, int height);
// The largest blur radius in pixels for a W × H frame (min(W, H) × blur), 0 when there is no blur.
double sceneFadeBlurRadius(const SceneFadeSettings& settings, int width, int height);

// The faded frame, over `background` stretched to the frame when one is given (no letterboxing).
// A disabled fade or a frame without pixels returns the frame itself (sharing its pixels).
QImage applySceneFade(const QImage& frame, const SceneFadeSettings& settings, const QImage* background = nullptr);

}  // namespace pivora
