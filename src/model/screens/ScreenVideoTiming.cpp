#include "model/screens/ScreenVideoTiming.h"

#include "platform/foundation/Codable.h"

#include <cmath>

namespace pivora {

bool ScreenVideoRetimeSection::satisfiesInvariant(double lower, double upper, double durationScale) {
    return std::isfinite(lower) && std::isfinite(upper) && std::isfinite(durationScale) && lower >= 0 &&
           upper <= 1 && lower < upper && durationScale > 0;
}

double ScreenVideoTiming::outputDuration(const std::vector<ScreenVideoRetimeSection>& sections, double sourceDuration) {
    double sum = 0, previousUpper = 0;
    for (const auto& s : sections) {
        sum = (sum + (s.lower - previousUpper)) + (s.upper - s.lower) * s.durationScale;
        previousUpper = s.upper;
    }
    return (sum + (1 - previousUpper)) * sourceDuration;
}

double ScreenVideoTiming::outputDuration() const { return outputDuration(sections, sourceDuration); }

bool ScreenVideoTiming::isValid(const std::vector<ScreenVideoRetimeSection>& sections, double sourceStart,
                                double sourceDuration) {
    double previousUpper = 0;
    for (const auto& s : sections) {
        if (!(s.lower >= previousUpper)) return false;
        previousUpper = s.upper;
    }
    if (!std::isfinite(sourceStart) || !(sourceStart >= 0)) return false;
    if (!std::isfinite(sourceDuration) || !(sourceDuration > 0)) return false;
    const double end = sourceStart + sourceDuration;
    if (!std::isfinite(end) || !(end > sourceStart)) return false;
    const double out = outputDuration(sections, sourceDuration);
    return std::isfinite(out) && out > 0;
}

void encodeValue(Encoder& encoder, const ScreenVideoRetimeSection& v) {
    auto c = encoder.keyed();
    c.encode("lower", v.lower);
    c.encode("upper", v.upper);
    c.encode("durationScale", v.durationScale);
}

ScreenVideoRetimeSection decodeValue(const Decoder& decoder, CodingTag<ScreenVideoRetimeSection>) {
    auto c = decoder.keyed();
    const double lower = c.decode<double>("lower");
    const double upper = c.decode<double>("upper");
    const double scale = c.decode<double>("durationScale");
    if (!ScreenVideoRetimeSection::satisfiesInvariant(lower, upper, scale))
        throw c.dataCorruptedError("durationScale", "Invalid screen-video retime section");
    return {lower, upper, scale};
}

void encodeValue(Encoder& encoder, const ScreenVideoTiming& v) {
    auto c = encoder.keyed();
    c.encode("sourceStart", v.sourceStart);
    c.encode("sourceDuration", v.sourceDuration);
    c.encode("sections", v.sections);
}

ScreenVideoTiming decodeValue(const Decoder& decoder, CodingTag<ScreenVideoTiming>) {
    auto c = decoder.keyed();
    ScreenVideoTiming v;
    v.sourceStart = c.decodeOr<double>("sourceStart", 0);
    v.sourceDuration = c.decode<double>("sourceDuration");
    if (auto sections = c.decodeIfPresent<std::vector<ScreenVideoRetimeSection>>("sections"))
        v.sections = std::move(*sections);
    else if (auto section = c.decodeIfPresent<ScreenVideoRetimeSection>("section"))
        v.sections = {*section};
    if (!ScreenVideoTiming::isValid(v.sections, v.sourceStart, v.sourceDuration))
        throw c.dataCorruptedError("sections", "Invalid screen-video source interval or overlapping retime sections");
    return v;
}

}  // namespace pivora
