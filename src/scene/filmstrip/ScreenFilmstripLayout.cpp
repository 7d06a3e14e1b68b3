#include "scene/filmstrip/ScreenFilmstripLayout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace pivora {

std::int64_t filmstripPixelSize(double height, double backingScale) {
    const double needed = std::ceil(std::max(1.0, backingScale) * height);
    for (std::int64_t size : std::array<std::int64_t, 4>{48, 96, 192, 384})
        if (static_cast<double>(size) >= needed) return size;
    return 384;
}

double filmstripTileWidth(double height, double aspectRatio) { return std::max(4.0, height * aspectRatio); }

bool filmstripTileWidthChanged(double current, double proposed) { return std::abs(proposed - current) > 0.01; }

std::pair<std::int64_t, std::int64_t> filmstripKeptTileRange(double visibleMinX, double visibleMaxX,
                                                             double boundsWidth, double tileWidth) {
    if (!(boundsWidth > 0) || !(tileWidth > 0)) return {0, 0};
    const double margin = std::max(200.0, visibleMaxX - visibleMinX);
    const double lo = std::max(0.0, visibleMinX - margin);
    const double hi = std::min(visibleMaxX + margin, boundsWidth);
    const auto count = static_cast<std::int64_t>(std::ceil(boundsWidth / tileWidth));
    const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(lo / tileWidth)));
    const auto end = std::min(static_cast<std::int64_t>(std::ceil(hi / tileWidth)), count);
    return first < end ? std::pair(first, end) : std::pair<std::int64_t, std::int64_t>(0, 0);
}

std::vector<std::int64_t> ScreenFilmstripLayout::frameKeys(std::int64_t first, std::int64_t end, double tileWidth,
                                                           double framesPerSecond) const {
    if (end <= first) return {};
    if (!unit.isVideo()) return std::vector<std::int64_t>(static_cast<size_t>(end - first), 0);
    const ScreenVideoTiming timing = unit.resolvedVideoTiming();
    const double pps = std::max(pointsPerSecond, 0.0001);
    const double duration = unit.duration >= 0 ? unit.duration : 0;  // not a number counts as 0
    std::vector<std::int64_t> edges;
    for (std::int64_t k = first; k <= end; ++k) {
        const double t = std::min(duration, static_cast<double>(k) * tileWidth / pps);
        const double s = sourceBounds ? timing.sourceTime(t, sourceBounds->first, sourceBounds->second).sourceTime
                                      : timing.contentSourceTime(t);
        edges.push_back(static_cast<std::int64_t>(std::floor(std::max(s, 0.0) * framesPerSecond + 0.000001)));
    }
    std::vector<std::int64_t> keys;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const std::int64_t g = edges[i], h = edges[i + 1];
        if (h - g > 1) {
            const std::int64_t l = static_cast<std::int64_t>(std::bit_floor(static_cast<std::uint64_t>(h - g)));
            keys.push_back(((g + l - 1) / l) * l);  // smallest multiple of l not below g (g >= 0)
        } else {
            keys.push_back(g);
        }
    }
    return keys;
}

}  // namespace pivora
