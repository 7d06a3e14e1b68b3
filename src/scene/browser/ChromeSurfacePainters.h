// Painted surfaces of the browser chrome, written pixel by pixel into opaque sRGB bitmaps (RGBA in
// memory, first row at the top): a traffic light is a disc with a vertical gradient and a thin
// darker rim; a capsule is a pale (dark in dark appearance) stadium with a faint vertical shading,
// a bevelled highlight along its upper and lower edges and a soft one-point outline. The relief
// caches them and puts them on its materials.
#pragma once

#include <optional>
#include <utility>
#include <vector>

class QImage;

namespace pivora {

struct TrafficLightColours {
    int top[3];
    int bottom[3];
    int rim[3];
};

// 112 × 112 pixels: a 14-point disc at 8 pixels per point.
std::optional<QImage> paintTrafficLightSurface(const TrafficLightColours& colours);
// ceil(width × scale) × ceil(height × scale) pixels of a width × height point capsule.
std::optional<QImage> paintCapsuleSurface(bool dark, double width, double height, double scale);

// (distance inside the edge in points, grey level)
using CapsuleEdgeProfile = std::vector<std::pair<double, double>>;
const CapsuleEdgeProfile& capsuleEdgeProfile(bool dark);
// Piecewise-linear lookup; below the first point the first level, past the last the last level.
double capsuleEdgeProfile(const CapsuleEdgeProfile& profile, double at);

}  // namespace pivora
