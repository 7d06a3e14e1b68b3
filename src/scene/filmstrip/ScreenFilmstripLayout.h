// The geometry of a filmstrip: the thumbnail height decoded for a view, the width of its tiles,
// which tiles a view keeps around what is visible, and the frame key each tile shows. A tile's key
// is taken from the source frames under its two edges (through the clip's trims and speed
// sections) and snapped to a power-of-two grid, so nearby zoom levels ask for frames already cached.
#pragma once

#include "model/screens/DeviceScreenContentUnit.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pivora {

struct ScreenFilmstripLayout {
    DeviceScreenContentUnit unit;
    std::optional<std::pair<double, double>> sourceBounds;  // playable source range, when known
    double pointsPerSecond = 1;

    // One key per tile of first ..< end, in tile order; key 0 for every tile of a still.
    std::vector<std::int64_t> frameKeys(std::int64_t first, std::int64_t end, double tileWidth,
                                        double framesPerSecond) const;
    friend bool operator==(const ScreenFilmstripLayout&, const ScreenFilmstripLayout&) = default;
};

// The thumbnail height for a view height in points: the first of 48, 96, 192, 384 pixels that
// covers it at the backing scale (a scale below 1 counts as 1).
std::int64_t filmstripPixelSize(double height, double backingScale);
// Tile width for a view height and the source's aspect ratio: at least 4 points.
double filmstripTileWidth(double height, double aspectRatio);
// Whether a view adopts a newly computed tile width (it changed by more than 0.01 point).
bool filmstripTileWidthChanged(double current, double proposed);
// The tiles a view keeps: those within max(200, visible width) of the visible range, as first ..< end.
std::pair<std::int64_t, std::int64_t> filmstripKeptTileRange(double visibleMinX, double visibleMaxX,
                                                             double boundsWidth, double tileWidth);

}  // namespace pivora
