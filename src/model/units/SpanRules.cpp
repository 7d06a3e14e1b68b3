#include "model/units/SpanRules.h"

namespace pivora {

std::optional<SpanRetime> retimeSpan(double s, double d, double lower, double upper, std::optional<double> startDelta,
                                     std::optional<double> endDelta) {
    const double e = s + d;
    if (startDelta && endDelta && std::abs(*startDelta - *endDelta) < spanMoveTolerance) {
        const double minDelta = lower - s;
        const double maxDelta = upper - e;
        if (maxDelta < minDelta) return std::nullopt;
        return SpanRetime{s + std::max(minDelta, std::min(maxDelta, *startDelta)), d};
    }
    if (startDelta) {
        if (e - spanMinimumRetimedLength < lower) return std::nullopt;
        const double newStart = std::max(lower, std::min(e - spanMinimumRetimedLength, s + *startDelta));
        return SpanRetime{newStart, e - newStart};
    }
    if (endDelta) {
        if (upper < s + spanMinimumRetimedLength) return std::nullopt;
        const double newEnd = std::max(s + spanMinimumRetimedLength, std::min(upper, e + *endDelta));
        return SpanRetime{s, newEnd - s};
    }
    return SpanRetime{s, d};
}

std::vector<LegacyScalarKeyframeSpan> legacyScalarKeyframeSpans(const std::vector<double>& positions,
                                                                const std::vector<double>& durations,
                                                                const std::vector<std::optional<double>>& values) {
    std::vector<LegacyScalarKeyframeSpan> spans;
    const size_t n = std::min({positions.size(), durations.size(), values.size()});
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!(durations[i] > 1e-4)) continue;
        if (!values[i] || !values[i + 1]) continue;
        // A NaN compares unequal to everything, itself included, so it always makes a span.
        if (*values[i] == *values[i + 1]) continue;
        spans.push_back({positions[i], durations[i], *values[i], *values[i + 1]});
    }
    return spans;
}

TimelinePropertyTimings rescaleFocusBlurTimings(const TimelinePropertyTimings& timings, double s0, double d0,
                                                double s1, double d1) {
    if (!(d0 > 1e-4) || !(d1 > 1e-4)) return timings;
    TimelinePropertyTimings result;
    for (const auto& timing : TimelinePropertyTiming::indexedCopies(timings)) {
        const double a = (timing->start - s0) / d0;
        const double b = (timing->start + timing->duration - s0) / d0;
        result.push_back(
            TimelinePropertyTiming::make(timing->id, timing->propertyID, s1 + a * d1, std::max(0.0, (b - a) * d1)));
    }
    return result;
}

}  // namespace pivora
