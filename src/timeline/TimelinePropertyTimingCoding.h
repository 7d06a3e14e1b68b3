// The JSON form of a property timing: "id", "propertyID", "start", "duration" (required) and
// "easingControlPoints" (optional, left out when absent). Header-only so that the coded model values
// that hold timings can code them; include it only where JSON is written or read.
#pragma once

#include "platform/foundation/Codable.h"
#include "timeline/TimelinePropertyTiming.h"

namespace pivora {

inline void encodeValue(Encoder& encoder, const TimelinePropertyTimingRef& timing) {
    if (!timing) throw encoder.invalidValueError("A property timing is missing.");
    auto c = encoder.keyed();
    c.encode("id", timing->id);
    c.encode("propertyID", timing->propertyID);
    c.encode("start", timing->start);
    c.encode("duration", timing->duration);
    c.encodeIfPresent("easingControlPoints", timing->easingControlPoints);
}

inline TimelinePropertyTimingRef decodeValue(const Decoder& decoder, CodingTag<TimelinePropertyTimingRef>) {
    auto c = decoder.keyed();
    auto id = c.decode<std::string>("id");
    auto property = c.decode<std::string>("propertyID");
    const double start = c.decode<double>("start");
    const double duration = c.decode<double>("duration");
    auto points = c.decodeIfPresent<std::vector<double>>("easingControlPoints");
    return TimelinePropertyTiming::make(std::move(id), std::move(property), start, duration, std::move(points));
}

}  // namespace pivora
