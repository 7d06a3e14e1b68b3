// The renders of the gradient and picture kinds of material contents, and the eased gradient layer
// that linear gradients are drawn with. The settings' makeRenderable calls these; they are exposed
// for previews and tests.
#pragma once

#include "model/materials/MaterialContents.h"
#include "platform/graphics/GradientLayer.h"

namespace pivora {

// Steps of eased colours between a linear gradient's two colours (102 colours in all).
inline constexpr std::uint64_t kEasedGradientSteps = 100;
// The size of an environment-sized (cube-map) linear gradient.
inline constexpr Size kCubeMapRenderSize{10000, 5000};

// The colours converted to sRGB and expanded by the easing.
std::vector<Color> easedGradientColors(ColorEasing easing, std::uint64_t steps, const std::vector<Color>& colors);

// A linear layer of `width` x `height` whose 102 eased colours run between the settings' points
// (turned from y-downward settings space into the layer's y-upward unit space).
GradientLayer makeEasedGradientLayer(const MaterialContents::LinearSettings& settings, const Color& start,
                                     const Color& end, double width, double height);

// The size a render draws at: the preview size when a preview is asked for, else the request.
Size renderSize(MaterialContents::PreviewSize preview, bool isPreview, Size requested);

}  // namespace pivora
