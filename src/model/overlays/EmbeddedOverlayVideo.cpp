#include "model/overlays/EmbeddedOverlayVideo.h"

#include "platform/foundation/Codable.h"

#include <algorithm>
#include <cmath>

namespace pivora {

float OverlayVideoAudio::effectiveVolume() const {
    if (!std::isfinite(volume)) return 1.0f;
    return std::clamp(volume, 0.0f, 1.0f);
}

void encodeValue(Encoder& encoder, const EmbeddedOverlayVideo& v) {
    auto c = encoder.keyed();
    c.encode("id", v.id);
    c.encode("bytes", v.bytes);
    c.encode("sourceName", v.sourceName);
    c.encode("filenameExtension", v.filenameExtension);
    c.encode("width", v.width);
    c.encode("height", v.height);
    c.encode("sourceStart", v.sourceStart);
    c.encode("sourceEnd", v.sourceEnd);
}

EmbeddedOverlayVideo decodeValue(const Decoder& decoder, CodingTag<EmbeddedOverlayVideo>) {
    auto c = decoder.keyed();
    EmbeddedOverlayVideo v;
    v.id = c.decode<Uuid>("id");
    v.bytes = c.decode<std::vector<std::uint8_t>>("bytes");
    v.sourceName = c.decode<std::string>("sourceName");
    v.filenameExtension = c.decode<std::string>("filenameExtension");
    v.width = c.decode<double>("width");
    v.height = c.decode<double>("height");
    v.sourceStart = c.decode<double>("sourceStart");
    v.sourceEnd = c.decode<double>("sourceEnd");
    return v;
}

void encodeValue(Encoder& encoder, const OverlayVideoAudio& v) {
    auto c = encoder.keyed();
    c.encode("muted", v.muted);
    c.encode("volume", v.volume);
}

OverlayVideoAudio decodeValue(const Decoder& decoder, CodingTag<OverlayVideoAudio>) {
    auto c = decoder.keyed();
    OverlayVideoAudio v;
    v.muted = c.decode<bool>("muted");
    v.volume = c.decode<float>("volume");
    return v;
}

}  // namespace pivora
