// The glass reveal of image overlays: during the first moments of its span the picture is shown
// inside a growing, rounded, magnifying lens with colour fringes, a rim light and a soft shadow,
// which then dissolves into the plain picture. `applyGlassReveal` computes one frame of the effect
// on the CPU; `drawGlassReveal` rasterises an image item with room for the lens, applies it and
// draws the result.
#pragma once

#include "render/overlay/Text2DRenderer.h"

#include <QRect>

#include <optional>
#include <variant>

namespace pivora {

struct ImageRevealRaster {
    QImage image;        // premultiplied, the size of `outputRect`
    QRect contentRect;   // where the picture lies in the source, pixels
    QRect outputRect;    // the extent the result covers, in the source's pixel coordinates
};

// The step of the reveal that failed.
enum class ImageGlassRevealFailure { invalidExtent, kernelCompilation, kernelApplication, sourceRaster, blur,
                                     materialization };

// One frame of the effect on `image` (premultiplied); `contentRect` defaults to the whole image.
// Progress 1 or more (or not a number) returns the picture unchanged.
std::variant<ImageRevealRaster, ImageGlassRevealFailure> applyGlassReveal(const QImage& image,
                                                                          std::optional<QRect> contentRect,
                                                                          double progress, double distortion,
                                                                          double roundness);

namespace Text2DRenderer {
// Draws an image item through the reveal; false when it could not (the caller then draws it plainly).
bool drawGlassReveal(QPainter& painter, const LayoutItem& item, QPainter::CompositionMode mode, double progress,
                     double blur, double extraPadding, double opacity);
}  // namespace Text2DRenderer

}  // namespace pivora
