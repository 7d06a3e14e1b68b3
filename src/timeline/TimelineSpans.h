// The small values that name movement spans and the handles selected on them, and the pure rules the
// timeline panel applies to them: which edges belong to a time (the nearest-edge rule), which edges
// of span units and 2D items lie under the playhead, how a 2D item's handles are listed, and how a
// selection of movement edges follows the spans when they are rebuilt.
//
// Everything here is a plain value or a free function without state; `TimelineState` and the
// timeline controller call them.
#pragma once

#include "model/overlays/Text2DUnit.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pivora {

// One movement span on the timeline (camera or device), in seconds. Equal spans are the same span.
struct TimelineAnimation {
    double start = 0;
    double end = 0;
    friend bool operator==(const TimelineAnimation&, const TimelineAnimation&) = default;
    // Spans are ordered only so that they can key ordered maps.
    friend bool operator<(const TimelineAnimation& a, const TimelineAnimation& b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    }
    // Equal spans share an identity; it is never stored.
    size_t id() const;
};

struct TimelineAnimationSelection {
    TimelineAnimation animation;
    friend bool operator==(const TimelineAnimationSelection&, const TimelineAnimationSelection&) = default;
};

// Which handles of a movement are selected; both set means the whole movement under the playhead.
struct TimelineAnimationEdgeSelection {
    TimelineAnimation animation;
    bool start = false;
    bool end = false;
    friend bool operator==(const TimelineAnimationEdgeSelection&, const TimelineAnimationEdgeSelection&) = default;
};

// One handle of a 2D item: its start, its end, or one of its inner keyframes.
struct Text2DUnitEdgeSelection {
    Uuid unitID;
    bool start = false;
    bool end = false;
    std::optional<Uuid> customKeyframeID;
    friend bool operator==(const Text2DUnitEdgeSelection&, const Text2DUnitEdgeSelection&) = default;

    // The same handles as keyframe edges of the item.
    std::vector<Text2DUnitKeyframeEdge> keyframeEdges() const;
    // The value a click on a keyframe edge selects.
    static Text2DUnitEdgeSelection fromKeyframeEdge(const Uuid& unitID, const Text2DUnitKeyframeEdge& edge);
};

// The item's keyframes with their times clamped into 0...max(duration, 0), in time order and, at
// equal times, by id text.
std::vector<Text2DUnitKeyframe> sortedText2DKeyframes(const Text2DUnit& unit);
// Every handle of one item: the start (also the end when it has at most one keyframe), an inner
// edge per keyframe between the first and the last, and the end.
std::vector<Text2DUnitEdgeSelection> allEdgeSelections(const Text2DUnit& unit);
// The handle of one item at a time: its start, its end, or an inner keyframe clear of both ends.
std::optional<Text2DUnitEdgeSelection> text2DEdgeSelection(const Text2DUnit& unit, double time, double tolerance);
// At most one handle per selected item, in the items' order.
std::vector<Text2DUnitEdgeSelection> text2DPlayheadEdgeSelections(const std::vector<Text2DUnit>& units,
                                                                  const std::set<Uuid>& selectedIDs, double time,
                                                                  double tolerance);
// Every handle of each listed item whose inside holds the time away from its keyframes.
std::vector<Text2DUnitEdgeSelection> text2DWholeUnitEdgeSelections(const std::vector<Text2DUnit>& units,
                                                                   const std::set<Uuid>& unitIDs, double time,
                                                                   double tolerance);

// Carries selections over to rebuilt spans by their index in the span lists; selections whose span
// is not exactly in the old list, or whose index the new list lacks, are dropped.
std::vector<TimelineAnimationEdgeSelection> remapAnimationEdgeSelections(
    const std::vector<TimelineAnimationEdgeSelection>& selections, const std::vector<TimelineAnimation>& oldSpans,
    const std::vector<TimelineAnimation>& newSpans);

// The edges that belong to a time: both edges of the movement that holds it strictly inside, else
// the nearer edge of the nearest movement together with the meeting edge of its neighbour. Empty
// only for an empty list.
std::vector<TimelineAnimationEdgeSelection> nearestAnimationEdgeSelection(const std::vector<TimelineAnimation>& animations,
                                                                          double time);
// The chosen edges of `animation` together with the neighbour that meets them, in time order.
std::vector<TimelineAnimationEdgeSelection> animationEdgeSelectionWithNeighbour(
    bool startFlag, bool endFlag, const std::vector<TimelineAnimation>& animations, const TimelineAnimation& animation);

// The edges of span units (lid rotation, levitation, screen scroll, focus blur) at a time, by the
// same rule as movements: the units are ordered by start and id text, the nearest one is taken,
// both its edges when it holds the time strictly inside, else its nearer edge with the neighbour's
// meeting edge.
template <class Selection, class Unit>
std::vector<Selection> spanUnitEdgeSelectionsAt(const std::vector<Unit>& units, double t) {
    if (units.empty()) return {};
    std::vector<const Unit*> ordered;
    for (const auto& u : units) ordered.push_back(&u);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Unit* a, const Unit* b) {
        if (a->start != b->start) return a->start < b->start;
        return a->id.uuidString() < b->id.uuidString();
    });
    auto distance = [t](const Unit* u) { return std::min(std::abs(u->start - t), std::abs(u->start + u->duration - t)); };
    const Unit* best = ordered.front();
    for (const Unit* u : ordered)
        if (distance(u) < distance(best)) best = u;
    const double end = best->start + best->duration;
    if (best->start < t && t < end) return {Selection{best->id, true, true}};
    if (best->start + best->duration * 0.5 < t) {
        std::vector<Selection> out{Selection{best->id, false, true}};
        for (const Unit* u : ordered)
            if (u != best && u->start >= end) {
                out.push_back(Selection{u->id, true, false});
                break;
            }
        return out;
    }
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        const Unit* u = *it;
        if (u != best && u->start + u->duration <= best->start)
            return {Selection{u->id, false, true}, Selection{best->id, true, false}};
    }
    return {Selection{best->id, true, false}};
}

}  // namespace pivora

template <>
struct std::hash<pivora::TimelineAnimation> {
    size_t operator()(const pivora::TimelineAnimation& a) const noexcept { return a.id(); }
};
