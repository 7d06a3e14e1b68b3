// Bitmap drawing and the picture effects that the renders use: bitmaps drawn by a routine, the
// picture scaler (content mode, blur, saturation and zoom over a black area), Gaussian blur,
// saturation, the noise overlay, simple gradient strips and the transparency checkerboard.
// Everything works on QImage and may run on any thread.
#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/ContentMode.h"

#include <functional>
#include <optional>
#include <vector>

class QImage;
class QPainter;
class QRect;

namespace pivora {

// Runs `draw` on a new transparent sRGB bitmap of the size rounded up to whole pixels (at least
// one each way). None for a size that is not finite or too large to allocate.
std::optional<QImage> drawBitmapImage(Size size, const std::function<void(QPainter&, const QRect&)>& draw);

// Clears the buffer, then draws the picture over all of it.
void drawImageIntoPixelBuffer(const QImage& image, QImage& buffer);

// A Gaussian blur whose standard deviation is `radius` pixels. Pixels outside the picture count as
// transparent, so edges fade rather than smear. A radius of 0 returns the picture unchanged.
QImage gaussianBlur(const QImage& image, double radius);

// Colour saturation scaled linearly: 1 leaves the picture, 0 makes it grey, above 1 strengthens.
QImage saturated(const QImage& image, double saturation);

// With `noise` on, random full-colour noise laid over the picture with an overlay blend, at the
// picture's size; with it off, the picture itself.
QImage addingNoise(const QImage& image, bool noise);

// A vertical gradient strip: the first colour at the bottom row, the last at the top, spread evenly.
std::optional<QImage> fromGradientColors(const std::vector<Color>& colors, double width, double height);

// The picture scaler: a black area of `size` pixels with the picture laid in it by `mode`, blurred
// by `blur`, saturated by `saturation` and zoomed by `scale` about the centre.
std::optional<QImage> renderScaledImage(const QImage& image, Size size, PivoraContentMode mode, double blur,
                                        double saturation, double scale);

// The transparency checkerboard: squares of `squareWidth` in the two colours (white and black at
// `opacity` when absent). Cached per rounded size and parameters for the life of the process; the
// same request returns an image sharing the cached pixels. None for an empty or non-finite size.
std::optional<QImage> checkerboardImage(const std::optional<Color>& color0, const std::optional<Color>& color1,
                                        Size size, float squareWidth, double opacity);

}  // namespace pivora
