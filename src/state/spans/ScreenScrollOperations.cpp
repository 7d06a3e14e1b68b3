// Screen scroll units of a device's screens: the commit and undo restore that every scroll edit
// ends in, add, retime, group moves across screens, removal, replacement, the value edits of the
// sidebar and the inspector edit that chooses between them.
#include "model/units/SpanRules.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "timeline/TimelineTiming.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/DeviceTransformAnimationUnit.h"

#include <cmath>

namespace pivora {

namespace {
constexpr const char* scrollChanged = "rs.deviceScreenScrollAnimationUnitsChanged";

std::vector<DeviceScreenScrollUnit> trackOf(const DeviceState& state, const std::optional<std::string>& screenID) {
    if (!screenID) return state.screenScrollAnimationUnits;
    auto it = state.additionalScreens.find(*screenID);
    return it == state.additionalScreens.end() ? std::vector<DeviceScreenScrollUnit>{} : it->second.scrollUnits;
}

// The base scroll of one screen; a primary screen may have none.
std::optional<double> baseOf(const DeviceState& state, const std::optional<std::string>& screenID) {
    if (!screenID) return state.baseScreenScroll;
    auto it = state.additionalScreens.find(*screenID);
    return it == state.additionalScreens.end() ? 0.0 : it->second.baseScroll;
}

// Store, undo step, apply at the playhead, announce.
void commitScroll(PivoraState& state, const DeviceState& before, const DeviceState& after,
                  const std::optional<std::string>& actionName) {
    state.storeDeviceState(after);
    if (actionName)
        state.registerUndo(
            *actionName, [before](PivoraState& s) { s.restoreScreenScrollState(before); },
            [after](PivoraState& s) { s.restoreScreenScrollState(after); });
    state.applyScreenScroll(state.sceneTime());
    state.notify(scrollChanged, state.screenScrollUnitsByDevice());
}

std::optional<std::pair<double, double>> nearestMovementSpan(const PivoraState& state, const std::string& deviceID,
                                                             double t) {
    std::optional<std::pair<double, double>> chosen;
    double best = 0;
    for (const auto& span : timelineAnimations(state.transformAnimationUnits(deviceID))) {
        const double distance = std::min(std::abs(span.start - t), std::abs(span.end - t));
        if (!chosen || distance < best) chosen = std::pair(span.start, span.end), best = distance;
    }
    return chosen;
}
}  // namespace

void PivoraState::restoreScreenScrollState(const DeviceState& snapshot) {
    DeviceState current = currentDeviceState(snapshot.id);
    current.baseScreenScroll = snapshot.baseScreenScroll;
    current.screenScrollAnimationUnits = sortedSpanUnits(snapshot.screenScrollAnimationUnits);
    std::set<std::string> screenIDs;
    for (const auto& [id, screen] : current.additionalScreens) screenIDs.insert(id);
    for (const auto& [id, screen] : snapshot.additionalScreens) screenIDs.insert(id);
    for (const auto& id : screenIDs) {
        auto& entry = current.additionalScreens[id];
        auto saved = snapshot.additionalScreens.find(id);
        entry.scrollUnits = saved == snapshot.additionalScreens.end() ? std::vector<DeviceScreenScrollUnit>{}
                                                                      : saved->second.scrollUnits;
        entry.baseScroll = saved == snapshot.additionalScreens.end() ? 0.0 : saved->second.baseScroll;
    }
    storeDeviceState(current);
    applyScreenScroll(sceneTime());
    notify(scrollChanged, screenScrollUnitsByDevice());
    applyScreenScroll(sceneTime());
}

bool PivoraState::addScreenScrollUnit(const std::string& deviceID, const std::optional<std::string>& screenID,
                                      std::optional<double> time, double startScroll, double endScroll,
                                      double duration) {
    auto units = screenScrollUnits(deviceID, screenID);
    const double total = totalDuration();
    const double s = spanAddStart(time.value_or(sceneTime()), total);
    auto placement = spanAddRoom(units, s, total, duration);
    if (!placement) return false;
    removeShortCutUnits(units, cutSpanUnitsAt(units, s));
    DeviceScreenScrollUnit unit;
    unit.deviceID = deviceID;
    unit.screenID = screenID;
    unit.start = placement->start;
    unit.duration = placement->duration;
    unit.startScroll = startScroll;
    unit.endScroll = endScroll;
    unit.easingName = Easing::defaultName();
    units.push_back(unit);
    sortSpanUnits(units);
    DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    after.setScreenScrollUnits(std::move(units), screenID);
    commitScroll(*this, before, after, "Add Screen Scroll");
    return true;
}

void PivoraState::changeScreenScrollUnitTime(const DeviceScreenScrollUnit& unit, std::optional<double> startDelta,
                                             std::optional<double> endDelta) {
    DeviceState before = currentDeviceState(unit.deviceID);
    auto units = sortedSpanUnits(trackOf(before, unit.screenID));
    auto i = spanUnitIndex(units, unit.id);
    if (!i) return;
    auto [lower, upper] = spanNeighbourLimits(units, *i, totalDuration());
    auto retimed = retimeSpan(unit.start, unit.duration, lower, upper, startDelta, endDelta);
    if (!retimed) return;
    if (startDelta || endDelta) {
        units[*i].start = retimed->start;
        units[*i].duration = retimed->duration;
    }
    sortSpanUnits(units);
    DeviceState after = before;
    after.setScreenScrollUnits(std::move(units), unit.screenID);
    commitScroll(*this, before, after, "Change Screen Scroll Time");
}

std::optional<std::pair<double, double>> PivoraState::selectedScreenScrollSpan(const std::string& deviceID,
                                                                               const std::set<Uuid>& ids) const {
    auto it = values().deviceStates.find(deviceID);
    if (it == values().deviceStates.end()) return std::nullopt;
    std::vector<std::vector<DeviceScreenScrollUnit>> tracks;
    for (const auto& screenID : it->second.allScreenIDs()) tracks.push_back(trackOf(it->second, screenID));
    return pivora::selectedScreenScrollSpan(tracks, ids, totalDuration());
}

bool PivoraState::changeScreenScrollUnitsTime(const std::string& deviceID, const std::set<Uuid>& ids, double delta) {
    if (ids.size() < 2) return false;
    auto range = selectedScreenScrollSpan(deviceID, ids);
    if (!range) return false;
    const double d = std::max(range->first, std::min(range->second, delta));
    DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    std::vector<DeviceScreenScrollUnit> oldAll, newAll;
    for (const auto& screenID : after.allScreenIDs()) {
        auto oldTrack = trackOf(before, screenID);
        auto track = oldTrack;
        for (auto& u : track)
            if (ids.count(u.id)) u.start += d;
        sortSpanUnits(track);
        oldAll.insert(oldAll.end(), oldTrack.begin(), oldTrack.end());
        newAll.insert(newAll.end(), track.begin(), track.end());
        after.setScreenScrollUnits(std::move(track), screenID);
    }
    if (oldAll == newAll) return true;
    commitScroll(*this, before, after, "Change Screen Scrolls Time");
    return true;
}

void PivoraState::removeScreenScrollUnits(const std::set<Uuid>& ids, const std::string& deviceID) {
    if (ids.empty()) return;
    DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    for (const auto& screenID : after.allScreenIDs()) {
        auto track = trackOf(after, screenID);
        std::erase_if(track, [&](const DeviceScreenScrollUnit& u) { return ids.count(u.id) > 0; });
        after.setScreenScrollUnits(std::move(track), screenID);
    }
    commitScroll(*this, before, after, "Remove Screen Scroll");
}

void PivoraState::changeScreenScrollUnit(const DeviceScreenScrollUnit& unit) {
    DeviceState before = currentDeviceState(unit.deviceID);
    auto units = sortedSpanUnits(trackOf(before, unit.screenID));
    auto i = spanUnitIndex(units, unit.id);
    if (!i) return;
    units[*i] = unit;
    sortSpanUnits(units);
    if (units == trackOf(before, unit.screenID)) return;
    DeviceState after = before;
    after.setScreenScrollUnits(std::move(units), unit.screenID);
    commitScroll(*this, before, after, "Change Screen Scroll");
    applyScreenScroll(sceneTime());
}

std::pair<DeviceState, DeviceState> PivoraState::setScreenScrollUnits(std::vector<DeviceScreenScrollUnit> units,
                                                                      const std::string& deviceID) {
    DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    after.screenScrollAnimationUnits = sortedSpanUnits(std::move(units));
    commitScroll(*this, before, after, std::nullopt);
    applyScreenScroll(sceneTime());
    return {before, after};
}

// ---- value edits -------------------------------------------------------------------------------

std::optional<double> PivoraState::selectedScreenScrollEdgeValue(const std::string& deviceID,
                                                                 const std::optional<std::string>& screenID) const {
    auto edges = values().selectedDeviceScreenScrollUnitEdgeSelections.find(deviceID);
    if (edges == values().selectedDeviceScreenScrollUnitEdgeSelections.end()) return std::nullopt;
    const auto units = screenScrollUnits(deviceID, screenID);
    std::vector<double> collected;
    for (const auto& edge : edges->second) {
        auto i = spanUnitIndex(units, edge.unitID);
        if (!i) continue;
        if (edge.start) collected.push_back(units[*i].startScroll);
        if (edge.end) collected.push_back(units[*i].endScroll);
    }
    if (collected.empty()) return std::nullopt;
    for (double v : collected)
        if (!(std::abs(v - collected.front()) < 1e-4)) return std::nullopt;
    return collected.front();
}

void PivoraState::setSelectedScreenScrollEdges(double x, const std::string& deviceID,
                                               const std::optional<std::string>& screenID) {
    auto units = screenScrollUnits(deviceID, screenID);
    std::vector<DeviceScreenScrollUnitEdgeSelection> edges;
    if (auto it = values().selectedDeviceScreenScrollUnitEdgeSelections.find(deviceID);
        it != values().selectedDeviceScreenScrollUnitEdgeSelections.end())
        for (const auto& e : it->second)
            if (spanUnitIndex(units, e.unitID)) edges.push_back(e);
    if (edges.empty()) {
        setBaseScreenScroll(x, deviceID, screenID);
        return;
    }
    DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    const double t = sceneTime();
    for (const auto& edge : edges) {
        auto found = spanUnitIndex(units, edge.unitID);
        if (!found) continue;
        const size_t i = *found;
        const double c = units[i].scroll(t);
        double shiftedEnd = x;
        if (edge.start) {
            double s = x;
            if (edge.end) {
                s = units[i].startScroll + (x - c);
                shiftedEnd = units[i].endScroll + (x - c);
            }
            units[i].startScroll = s;
            if (i > 0)
                units[i - 1].endScroll = s;
            else
                after.setBaseScroll(s, screenID);
        }
        if (edge.end) {
            const double e = edge.start ? shiftedEnd : x;
            units[i].endScroll = e;
            if (i + 1 < units.size()) units[i + 1].startScroll = e;
        }
    }
    sortSpanUnits(units);
    if (baseOf(after, screenID) == baseOf(before, screenID) && units == trackOf(before, screenID)) return;
    after.setScreenScrollUnits(std::move(units), screenID);
    commitScroll(*this, before, after, "Change Screen Scroll");
    applyScreenScroll(sceneTime());
}

void PivoraState::setBaseScreenScroll(double x, const std::string& deviceID,
                                      const std::optional<std::string>& screenID) {
    DeviceState before = currentDeviceState(deviceID);
    auto base = baseOf(before, screenID);
    if (base && *base == x) return;
    DeviceState after = before;
    after.setBaseScroll(x, screenID);
    commitScroll(*this, before, after, "Change Screen Scroll");
    applyScreenScroll(sceneTime());
}

bool PivoraState::addScreenScrollUnitForEdit(double x, const std::string& deviceID,
                                             const std::optional<std::string>& screenID, double t) {
    auto span = nearestMovementSpan(*this, deviceID, t);
    if (!span) return false;
    const double length = span->second - span->first;
    if (!(length > 1e-4)) return false;
    DeviceState before = currentDeviceState(deviceID);
    const double b = baseOf(before, screenID).value_or(x);
    const bool secondHalf = span->first + length / 2 < t;
    DeviceScreenScrollUnit unit;
    unit.deviceID = deviceID;
    unit.screenID = screenID;
    unit.start = span->first;
    unit.duration = length;
    unit.startScroll = secondHalf ? b : x;
    unit.endScroll = secondHalf ? x : b;
    unit.easingName = Easing::defaultName();
    auto units = screenScrollUnits(deviceID, screenID);
    units.push_back(unit);
    sortSpanUnits(units);
    DeviceState after = before;
    after.setScreenScrollUnits(std::move(units), screenID);
    storeDeviceState(after);
    objectWillChange.send();
    mutableValues().selectedDeviceScreenScrollUnitEdgeSelections[deviceID] = {
        DeviceScreenScrollUnitEdgeSelection{unit.id, !secondHalf, secondHalf}};
    registerUndo(
        "Change Screen Scroll", [before](PivoraState& s) { s.restoreScreenScrollState(before); },
        [after](PivoraState& s) { s.restoreScreenScrollState(after); });
    applyScreenScroll(sceneTime());
    notify(scrollChanged, screenScrollUnitsByDevice());
    return true;
}

void PivoraState::setScreenScroll(double v, const std::string& deviceID, const std::optional<std::string>& screenID,
                                  double t) {
    const auto units = screenScrollUnits(deviceID, screenID);
    if (auto it = values().selectedDeviceScreenScrollUnitEdgeSelections.find(deviceID);
        it != values().selectedDeviceScreenScrollUnitEdgeSelections.end())
        for (const auto& e : it->second)
            if (spanUnitIndex(units, e.unitID)) {
                setSelectedScreenScrollEdges(v, deviceID, screenID);
                return;
            }
    auto& access = SpanSceneAccess::shared();
    const bool automatic = access.keyframeWritingModeIsAutomatic && access.keyframeWritingModeIsAutomatic();
    if (automatic && !units.empty()) {
        std::vector<DeviceScreenScrollUnitEdgeSelection> chosen;
        for (const auto& e : nearestSpanEdges(units, t)) chosen.push_back({e.unitID, e.start, e.end});
        objectWillChange.send();
        mutableValues().selectedDeviceScreenScrollUnitEdgeSelections[deviceID] = chosen;
        setSelectedScreenScrollEdges(v, deviceID, screenID);
        return;
    }
    if (units.empty()) {
        if (automatic && addScreenScrollUnitForEdit(v, deviceID, screenID, t)) return;
        setBaseScreenScroll(v, deviceID, screenID);
        return;
    }
    // Manual mode over units: the timeline owns the value; the scene only previews it.
    auto device = shownDevice(deviceID);
    if (!screenID) {
        stopManualPreviewPlayers({"device-" + deviceID + "-screenScroll"});
        if (device && access.applyPrimaryScreenScroll) access.applyPrimaryScreenScroll(*device, v);
        return;
    }
    if (!device) return;
    for (const auto& screen : device->additionalScreens())
        if (screen->screenID() == *screenID) {
            mutableValues().manualPreviewScreens.push_back(screen);
            screen->setScroll(v);
            screen->updateMaterialTransform();
            return;
        }
}

}  // namespace pivora
