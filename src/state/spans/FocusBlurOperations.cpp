// The document's focus blur units: values at a time, the lens preview at the playhead, the store
// that keeps units sorted with normalised timings, removal, add, retimes of a unit or of one
// property's timing, and lens changes written into the selected unit edges. Undo steps hold whole
// unit lists.
#include "model/camera/CameraConfig.h"
#include "model/units/SpanRules.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/spans/SpanStateTypes.h"

#include <cmath>

namespace pivora {

namespace {
void registerFocusBlurStep(PivoraState& state, const std::string& name, std::vector<FocusBlurUnit> before,
                           std::vector<FocusBlurUnit> after) {
    state.registerUndo(
        name, [before](PivoraState& s) { s.storeFocusBlurUnits(before); },
        [after](PivoraState& s) { s.storeFocusBlurUnits(after); });
}

// The unit's timings moved with it by delta, own curves dropped.
TimelinePropertyTimings movedTimings(const TimelinePropertyTimings& timings, double delta) {
    TimelinePropertyTimings moved;
    for (const auto& t : timings)
        moved.push_back(TimelinePropertyTiming::make(t->id, t->propertyID, t->start + delta, t->duration));
    return moved;
}
}  // namespace

std::vector<FocusBlurUnit> PivoraState::sortedFocusBlurUnits() const { return sortedSpanUnits(values().focusBlurUnits); }

std::optional<std::pair<double, double>> PivoraState::focusBlur(double t) const {
    const auto units = sortedFocusBlurUnits();
    auto governing = governingSpanUnit(units, t);
    if (!governing) return std::nullopt;
    const FocusBlurUnit& u = units[governing->first];
    switch (governing->second) {
        case SpanGoverning::inside:
            return std::pair{u.value(TimelineAnimatableProperty::focusDistance, u.startFocusDistance, u.endFocusDistance, t),
                             u.value(TimelineAnimatableProperty::blurAmount, u.startBlurAmount, u.endBlurAmount, t)};
        case SpanGoverning::ended: return std::pair{u.endFocusDistance, u.endBlurAmount};
        case SpanGoverning::notYetStarted: return std::pair{u.startFocusDistance, u.startBlurAmount};
    }
    return std::nullopt;
}

void PivoraState::syncFocusBlurPreview(double focusDistance, double blurAmount) {
    const CameraConfig current = values().cameraConfig;
    // A difference that is not a number counts as within the tolerance.
    const double dd = std::abs(current.focus.focusDistance - focusDistance);
    const double db = std::abs(focusBlurPercentFromFStop(current.focus.fStop) - blurAmount);
    if (!(dd > 1e-4) && !(db > 1e-4)) return;
    CameraConfig updated = current;
    updated.focus.focusDistance = focusDistance;
    updated.focus.fStop = fStopFromFocusBlurPercent(blurAmount);
    mutableValues().isSyncingFocusBlurPreviewToCameraConfig = true;
    setCameraConfig(updated);
    mutableValues().isSyncingFocusBlurPreviewToCameraConfig = false;
}

std::vector<FocusBlurUnit> PivoraState::storeFocusBlurUnits(std::vector<FocusBlurUnit> units) {
    sortSpanUnits(units);
    for (auto& u : units) u.propertyTimings = u.normalizedPropertyTimings();
    setFocusBlurUnits(std::move(units));
    return values().focusBlurUnits;
}

void PivoraState::removeFocusBlurUnits(const std::set<Uuid>& ids) {
    if (ids.empty()) return;
    auto units = sortedFocusBlurUnits();
    std::erase_if(units, [&](const FocusBlurUnit& u) { return ids.count(u.id) > 0; });
    auto before = values().focusBlurUnits;
    auto after = storeFocusBlurUnits(std::move(units));
    registerFocusBlurStep(*this, "Remove Focus Blur", before, after);
}

std::pair<double, double> PivoraState::cameraFocusBlurValues() const {
    const auto& focus = values().cameraConfig.focus;
    return {focus.focusDistance, focusBlurPercentFromFStop(focus.fStop)};
}

std::optional<FocusBlurUnit> PivoraState::addFocusBlurUnit(std::optional<double> time, double duration) {
    auto units = sortedFocusBlurUnits();
    const double total = totalDuration();
    const double s = spanAddStart(time.value_or(sceneTime()), total);
    auto placement = spanAddRoom(units, s, total, duration);
    if (!placement) return std::nullopt;
    const auto values0 = focusBlur(s).value_or(cameraFocusBlurValues());
    std::set<Uuid> cut;
    for (auto& u : units)
        if (u.start < s && s < u.start + u.duration) {
            const double newDuration = std::max(0.0, s - u.start);
            u.propertyTimings = rescaleFocusBlurTimings(u.propertyTimings, u.start, u.duration, u.start, newDuration);
            u.duration = newDuration;
            cut.insert(u.id);
        }
    removeShortCutUnits(units, cut);
    FocusBlurUnit unit;
    unit.start = s;
    unit.duration = placement->duration;
    unit.startFocusDistance = unit.endFocusDistance = values0.first;
    unit.startBlurAmount = unit.endBlurAmount = values0.second;
    unit.easingName = Easing::defaultName();
    unit.propertyTimings = {
        TimelinePropertyTiming::make(Uuid::random().uuidString(), "focus.distance", s, unit.duration),
        TimelinePropertyTiming::make(Uuid::random().uuidString(), "focus.blur", s, unit.duration)};
    units.push_back(unit);
    auto before = values().focusBlurUnits;
    auto after = storeFocusBlurUnits(std::move(units));
    setSelectedFocusBlurUnitIDs({unit.id});
    objectWillChange.send();
    mutableValues().selectedFocusBlurUnitEdgeSelections = {FocusBlurUnitEdgeSelection{unit.id, false, true}};
    registerFocusBlurStep(*this, "Add Focus Blur", before, after);
    return unit;
}

void PivoraState::changeFocusBlurUnitTime(const FocusBlurUnit& unit, std::optional<double> startDelta,
                                          std::optional<double> endDelta) {
    auto units = sortedFocusBlurUnits();
    auto i = spanUnitIndex(units, unit.id);
    if (!i) return;
    auto [lower, upper] = spanNeighbourLimits(units, *i, totalDuration());
    auto retimed = retimeSpan(unit.start, unit.duration, lower, upper, startDelta, endDelta);
    if (!retimed) return;
    FocusBlurUnit& target = units[*i];
    const bool isMove = startDelta && endDelta && std::abs(*startDelta - *endDelta) < spanMoveTolerance;
    if (isMove) {
        const double delta = retimed->start - unit.start;
        target.start += delta;
        target.propertyTimings = movedTimings(target.propertyTimings, delta);
    } else if (startDelta || endDelta) {
        target.propertyTimings = rescaleFocusBlurTimings(target.propertyTimings, unit.start, unit.duration,
                                                         retimed->start, retimed->duration);
        target.start = retimed->start;
        target.duration = retimed->duration;
    }
    auto before = values().focusBlurUnits;
    auto after = storeFocusBlurUnits(std::move(units));
    registerFocusBlurStep(*this, "Change Focus Blur Time", before, after);
}

void PivoraState::changeFocusBlurPropertyTime(const TimelinePropertyUnit& property, std::optional<double> startDelta,
                                              std::optional<double> endDelta) {
    auto units = sortedFocusBlurUnits();
    if (units.empty()) return;
    const std::string canonical = canonicalTimelinePropertyID(property.propertyID);
    std::optional<size_t> k;
    std::string matchedID;
    for (size_t u = 0; u < units.size() && !k; ++u)
        for (const auto& timing : units[u].normalizedPropertyTimings())
            if (timing->id == property.id || (std::abs(units[u].start - property.parentStart) <= 1e-4 &&
                                              canonicalTimelinePropertyID(timing->propertyID) == canonical)) {
                k = u;
                matchedID = timing->id;
                break;
            }
    if (!k) return;
    auto [lower, upper] = spanNeighbourLimits(units, *k, totalDuration());
    auto timings = units[*k].normalizedPropertyTimings();
    std::optional<size_t> i;
    for (size_t j = 0; j < timings.size() && !i; ++j)
        if (timings[j]->id == matchedID || canonicalTimelinePropertyID(timings[j]->propertyID) == canonical) i = j;
    if (!i) return;
    const double q = timings[*i]->start, r = q + timings[*i]->duration;
    double newStart, newEnd;
    if (startDelta && endDelta && std::abs(*startDelta - *endDelta) < spanMoveTolerance) {
        // A timing outside the space between the neighbours (data from elsewhere) cannot move.
        if (lower - q > upper - r) return;
        const double delta = std::max(lower - q, std::min(upper - r, *startDelta));
        newStart = q + delta;
        newEnd = r + delta;
    } else {
        if (r - 1e-4 < lower) return;
        newStart = std::max(lower, std::min(r - 1e-4, q + startDelta.value_or(0)));
        if (upper < newStart + 1e-4) return;
        newEnd = std::max(newStart + 1e-4, std::min(upper, r + endDelta.value_or(0)));
    }
    if (!(std::abs(newStart - q) > 1e-4) && !(std::abs(newEnd - r) > 1e-4)) return;
    TimelinePropertyTimings list;
    for (const auto& t : timings)
        if (t->id != matchedID && canonicalTimelinePropertyID(t->propertyID) != canonical) list.push_back(t);
    list.insert(list.begin() + std::min(*i, list.size()),
                TimelinePropertyTiming::make(matchedID, canonical, newStart, newEnd - newStart));
    FocusBlurUnit& unit = units[*k];
    unit.propertyTimings = list;
    auto copies = TimelinePropertyTiming::indexedCopies(list);
    if (!copies.empty()) {
        double first = copies.front()->start, last = copies.front()->start + copies.front()->duration;
        for (const auto& t : copies) {
            first = std::min(first, t->start);
            last = std::max(last, t->start + t->duration);
        }
        unit.start = first;
        unit.duration = last - first;
    }
    auto before = values().focusBlurUnits;
    auto after = storeFocusBlurUnits(std::move(units));
    registerFocusBlurStep(*this, "Change Focus Blur Time", before, after);
}

void PivoraState::applyLensValuesToSelectedFocusBlurEdges(std::optional<double> x, std::optional<double> y) {
    const auto edges = values().selectedFocusBlurUnitEdgeSelections;
    if (edges.empty() || (!x && !y)) return;
    auto units = sortedFocusBlurUnits();
    auto before = values().focusBlurUnits;
    auto setStart = [&](FocusBlurUnit& u) {
        if (x) u.startFocusDistance = *x;
        if (y) u.startBlurAmount = *y;
    };
    auto setEnd = [&](FocusBlurUnit& u) {
        if (x) u.endFocusDistance = *x;
        if (y) u.endBlurAmount = *y;
    };
    for (const auto& edge : edges) {
        auto m = spanUnitIndex(units, edge.unitID);
        if (!m) continue;
        if (edge.start) {
            setStart(units[*m]);
            if (*m > 0) setEnd(units[*m - 1]);
        }
        if (edge.end) {
            setEnd(units[*m]);
            if (*m + 1 < units.size()) setStart(units[*m + 1]);
        }
    }
    auto after = storeFocusBlurUnits(std::move(units));
    if (after != before) registerFocusBlurStep(*this, "Change Focus Blur", before, after);
}

}  // namespace pivora
