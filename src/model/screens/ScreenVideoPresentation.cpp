#include "model/screens/ScreenVideoPresentation.h"

#include "platform/foundation/Codable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pivora {

ScreenVideoPresentation ScreenVideoPresentation::clamped(Mode mode, double scale, double offsetX, double offsetY) {
    ScreenVideoPresentation p;
    p.mode = mode;
    p.placement.scale = std::isfinite(scale) ? std::clamp(scale, 0.1, 3.0) : 1.0;
    p.placement.offsetX = std::isfinite(offsetX) ? std::clamp(offsetX, -1.0, 1.0) : 0.0;
    p.placement.offsetY = std::isfinite(offsetY) ? std::clamp(offsetY, -1.0, 1.0) : 0.0;
    return p;
}

std::optional<ScreenVideoPresentation> ScreenVideoPresentation::defaultForVideo(int quarterTurns, double videoWidth,
                                                                                double videoHeight, double screenWidth,
                                                                                double screenHeight) {
    auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    if (!usable(videoWidth) || !usable(videoHeight) || !usable(screenWidth) || !usable(screenHeight)) return std::nullopt;
    if (quarterTurns % 2 != 0) std::swap(screenWidth, screenHeight);
    const double v = videoWidth / videoHeight;
    const double s = screenWidth / screenHeight;
    const double difference = std::abs(v - s) / std::max(v, s);
    if (!std::isfinite(difference)) return std::nullopt;
    ScreenVideoPresentation scroll{Mode::scroll, {}};
    if (difference <= 0.1) return scroll;
    if (videoWidth < 0.9 * screenWidth && videoHeight < 0.9 * screenHeight) {
        const double r = std::max(videoWidth / screenWidth, videoHeight / screenHeight);
        if (std::isinf(r)) return clamped(Mode::window, 1, 0, 0);
        if (!(r > 0) || !std::isfinite(r)) return std::nullopt;
        return clamped(Mode::window, r, 0, 0);
    }
    return scroll;
}

void encodeValue(Encoder& encoder, const ScreenVideoPresentation& v) {
    auto c = encoder.keyed();
    c.encode("mode", std::string(v.mode == ScreenVideoPresentation::Mode::scroll ? "scroll" : "window"));
    auto p = c.nestedKeyed("placement");
    p.encode("scale", v.placement.scale);
    p.encode("offsetX", v.placement.offsetX);
    p.encode("offsetY", v.placement.offsetY);
}

ScreenVideoPresentation decodeValue(const Decoder& decoder, CodingTag<ScreenVideoPresentation>) {
    static const std::pair<ScreenVideoPresentation::Mode, const char*> modes[] = {
        {ScreenVideoPresentation::Mode::scroll, "scroll"}, {ScreenVideoPresentation::Mode::window, "window"}};
    auto c = decoder.keyed();
    ScreenVideoPresentation v;
    v.mode = decodeRawValue(c.valueDecoder("mode"), modes, "Mode");
    auto p = c.nestedKeyed("placement");
    v.placement.scale = p.decode<double>("scale");
    v.placement.offsetX = p.decode<double>("offsetX");
    v.placement.offsetY = p.decode<double>("offsetY");
    return v;
}

}  // namespace pivora
