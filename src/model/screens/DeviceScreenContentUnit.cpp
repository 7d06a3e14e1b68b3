#include "model/screens/DeviceScreenContentUnit.h"

#include "platform/foundation/Codable.h"

#include <algorithm>
#include <cmath>

namespace pivora {

float DeviceScreenContentUnit::effectiveVideoAudioVolume() const {
    if (!videoAudioVolume || !std::isfinite(*videoAudioVolume)) return 1.0f;
    return std::clamp(*videoAudioVolume, 0.0f, 1.0f);
}

ScreenVideoTiming DeviceScreenContentUnit::resolvedVideoTiming() const {
    const double d = std::isfinite(duration) && duration > 0 ? duration : kScreenVideoTick;
    if (videoTiming) {
        if (videoTiming->outputDuration() == d) return *videoTiming;
        if (auto trimmed = videoTiming->trimmed(0, d)) return *trimmed;
    }
    ScreenVideoTiming identity;
    identity.sourceStart = 0;
    identity.sourceDuration = d;
    return identity;
}

DeviceScreenContentUnit DeviceScreenContentUnit::withDuration(double newDuration) const {
    const bool usable = std::isfinite(newDuration) && newDuration > 0;
    DeviceScreenContentUnit copy = *this;
    if (isVideo() && videoTiming && usable) {
        auto trimmed = resolvedVideoTiming().trimmed(0, newDuration);
        if (!trimmed) return *this;
        copy.duration = trimmed->outputDuration();
        copy.videoTiming = std::move(trimmed);
        return copy;
    }
    copy.duration = newDuration;
    if (!usable) copy.videoTiming.reset();
    return copy;
}

std::optional<std::pair<DeviceScreenContentUnit, DeviceScreenContentUnit>> DeviceScreenContentUnit::split(double time) const {
    if (!isVideo()) return std::nullopt;
    if (!std::isfinite(time) || !std::isfinite(duration) || !(duration > 0)) return std::nullopt;
    if (!(start < time && time < start + duration)) return std::nullopt;
    const ScreenVideoTiming timing = resolvedVideoTiming();
    const double d = time - start;
    auto headTiming = timing.trimmed(0, d);
    auto tailTiming = timing.trimmed(d, timing.outputDuration());
    if (!headTiming || !tailTiming) return std::nullopt;
    DeviceScreenContentUnit head = *this;
    head.duration = headTiming->outputDuration();
    head.videoTiming = std::move(headTiming);
    head.followsMovieEnd = false;
    DeviceScreenContentUnit tail = *this;
    tail.id = Uuid::random();
    tail.start = time;
    tail.duration = tailTiming->outputDuration();
    tail.videoTiming = std::move(tailTiming);
    return std::pair{std::move(head), std::move(tail)};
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
