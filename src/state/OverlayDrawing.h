// Flat pictures for overlays and backgrounds: a colour or an image painted into a bitmap of a given
// size, and an image drawn so that it covers a target while keeping its proportions. Free
// functions without state; they may run on any thread.
#pragma once

#include <any>

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

class QPainter;

namespace pivora {

// Anything that can be painted as a flat background. Only a `Color` or an `ImageRef` is ever
// painted; any other value is refused.
using SceneRenderable = std::any;

// A bitmap of the size filled with the colour (in sRGB); none when the bitmap cannot be made.
ImageRef renderColorImage(const Color& color, Size size);
// A bitmap of the size holding the colour, or the image stretched over all of it; none for any
// other value or when the bitmap cannot be made.
ImageRef renderSceneRenderable(const SceneRenderable& value, Size size);
// Clears the target rectangle (0, 0, size) with the painter's compositing mode, then draws the
// source rectangle of the image scaled to cover the target, centred, cropped equally on the sides
// that overflow.
void drawImageAspectFill(QPainter& painter, const ImageRef& image, Size size, Rect sourceRect);

}  // namespace pivora
