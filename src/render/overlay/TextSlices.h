// Slice-animated texts: the text is laid out in its box and cut into slices (runs of words and
// white space, characters, or lines); at every time each slice gets its own opacity, offset,
// rotation, scale and blur. The whole text is rasterised once and every slice is cut out of that
// raster, blurred when needed and drawn with its own transform.
//
// Slice rectangles are in points of the item's text box, origin at the box's top-left corner, y down.
#pragma once

#include "render/overlay/Text2DRenderer.h"

#include <optional>
#include <utility>
#include <vector>

namespace pivora {

struct Text2DAnimationSlice {
    QRectF layoutRect;               // the slice's glyphs
    std::optional<QRectF> maskRect;  // the line it is clipped to while it moves
    bool delaysAsLastWord = false;   // part of the last word, which may start later
};

// A range of UTF-16 code units of the text.
using Utf16Range = std::pair<int, int>;  // start, length

// The slices of the item's text in text order. Texts longer than 200 characters split by character
// are split by word.
std::vector<Text2DAnimationSlice> makeTextSlices(const Text2DRenderer::LayoutItem& item, Text2DAnimationSplit split,
                                                 bool clip, std::optional<Utf16Range> lastWordRange);

// The range of the last run of non-space characters of a text, when it has one.
std::optional<Utf16Range> lastWordRange(const std::string& text);

struct RasterSliceImage {
    QImage image;           // premultiplied, device pixel ratio 1
    QRectF rasterPointRect; // where the slice lies in the raster, raster points
};

// One slice cut out of a raster (neighbouring glyphs cut away first), blurred by `blur` pixels; it
// reaches ceil(3 × blur) pixels beyond the slice on each side, never beyond the raster.
std::optional<RasterSliceImage> makeRasterSliceImage(const Text2DRenderer::RasterizedImage& raster, QRectF slice,
                                                     double blur);

namespace Text2DRenderer {
void drawAnimatedTextSlices(QPainter& painter, const LayoutItem& item, const Text2DUnit& source,
                            QPainter::CompositionMode mode, double sceneTime, double minimumEntranceOpacity);
}  // namespace Text2DRenderer

}  // namespace pivora
