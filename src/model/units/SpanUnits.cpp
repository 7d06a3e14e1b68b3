#include "model/units/SpanUnits.h"

#include "platform/foundation/Codable.h"
#include "timeline/TimelinePropertyTimingCoding.h"

#include <cmath>

namespace pivora {

double spanUnitValue(double start, double duration, double startValue, double endValue,
                     const std::string& easingName, bool isJumpcut, double t) {
    if (!(duration > 0)) return endValue;
    double p = (t - start) / duration;
    if (p > 1) p = 1;
    if (!(p >= 0)) p = 0;
    double e;
    if (isJumpcut)
        e = p >= 1 ? 1 : 0;
    else
        e = timingFunctionValue(p, Easing::named(easingName)->function);
    return startValue + (endValue - startValue) * e;
}

const std::vector<TimelineAnimatableProperty>& FocusBlurUnit::animatableProperties() {
    static const std::vector<TimelineAnimatableProperty> list{TimelineAnimatableProperty::focusDistance,
                                                              TimelineAnimatableProperty::blurAmount};
    return list;
}

TimelinePropertyTimings FocusBlurUnit::normalizedPropertyTimings() const {
    auto copies = TimelinePropertyTiming::indexedCopies(propertyTimings);
    TimelinePropertyTimings out;
    for (auto property : animatableProperties()) {
        const std::string pid = propertyID(property);
        TimelinePropertyTimingRef found;
        for (const auto& c : copies)
            if (c->propertyID == pid) found = c;
        if (!found) found = TimelinePropertyTiming::make(id.uuidString() + "-" + pid, pid, start, duration);
        out.push_back(found);
    }
    return out;
}

double FocusBlurUnit::value(TimelineAnimatableProperty property, double from, double to, double t) const {
    const std::string canonical = propertyID(property);
    const std::string legacy = legacyPropertyID(property);
    double spanStart = start, spanDuration = duration;
    for (const auto& timing : normalizedPropertyTimings()) {
        if (timing->propertyID == canonical || timing->propertyID == legacy) {
            spanStart = timing->start;
            spanDuration = timing->duration;
            break;
        }
    }
    const double length = (spanStart + spanDuration) - spanStart;
    if (!(length > 0)) return to;
    double p = (t - spanStart) / length;
    if (p > 1) p = 1;
    if (!(p >= 0)) p = 0;
    const double e = isJumpcut ? (p >= 1 ? 1 : 0) : timingFunctionValue(p, Easing::named(easingName)->function);
    return from + (to - from) * e;
}

bool operator==(const FocusBlurUnit& a, const FocusBlurUnit& b) {
    return a.id == b.id && a.start == b.start && a.duration == b.duration &&
           a.startFocusDistance == b.startFocusDistance && a.endFocusDistance == b.endFocusDistance &&
           a.startBlurAmount == b.startBlurAmount && a.endBlurAmount == b.endBlurAmount &&
           a.easingName == b.easingName && a.isJumpcut == b.isJumpcut &&
           TimelinePropertyTiming::timingsEqual(a.propertyTimings, b.propertyTimings);
}

// Lid rotation, levitation and screen scroll units tolerate a missing id, easing name and jump-cut
// flag (older documents lack them); focus blur units were always written whole.

void encodeValue(Encoder& encoder, const DeviceLidRotationUnit& u) {
    auto c = encoder.keyed();
    c.encode("id", u.id);
    c.encode("deviceID", u.deviceID);
    c.encode("start", u.start);
    c.encode("duration", u.duration);
    c.encode("startRotation", u.startRotation);
    c.encode("endRotation", u.endRotation);
    c.encode("easingName", u.easingName);
    c.encode("isJumpcut", u.isJumpcut);
    c.encodeIfPresent("openingEffectEnabled", u.openingEffectEnabled);
}

DeviceLidRotationUnit decodeValue(const Decoder& decoder, CodingTag<DeviceLidRotationUnit>) {
    auto c = decoder.keyed();
    DeviceLidRotationUnit u;
    if (auto id = c.decodeIfPresent<Uuid>("id")) u.id = *id;
    u.deviceID = c.decode<std::string>("deviceID");
    u.start = c.decode<double>("start");
    u.duration = c.decode<double>("duration");
    u.startRotation = c.decode<double>("startRotation");
    u.endRotation = c.decode<double>("endRotation");
    u.easingName = c.decodeOr<std::string>("easingName", Easing::defaultName());
    u.isJumpcut = c.decodeOr<bool>("isJumpcut", false);
    u.openingEffectEnabled = c.decodeIfPresent<bool>("openingEffectEnabled");
    return u;
}

void encodeValue(Encoder& encoder, const DeviceLevitationUnit& u) {
    auto c = encoder.keyed();
    c.encode("id", u.id);
    c.encode("deviceID", u.deviceID);
    c.encode("start", u.start);
    c.encode("duration", u.duration);
    c.encode("startLevitation", u.startLevitation);
    c.encode("endLevitation", u.endLevitation);
    c.encode("easingName", u.easingName);
    c.encode("isJumpcut", u.isJumpcut);
}

DeviceLevitationUnit decodeValue(const Decoder& decoder, CodingTag<DeviceLevitationUnit>) {
    auto c = decoder.keyed();
    DeviceLevitationUnit u;
    if (auto id = c.decodeIfPresent<Uuid>("id")) u.id = *id;
    u.deviceID = c.decode<std::string>("deviceID");
    u.start = c.decode<double>("start");
    u.duration = c.decode<double>("duration");
    u.startLevitation = c.decode<double>("startLevitation");
    u.endLevitation = c.decode<double>("endLevitation");
    u.easingName = c.decodeOr<std::string>("easingName", Easing::defaultName());
    u.isJumpcut = c.decodeOr<bool>("isJumpcut", false);
    return u;
}

void encodeValue(Encoder& encoder, const DeviceScreenScrollUnit& u) {
    auto c = encoder.keyed();
    c.encode("id", u.id);
    c.encode("deviceID", u.deviceID);
    c.encodeIfPresent("screenID", u.screenID);
    c.encode("start", u.start);
    c.encode("duration", u.duration);
    c.encode("startScroll", u.startScroll);
    c.encode("endScroll", u.endScroll);
    c.encode("easingName", u.easingName);
    c.encode("isJumpcut", u.isJumpcut);
}

DeviceScreenScrollUnit decodeValue(const Decoder& decoder, CodingTag<DeviceScreenScrollUnit>) {
    auto c = decoder.keyed();
    DeviceScreenScrollUnit u;
    if (auto id = c.decodeIfPresent<Uuid>("id")) u.id = *id;
    u.deviceID = c.decode<std::string>("deviceID");
    u.screenID = c.decodeIfPresent<std::string>("screenID");
    u.start = c.decode<double>("start");
    u.duration = c.decode<double>("duration");
    u.startScroll = c.decode<double>("startScroll");
    u.endScroll = c.decode<double>("endScroll");
    u.easingName = c.decodeOr<std::string>("easingName", Easing::defaultName());
    u.isJumpcut = c.decodeOr<bool>("isJumpcut", false);
    return u;
}

void encodeValue(Encoder& encoder, const FocusBlurUnit& u) {
    auto c = encoder.keyed();
    c.encode("id", u.id);
    c.encode("start", u.start);
    c.encode("duration", u.duration);
    c.encode("startFocusDistance", u.startFocusDistance);
    c.encode("endFocusDistance", u.endFocusDistance);
    c.encode("startBlurAmount", u.startBlurAmount);
    c.encode("endBlurAmount", u.endBlurAmount);
    c.encode("easingName", u.easingName);
    c.encode("isJumpcut", u.isJumpcut);
    c.encode("propertyTimings", u.propertyTimings);
}

FocusBlurUnit decodeValue(const Decoder& decoder, CodingTag<FocusBlurUnit>) {
    auto c = decoder.keyed();
    FocusBlurUnit u;
    u.id = c.decode<Uuid>("id");
    u.start = c.decode<double>("start");
    u.duration = c.decode<double>("duration");
    u.startFocusDistance = c.decode<double>("startFocusDistance");
    u.endFocusDistance = c.decode<double>("endFocusDistance");
    u.startBlurAmount = c.decode<double>("startBlurAmount");
    u.endBlurAmount = c.decode<double>("endBlurAmount");
    u.easingName = c.decode<std::string>("easingName");
    u.isJumpcut = c.decode<bool>("isJumpcut");
    u.propertyTimings = c.decode<TimelinePropertyTimings>("propertyTimings");
    return u;
}

}  // namespace pivora
