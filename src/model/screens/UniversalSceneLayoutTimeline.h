// Which screen-content unit is on one device screen at every moment of the document timeline:
// playing, or holding its first or last frame, and how large (in pixels) its media is. Built from the
// screen's units, the pixel sizes of their loaded media and the movie duration; an immutable value.
// A universal device (whose screen takes the proportions of its media) sizes its screen planes by
// `sourceSize(at)`.
//
// `timelineOrder` is the order of timeline units of every kind: ascending start, equal starts by the
// ascending upper-case text of the id; sorts with it are stable, and where two units of one screen
// overlap the later one in that order is shown.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "model/screens/ScreenVideoHolds.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Uuid.h"

namespace pivora {

// True when `a` goes before `b`. A start that is not a number never goes first.
template <class Unit>
bool timelineOrder(const Unit& a, const Unit& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.id.uuidString() < b.id.uuidString();
}

template <class Unit>
void sortByTimelineOrder(std::vector<Unit>& units) {
    std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return timelineOrder(a, b); });
}

inline void sortScreenContentUnitsByStart(std::vector<DeviceScreenContentUnit>& units) { sortByTimelineOrder(units); }

struct UniversalSceneLayoutTimeline {
    struct Segment {
        Uuid id;
        double start = 0;
        double end = 0;
        std::optional<Size> sourceSize;  // none when the size table had no usable size for the unit
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    struct Resolution {
        Uuid id;
        std::optional<ScreenVideoHold::Endpoint> endpoint;  // none: playing
        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    std::vector<Segment> segments;  // one per unit, in timeline order; never clipped or merged
    std::vector<ScreenVideoHold> holds;
    double duration = 0;  // the movie duration: the timeline's end

    static UniversalSceneLayoutTimeline build(const std::vector<DeviceScreenContentUnit>& units,
                                              const std::map<Uuid, Size>& sourceSizes, double movieDuration);
    static std::optional<Resolution> resolution(double time, const std::vector<Segment>& segments,
                                                const std::vector<ScreenVideoHold>& holds, double end);
    std::optional<Resolution> resolution(double time) const { return resolution(time, segments, holds, duration); }
    // The size of what is on the screen at `time`; else of the latest earlier unit with a size.
    std::optional<Size> sourceSize(double time) const;

    friend bool operator==(const UniversalSceneLayoutTimeline&, const UniversalSceneLayoutTimeline&) = default;
};

}  // namespace pivora
