// A small tree of gradient layers, the way gradients are described before they become pictures:
// linear (axial) and radial gradients with colour stops, container layers with a background
// colour, and the blend mode with which a layer is laid over what lies below it. Points are in
// the layer's unit space with y growing upward (0, 0 is the bottom-left corner); radial gradients
// take the centre from the start point and the two radii from the end point, and stop locations
// may repeat or run past 1.
//
// bitmapSnapshot draws a tree at its frame's size, one pixel per unit. Every sublayer covers its
// parent's whole area: the builders give no layer geometry of its own.
#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"

#include <optional>
#include <vector>

class QImage;
class QPainter;

namespace pivora {

// The blend modes with which a layer composes over the layers below it.
enum class LayerBlendMode { overlay, multiply, colorBurn, lighten, screen, softLight };

struct GradientLayer {
    enum class Kind { container, linear, radial };

    Kind kind = Kind::linear;
    std::vector<Color> colors;
    std::vector<double> locations;  // empty: colours spread evenly
    Point startPoint{0.5, 0.0};
    Point endPoint{0.5, 1.0};
    std::optional<Color> backgroundColor;
    std::optional<LayerBlendMode> blendMode;
    std::vector<GradientLayer> sublayers;
    Size frame;  // set by whoever draws the layer

    static GradientLayer linear(std::vector<Color> colors, std::vector<double> locations, Point start, Point end);
    static GradientLayer radial(std::vector<Color> colors, std::vector<double> locations, Point start, Point end);
};

// Draws the layer tree into `area` of the painter (y of the area grows downward, as in images).
void drawGradientLayer(QPainter& painter, const GradientLayer& layer, const Rect& area);

// The layer drawn at its frame's size (fractions dropped), 8 bits per sample with alpha; none for
// a frame below one pixel or not finite.
std::optional<QImage> bitmapSnapshot(const GradientLayer& layer);

}  // namespace pivora
