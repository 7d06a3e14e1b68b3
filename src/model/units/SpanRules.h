// The rules that every kind of span unit shares, independent of where the units are stored: the
// canonical order of a track, which unit governs a time, where an added unit goes and which units
// it cuts, how far a dragged unit or edge may go between its neighbours, how far a selected group
// may shift, and the spans that old documents' per-keyframe values turn into.
//
// They are templates over any type that satisfies DeviceTimelineSpanUnit, so the lid, levitation,
// scroll, focus blur, screen content and audio tracks all follow exactly the same arithmetic. Every
// function is pure: it reads its arguments and returns a result.
#pragma once

#include "model/screens/DeviceScreenContentUnit.h"
#include "model/units/SpanUnits.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pivora {

// A unit added must be longer than this; a unit an add cuts to this length or less goes away.
inline constexpr double spanMinimumAddedLength = 1e-4;
// An add at or after the timeline's end starts this much before it.
inline constexpr double spanEndOfTimelineBackOff = 0.05;
// Edge drags leave a unit at least this long.
inline constexpr double spanMinimumRetimedLength = 0.05;
// Start and end deltas closer than this make a drag a move of the whole unit.
inline constexpr double spanMoveTolerance = 1e-4;

// Ascending start, equal starts by the id's text; stable for units equal in both.
template <DeviceTimelineSpanUnit Unit>
void sortSpanUnits(std::vector<Unit>& units) {
    std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.id.uuidString() < b.id.uuidString();
    });
}

template <DeviceTimelineSpanUnit Unit>
std::vector<Unit> sortedSpanUnits(std::vector<Unit> units) {
    sortSpanUnits(units);
    return units;
}

// How a unit governs a time: the time lies inside it, after it, or before every unit.
enum class SpanGoverning { inside, ended, notYetStarted };

// The unit that governs time t among units in canonical order: the last one containing t (start
// inclusive, end exclusive); else the last one in order that has ended; else the first. None for
// an empty track.
template <DeviceTimelineSpanUnit Unit>
std::optional<std::pair<size_t, SpanGoverning>> governingSpanUnit(const std::vector<Unit>& units, double t) {
    for (size_t i = units.size(); i-- > 0;)
        if (units[i].start <= t && t < units[i].start + units[i].duration) return std::pair{i, SpanGoverning::inside};
    for (size_t i = units.size(); i-- > 0;)
        if (units[i].start + units[i].duration <= t) return std::pair{i, SpanGoverning::ended};
    if (units.empty()) return std::nullopt;
    return std::pair{size_t{0}, SpanGoverning::notYetStarted};
}

// The value at t by the governing rule: the eased value inside a unit, the exact end value after
// it, the exact start value before the first. None for an empty track.
template <DeviceTimelineSpanUnit Unit, class Eased, class StartValue, class EndValue>
std::optional<double> governingSpanValue(const std::vector<Unit>& units, double t, Eased eased,
                                         StartValue startValue, EndValue endValue) {
    auto governing = governingSpanUnit(units, t);
    if (!governing) return std::nullopt;
    const Unit& unit = units[governing->first];
    switch (governing->second) {
        case SpanGoverning::inside: return eased(unit, t);
        case SpanGoverning::ended: return endValue(unit);
        case SpanGoverning::notYetStarted: return startValue(unit);
    }
    return std::nullopt;
}

// Where an added unit goes on a track (units in canonical order) of timeline length T.
struct SpanAddPlacement {
    double start = 0;
    double duration = 0;
};

// The clamped start of an add at t: inside 0...T (not a number counts as 0), backed off from the end.
inline double spanAddStart(double t, double timelineLength) {
    double s = std::isnan(t) ? 0 : std::clamp(t, 0.0, std::max(0.0, timelineLength));
    if (s >= timelineLength) s = std::max(0.0, timelineLength - spanEndOfTimelineBackOff);
    return s;
}

// Room for a unit starting at s: up to the next start after s and the timeline's end. None when
// that leaves no more than the minimum added length.
template <DeviceTimelineSpanUnit Unit>
std::optional<SpanAddPlacement> spanAddRoom(const std::vector<Unit>& units, double s, double timelineLength,
                                            double requestedDuration) {
    double next = timelineLength;
    bool found = false;
    for (const auto& u : units)
        if (u.start > s && (!found || u.start < next)) {
            next = u.start;
            found = true;
        }
    const double duration = std::min({requestedDuration, std::max(0.0, next - s), timelineLength - s});
    if (!(duration > spanMinimumAddedLength)) return std::nullopt;
    return SpanAddPlacement{s, duration};
}

// Cuts every unit that s lies strictly inside so that it ends at s. Returns the ids of the cut units.
template <DeviceTimelineSpanUnit Unit>
std::set<Uuid> cutSpanUnitsAt(std::vector<Unit>& units, double s) {
    std::set<Uuid> cut;
    for (auto& u : units)
        if (u.start < s && s < u.start + u.duration) {
            u.duration = std::max(0.0, s - u.start);
            cut.insert(u.id);
        }
    return cut;
}

// Removes the cut units that became too short to keep.
template <DeviceTimelineSpanUnit Unit>
void removeShortCutUnits(std::vector<Unit>& units, const std::set<Uuid>& cut) {
    std::erase_if(units, [&](const Unit& u) { return cut.count(u.id) && u.duration <= spanMinimumAddedLength; });
}

// The new start and duration of a unit dragged on its track, or none when its neighbours do not
// allow the drag. `lower` is the end of the previous unit (0 for the first), `upper` the start of
// the next (the timeline's end for the last); s and d are the dragged unit's own values. Both
// deltas within the move tolerance move the unit; else a start delta moves the start edge (keeping
// the end) and an end delta alone the end edge. Without deltas the unit stays.
struct SpanRetime {
    double start = 0;
    double duration = 0;
};
std::optional<SpanRetime> retimeSpan(double s, double d, double lower, double upper, std::optional<double> startDelta,
                                     std::optional<double> endDelta);

// The neighbour limits of unit i of a track in canonical order.
template <DeviceTimelineSpanUnit Unit>
std::pair<double, double> spanNeighbourLimits(const std::vector<Unit>& units, size_t i, double timelineLength) {
    const double lower = i > 0 ? units[i - 1].start + units[i - 1].duration : 0.0;
    const double upper = i + 1 < units.size() ? units[i + 1].start : timelineLength;
    return {lower, upper};
}

template <DeviceTimelineSpanUnit Unit>
std::optional<size_t> spanUnitIndex(const std::vector<Unit>& units, const Uuid& id) {
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i].id == id) return i;
    return std::nullopt;
}

// How far (lower <= 0 <= upper, in seconds) the selected units of one track can move together
// without running into an unselected unit or leaving 0...timelineLength. Unselected units that
// overlap a selected one limit it in neither direction. None without a selected unit or when the
// limits cross.
using SpanShiftRange = std::pair<double, double>;

template <DeviceTimelineSpanUnit Unit>
std::optional<SpanShiftRange> selectedSpanShiftRange(std::vector<Unit> units, const std::set<Uuid>& selectedIDs,
                                                     double timelineLength) {
    sortSpanUnits(units);
    std::optional<double> lo, hi;
    for (const auto& u : units) {
        if (!selectedIDs.count(u.id)) continue;
        const double uEnd = u.start + u.duration;
        double before = 0, after = timelineLength;
        bool hasBefore = false, hasAfter = false;
        for (const auto& x : units) {
            if (selectedIDs.count(x.id)) continue;
            const double xEnd = x.start + x.duration;
            if (xEnd <= u.start && (!hasBefore || xEnd > before)) before = xEnd, hasBefore = true;
            if (x.start >= uEnd && (!hasAfter || x.start < after)) after = x.start, hasAfter = true;
        }
        const double lower = before - u.start;
        const double upper = after - uEnd;
        lo = lo ? std::max(*lo, lower) : lower;
        hi = hi ? std::min(*hi, upper) : upper;
    }
    if (!lo || !(*lo <= *hi)) return std::nullopt;
    return SpanShiftRange{*lo, *hi};
}

inline std::optional<SpanShiftRange> selectedLidRotationSpan(const std::vector<DeviceLidRotationUnit>& units,
                                                             const std::set<Uuid>& selectedIDs, double timelineLength) {
    return selectedSpanShiftRange(units, selectedIDs, timelineLength);
}
inline std::optional<SpanShiftRange> selectedLevitationSpan(const std::vector<DeviceLevitationUnit>& units,
                                                            const std::set<Uuid>& selectedIDs, double timelineLength) {
    return selectedSpanShiftRange(units, selectedIDs, timelineLength);
}
inline std::optional<SpanShiftRange> selectedScreenScrollSpan(const std::vector<DeviceScreenScrollUnit>& units,
                                                              const std::set<Uuid>& selectedIDs,
                                                              double timelineLength) {
    return selectedSpanShiftRange(units, selectedIDs, timelineLength);
}
inline std::optional<SpanShiftRange> selectedScreenContentSpan(const std::vector<DeviceScreenContentUnit>& units,
                                                               const std::set<Uuid>& selectedIDs,
                                                               double timelineLength) {
    return selectedSpanShiftRange(units, selectedIDs, timelineLength);
}
inline std::optional<SpanShiftRange> selectedFocusBlurSpan(const std::vector<FocusBlurUnit>& units,
                                                           const std::set<Uuid>& selectedIDs, double timelineLength) {
    return selectedSpanShiftRange(units, selectedIDs, timelineLength);
}

// The shift range of a selection spread over several tracks (the screens of one device): every
// track holding a selected unit must allow the move; units on one track never limit another.
template <DeviceTimelineSpanUnit Unit>
std::optional<SpanShiftRange> combinedSelectedSpan(
    const std::vector<std::vector<Unit>>& tracks, const std::set<Uuid>& selectedIDs,
    const std::function<std::optional<SpanShiftRange>(const std::vector<Unit>&, const std::set<Uuid>&, double)>&
        trackSpan,
    double timelineLength) {
    std::optional<double> lo, hi;
    for (const auto& track : tracks) {
        const bool holdsSelected =
            std::any_of(track.begin(), track.end(), [&](const Unit& u) { return selectedIDs.count(u.id) > 0; });
        if (!holdsSelected) continue;
        auto range = trackSpan(track, selectedIDs, timelineLength);
        if (!range) return std::nullopt;
        lo = lo ? std::max(*lo, range->first) : range->first;
        hi = hi ? std::min(*hi, range->second) : range->second;
    }
    if (!lo || !(*lo <= *hi)) return std::nullopt;
    return SpanShiftRange{*lo, *hi};
}

inline std::optional<SpanShiftRange> selectedScreenScrollSpan(
    const std::vector<std::vector<DeviceScreenScrollUnit>>& tracks, const std::set<Uuid>& selectedIDs,
    double timelineLength) {
    return combinedSelectedSpan<DeviceScreenScrollUnit>(
        tracks, selectedIDs,
        [](const std::vector<DeviceScreenScrollUnit>& units, const std::set<Uuid>& ids, double length) {
            return selectedSpanShiftRange(units, ids, length);
        },
        timelineLength);
}

// The same for screen content units spread over the screens of a device; the timeline view and the
// group move of screen content units use it.
inline std::optional<SpanShiftRange> selectedScreenContentSpan(
    const std::vector<std::vector<DeviceScreenContentUnit>>& tracks, const std::set<Uuid>& selectedIDs,
    double timelineLength) {
    return combinedSelectedSpan<DeviceScreenContentUnit>(
        tracks, selectedIDs,
        [](const std::vector<DeviceScreenContentUnit>& units, const std::set<Uuid>& ids, double length) {
            return selectedScreenContentSpan(units, ids, length);
        },
        timelineLength);
}

// One scalar's movements in an old document that kept it per camera keyframe: `positions` and
// `durations` of the keyframes in timeline order with each keyframe's value (absent when it had
// none). A pair of neighbours gives a span when the first lasts longer than 1e-4 s and both have
// values that differ (a value that is not a number always differs).
std::vector<LegacyScalarKeyframeSpan> legacyScalarKeyframeSpans(const std::vector<double>& positions,
                                                                const std::vector<double>& durations,
                                                                const std::vector<std::optional<double>>& values);

// Maps focus blur timings proportionally from a unit's old span [s0, s0 + d0] to its new one
// [s1, s1 + d1] (canonical copies, one per property, no own control points). Both lengths must
// exceed 1e-4; otherwise the timings are returned unchanged.
TimelinePropertyTimings rescaleFocusBlurTimings(const TimelinePropertyTimings& timings, double s0, double d0,
                                                double s1, double d1);

// The edges that a value edit at time t changes when none are selected: the unit whose start or
// end lies nearest to t (the first on ties); both its edges when t lies strictly inside it; else
// its nearer edge with the facing edge of the neighbouring unit, when there is one.
struct SpanEdgeChoice {
    Uuid unitID;
    bool start = false;
    bool end = false;
};
template <DeviceTimelineSpanUnit Unit>
std::vector<SpanEdgeChoice> nearestSpanEdges(std::vector<Unit> units, double t) {
    std::vector<SpanEdgeChoice> result;
    if (units.empty()) return result;
    sortSpanUnits(units);
    size_t nearest = 0;
    double best = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const double distance =
            std::min(std::abs(units[i].start - t), std::abs(units[i].start + units[i].duration - t));
        if (i == 0 || distance < best) nearest = i, best = distance;
    }
    const Unit& n = units[nearest];
    const double nEnd = n.start + n.duration;
    if (n.start < t && t < nEnd) {
        result.push_back({n.id, true, true});
    } else if (n.start + n.duration * 0.5 < t) {
        result.push_back({n.id, false, true});
        for (const auto& u : units)
            if (u.start >= nEnd) {
                result.push_back({u.id, true, false});
                break;
            }
    } else {
        for (size_t i = units.size(); i-- > 0;)
            if (units[i].start + units[i].duration <= n.start) {
                result.push_back({units[i].id, false, true});
                break;
            }
        result.push_back({n.id, true, false});
    }
    return result;
}

}  // namespace pivora
