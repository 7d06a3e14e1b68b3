// Levitation units of a device: the store that takes its own base value and undo name and skips
// unchanged states, add (which moves behind units starting at the same time and links the new
// unit's values to its neighbours), change, tentative retime, group moves, removal, the value edit
// of the sidebar and the live preview of a drag.
#include "model/units/SpanRules.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "state/spans/SpanStateTypes.h"

#include <cmath>

namespace pivora {

namespace {
constexpr const char* levitationChanged = "rs.deviceLevitationAnimationUnitsChanged";

std::set<std::string> levitationPlayerKeys(const PivoraState& state, const std::string& deviceID) {
    const std::string prefix = "device-" + deviceID + "-levitation-";
    std::set<std::string> keys;
    for (const auto& [key, player] : state.values().players)
        if (key.rfind(prefix, 0) == 0) keys.insert(key);
    return keys;
}

void previewLevitationOnScene(PivoraState& state, const std::string& deviceID, double value) {
    state.stopManualPreviewPlayers(levitationPlayerKeys(state, deviceID));
    auto& access = SpanSceneAccess::shared();
    if (auto device = state.shownDevice(deviceID); device && access.setArtboardItemLevitation)
        access.setArtboardItemLevitation(*device, value);
}
}  // namespace

void PivoraState::setLevitationUnits(std::vector<DeviceLevitationUnit> units, const std::string& deviceID,
                                     std::optional<double> baseLevitation, const std::string& actionName) {
    DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    sortSpanUnits(units);
    after.levitationAnimationUnits = std::move(units);
    after.baseLevitation = baseLevitation ? baseLevitation : before.baseLevitation;
    if (!after.baseLevitation) after.baseLevitation = values().artboardLevitation;
    if (before.baseLevitation && *before.baseLevitation == *after.baseLevitation &&
        before.levitationAnimationUnits == after.levitationAnimationUnits)
        return;
    restoreLevitationState(after);
    registerUndo(
        actionName, [before](PivoraState& s) { s.restoreLevitationState(before); },
        [after](PivoraState& s) { s.restoreLevitationState(after); });
}

void PivoraState::restoreLevitationState(const DeviceState& snapshot) {
    DeviceState current = currentDeviceState(snapshot.id);
    current.baseLevitation = snapshot.baseLevitation;
    current.levitationAnimationUnits = snapshot.levitationAnimationUnits;
    storeDeviceState(current);
    notify(levitationChanged, levitationUnitsByDevice(), {{"deviceID", snapshot.id}});
    applyLevitation(sceneTime());
}

std::optional<DeviceLevitationUnit> PivoraState::addLevitationUnit(const std::string& deviceID,
                                                                   std::optional<double> time, double startLevitation,
                                                                   double endLevitation, double duration) {
    auto units = levitationUnits(deviceID);
    const double total = totalDuration();
    double s = spanAddStart(time.value_or(sceneTime()), total);
    // Never begin where a unit begins: move behind it, and behind whatever begins where it ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& u : units)
            if (std::abs(u.start - s) < 1e-4) {
                s = u.start + u.duration;
                moved = true;
                break;
            }
    }
    auto placement = spanAddRoom(units, s, total, duration);
    if (!placement) return std::nullopt;
    cutSpanUnitsAt(units, s);  // cut units stay, however short
    DeviceLevitationUnit unit;
    unit.deviceID = deviceID;
    unit.start = placement->start;
    unit.duration = placement->duration;
    unit.startLevitation = startLevitation;
    unit.endLevitation = endLevitation;
    unit.easingName = Easing::defaultName();
    units.push_back(unit);
    sortSpanUnits(units);
    const size_t i = *spanUnitIndex(units, unit.id);
    if (i > 0) units[i - 1].endLevitation = startLevitation;
    if (i + 1 < units.size()) units[i + 1].startLevitation = endLevitation;
    setLevitationUnits(std::move(units), deviceID, std::nullopt, "Add Levitation");
    return unit;
}

std::vector<DeviceLevitationUnit> PivoraState::levitationUnitsRetiming(const DeviceLevitationUnit& unit,
                                                                       std::optional<double> startDelta,
                                                                       std::optional<double> endDelta) const {
    auto units = levitationUnits(unit.deviceID);
    auto i = spanUnitIndex(units, unit.id);
    if (!i) return units;
    auto [lower, upper] = spanNeighbourLimits(units, *i, totalDuration());
    if (!startDelta && !endDelta) return units;
    if (auto retimed = retimeSpan(unit.start, unit.duration, lower, upper, startDelta, endDelta)) {
        units[*i].start = retimed->start;
        units[*i].duration = retimed->duration;
    }
    return units;
}

void PivoraState::changeLevitationUnit(const DeviceLevitationUnit& unit) {
    auto units = levitationUnits(unit.deviceID);
    auto i = spanUnitIndex(units, unit.id);
    if (!i) return;
    const auto stored = units[*i];
    auto retimed = levitationUnitsRetiming(stored, std::nullopt, unit.duration - stored.duration);
    DeviceLevitationUnit changed = unit;
    changed.start = retimed[*i].start;
    changed.duration = retimed[*i].duration;
    units[*i] = changed;
    setLevitationUnits(std::move(units), unit.deviceID, std::nullopt, "Change Levitation");
}

bool PivoraState::changeLevitationUnitsTime(const std::string& deviceID, const std::set<Uuid>& ids, double delta) {
    if (ids.size() < 2) return false;
    auto units = levitationUnits(deviceID);
    auto range = selectedLevitationSpan(units, ids, totalDuration());
    if (!range) return false;
    const double d = std::max(range->first, std::min(range->second, delta));
    for (auto& u : units)
        if (ids.count(u.id)) u.start += d;
    setLevitationUnits(std::move(units), deviceID, std::nullopt, "Change Levitations Time");
    return true;
}

void PivoraState::removeLevitationUnits(const std::set<Uuid>& ids, const std::string& deviceID) {
    const double shown = levitation(deviceID, sceneTime());
    auto units = levitationUnits(deviceID);
    std::erase_if(units, [&](const DeviceLevitationUnit& u) { return ids.count(u.id) > 0; });
    setLevitationUnits(std::move(units), deviceID, shown, "Remove Levitation");
}

// ---- value edits and drag preview -------------------------------------------------------------

std::optional<double> PivoraState::selectedLevitationEdgeValue(const std::string& deviceID) const {
    auto edges = values().selectedDeviceLevitationUnitEdgeSelections.find(deviceID);
    if (edges == values().selectedDeviceLevitationUnitEdgeSelections.end()) return std::nullopt;
    const auto units = levitationUnits(deviceID);
    std::vector<double> collected;
    for (const auto& edge : edges->second) {
        auto i = spanUnitIndex(units, edge.unitID);
        if (!i) continue;
        if (edge.start) collected.push_back(units[*i].startLevitation);
        if (edge.end) collected.push_back(units[*i].endLevitation);
    }
    if (collected.empty()) return std::nullopt;
    for (double v : collected)
        if (!(std::abs(v - collected.front()) < 1e-4)) return std::nullopt;
    return collected.front();
}

void PivoraState::setLevitation(double value, const std::string& deviceID, double time) {
    if (!std::isfinite(value)) return;
    auto units = levitationUnits(deviceID);
    if (units.empty()) {
        setLevitationUnits({}, deviceID, value, "Change Levitation");
        return;
    }
    std::vector<SpanEdgeChoice> edges;
    if (auto it = values().selectedDeviceLevitationUnitEdgeSelections.find(deviceID);
        it != values().selectedDeviceLevitationUnitEdgeSelections.end())
        for (const auto& e : it->second) edges.push_back({e.unitID, e.start, e.end});
    if (edges.empty()) {
        auto& access = SpanSceneAccess::shared();
        if (!(access.keyframeWritingModeIsAutomatic && access.keyframeWritingModeIsAutomatic())) {
            previewLevitationOnScene(*this, deviceID, value);
            return;
        }
        edges = nearestSpanEdges(units, time);
    }
    std::set<size_t> starts, ends;
    for (const auto& e : edges)
        if (auto i = spanUnitIndex(units, e.unitID)) {
            if (e.start) starts.insert(*i);
            if (e.end) ends.insert(*i);
        }
    if (starts.empty() && ends.empty()) return;
    double current;
    if (starts.size() + ends.size() == 1)
        current = starts.empty() ? units[*ends.begin()].endLevitation : units[*starts.begin()].startLevitation;
    else
        current = levitation(deviceID, time);
    const double delta = value - current;
    for (size_t i : starts)
        if (i > 0) ends.insert(i - 1);
    for (size_t j : ends)
        if (j + 1 < units.size()) starts.insert(j + 1);
    for (size_t i : starts) units[i].startLevitation += delta;
    for (size_t j : ends) units[j].endLevitation += delta;
    const double base = units.front().startLevitation;
    setLevitationUnits(std::move(units), deviceID, base, "Change Levitation");
}

void PivoraState::previewLevitationUnitDrag(const DeviceLevitationUnit& unit, const std::set<Uuid>& selectedIDs,
                                            std::optional<double> startDelta, std::optional<double> endDelta) {
    auto tentative = levitationUnitsRetiming(unit, startDelta, endDelta);
    if (startDelta && endDelta && std::abs(*startDelta - *endDelta) < spanMoveTolerance && selectedIDs.size() > 1 &&
        selectedIDs.count(unit.id)) {
        auto units = levitationUnits(unit.deviceID);
        if (auto range = selectedLevitationSpan(units, selectedIDs, totalDuration())) {
            const double d = std::max(range->first, std::min(range->second, *startDelta));
            for (auto& u : units)
                if (selectedIDs.count(u.id)) u.start += d;
            tentative = std::move(units);
        }
    }
    const double t = sceneTime();
    auto value = governingSpanValue(
        tentative, t, [](const DeviceLevitationUnit& u, double at) { return u.levitation(at); },
        [](const DeviceLevitationUnit& u) { return u.startLevitation; },
        [](const DeviceLevitationUnit& u) { return u.endLevitation; });
    previewLevitationOnScene(*this, unit.deviceID, value ? *value : levitation(unit.deviceID, t));
}

}  // namespace pivora
