#include "model/screens/UniversalSceneLayoutTimeline.h"

#include <cmath>

namespace pivora {

namespace {
// Ends closer than this to the timeline's end count as reaching it.
constexpr double kEndTolerance = 1.0 / 600000.0;

bool isUsable(const Size& size) {
    return std::isfinite(size.width) && size.width > 0 && std::isfinite(size.height) && size.height > 0;
}
}  // namespace

UniversalSceneLayoutTimeline UniversalSceneLayoutTimeline::build(const std::vector<DeviceScreenContentUnit>& units,
                                                                 const std::map<Uuid, Size>& sourceSizes,
                                                                 double movieDuration) {
    auto sorted = units;
    sortByTimelineOrder(sorted);
    UniversalSceneLayoutTimeline timeline;
    timeline.segments.reserve(sorted.size());
    for (const auto& unit : sorted) {
        Segment segment{unit.id, unit.start, unit.start + unit.duration, std::nullopt};
        if (auto it = sourceSizes.find(unit.id); it != sourceSizes.end() && isUsable(it->second))
            segment.sourceSize = it->second;
        timeline.segments.push_back(segment);
    }
    timeline.holds = screenVideoHolds(sorted, movieDuration);
    timeline.duration = movieDuration;
    return timeline;
}

std::optional<UniversalSceneLayoutTimeline::Resolution> UniversalSceneLayoutTimeline::resolution(
    double t, const std::vector<Segment>& segments, const std::vector<ScreenVideoHold>& holds, double end) {
    // Playing: of overlapping units the later one in timeline order wins.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        if (it->start <= t && t < it->end) return Resolution{it->id, std::nullopt};
    // The very end shows the last frame of a unit that ends there.
    if (t == end)
        for (auto it = segments.rbegin(); it != segments.rend(); ++it)
            if (it->start < t && std::fabs(it->end - t) < kEndTolerance)
                return Resolution{it->id, ScreenVideoHold::Endpoint::last};
    if (std::isfinite(t) && t >= 0 && t <= end)
        for (const auto& hold : holds)
            if (t >= hold.start && (t < hold.end || (t == end && hold.end == end)))
                return Resolution{hold.unitID, hold.endpoint};
    return std::nullopt;
}

std::optional<Size> UniversalSceneLayoutTimeline::sourceSize(double t) const {
    if (auto resolved = resolution(t)) {
        for (const auto& segment : segments)
            if (segment.id == resolved->id) {
                if (segment.sourceSize) return segment.sourceSize;
                break;
            }
    }
    // In gaps and after the end the latest unit with a known size keeps the screen's shape.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        if (it->start <= t && it->sourceSize) return it->sourceSize;
    return std::nullopt;
}

}  // namespace pivora
