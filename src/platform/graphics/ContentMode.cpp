#include "platform/graphics/ContentMode.h"

#include <algorithm>

namespace pivora {

std::string contentModeLabel(PivoraContentMode mode) {
    switch (mode) {
    case PivoraContentMode::fit: return "Scale to fit";
    case PivoraContentMode::fill: return "Scale to fill";
    case PivoraContentMode::stretch: return "Stretch";
    }
    return {};
}

std::optional<PivoraContentMode> contentModeFromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<PivoraContentMode>(rawValue);
}

Rect contentModeRect(PivoraContentMode mode, Size imageSize, Rect area) {
    if (mode == PivoraContentMode::stretch || imageSize.width <= 0 || imageSize.height <= 0) return area;
    const double sx = area.width() / imageSize.width;
    const double sy = area.height() / imageSize.height;
    const double s = mode == PivoraContentMode::fit ? std::min(sx, sy) : std::max(sx, sy);
    const double w = imageSize.width * s, h = imageSize.height * s;
    return Rect(area.midX() - w / 2, area.midY() - h / 2, w, h);
}

}  // namespace pivora
