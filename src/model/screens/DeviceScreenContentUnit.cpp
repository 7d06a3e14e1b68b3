#include "model/screens/DeviceScreenContentUnit.h"

#include "platform/foundation/Codable.h"

#include <algorithm>
#include <cmath>

namespace pivora {

float DeviceScreenContentUnit::effectiveVideoAudioVolume() const {
    if (!videoAudioVolume || !std::isfinite(*videoAudioVolume)) return 1.0f;
    return std::clamp(*videoAudioVolume, 0.0f, 1.0f);
}

void encodeValue(Encoder& encoder, const DeviceScreenContentUnit& u) {
    auto c = encoder.keyed();
    c.encode("id", u.id);
    c.encode("deviceID", u.deviceID);
    c.encodeIfPresent("screenID", u.screenID);
    c.encode("content", u.content);
    c.encode("start", u.start);
    c.encode("duration", u.duration);
    c.encodeIfPresent("videoTiming", u.videoTiming);
    c.encodeIfPresent("videoPresentation", u.videoPresentation);
    c.encodeIfPresent("desktopPresentation", u.desktopPresentation);
    c.encodeIfPresent("holdVideoFrames", u.holdVideoFrames);
    c.encodeIfPresent("videoMuted", u.videoMuted);
    c.encodeIfPresent("videoAudioVolume", u.videoAudioVolume);
    c.encodeIfPresent("followsMovieEnd", u.followsMovieEnd);
}

DeviceScreenContentUnit decodeValue(const Decoder& decoder, CodingTag<DeviceScreenContentUnit>) {
    auto c = decoder.keyed();
    DeviceScreenContentUnit u;
    u.id = c.decode<Uuid>("id");
    u.deviceID = c.decode<std::string>("deviceID");
    u.screenID = c.decodeIfPresent<std::string>("screenID");
    u.content = c.decode<DeviceScreenContentType>("content");
    u.start = c.decode<double>("start");
    u.duration = c.decode<double>("duration");
    u.videoTiming = c.decodeIfPresent<ScreenVideoTiming>("videoTiming");
    u.videoPresentation = c.decodeIfPresent<ScreenVideoPresentation>("videoPresentation");
    u.desktopPresentation = c.decodeIfPresent<ScreenVideoPresentation>("desktopPresentation");
    u.holdVideoFrames = c.decodeIfPresent<bool>("holdVideoFrames");
    u.videoMuted = c.decodeIfPresent<bool>("videoMuted");
    u.videoAudioVolume = c.decodeIfPresent<float>("videoAudioVolume");
    u.followsMovieEnd = c.decodeIfPresent<bool>("followsMovieEnd");
    return u;
}

}  // namespace pivora
