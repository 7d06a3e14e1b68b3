// Lid rotation units of a device: store with the device's lid limits, add, change, retime, group
// moves, removal, the undo restore.
#include "model/units/SpanRules.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "state/spans/SpanStateTypes.h"

#include <cmath>

namespace pivora {

namespace {

constexpr const char* lidChanged = "rs.deviceLidRotationAnimationUnitsChanged";

// The store's clamp range: only a shown device whose lid resolves and whose limits are both given,
// finite and in order.
std::optional<std::pair<double, double>> lidStoreLimits(const PivoraState& state, const std::string& deviceID) {
    auto device = state.shownDevice(deviceID);
    if (!device || !device->hasHingeNode() || !device->resolvedDisplays()) return std::nullopt;
    const auto& lid = device->metadata().lidConfig;
    if (!lid || !lid->minRotation || !lid->maxRotation) return std::nullopt;
    const double lo = *lid->minRotation, hi = *lid->maxRotation;
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return std::nullopt;
    return std::pair{lo, hi};
}

double clampAngle(double angle, double lo, double hi) { return std::isfinite(angle) ? std::clamp(angle, lo, hi) : lo; }

std::string firstEasingName() { return Easing::defaultName(); }

}  // namespace

std::pair<DeviceState, DeviceState> PivoraState::setLidRotationUnits(std::vector<DeviceLidRotationUnit> units,
                                                                     const std::string& deviceID) {
    DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    if (auto limits = lidStoreLimits(*this, deviceID))
        for (auto& u : units) {
            u.startRotation = clampAngle(u.startRotation, limits->first, limits->second);
            u.endRotation = clampAngle(u.endRotation, limits->first, limits->second);
        }
    sortSpanUnits(units);
    after.lidRotationAnimationUnits = std::move(units);
    storeDeviceState(after);
    notify(lidChanged, lidRotationUnitsByDevice(), {{"deviceID", deviceID}});
    return {before, after};
}

void PivoraState::restoreLidRotationState(const DeviceState& snapshot) {
    DeviceState current = currentDeviceState(snapshot.id);
    current.baseLidRotation = snapshot.baseLidRotation;
    current.lidRotationAnimationUnits = sortedSpanUnits(snapshot.lidRotationAnimationUnits);
    storeDeviceState(current);
    notify(lidChanged, lidRotationUnitsByDevice(), {{"deviceID", snapshot.id}});
    applyLidRotation(sceneTime());
}

namespace {
void registerLidStep(PivoraState& state, const std::string& name, const DeviceState& before, const DeviceState& after) {
    state.registerUndo(
        name, [before](PivoraState& s) { s.restoreLidRotationState(before); },
        [after](PivoraState& s) { s.restoreLidRotationState(after); });
}
}  // namespace

std::optional<DeviceLidRotationUnit> PivoraState::addLidRotationUnit(const std::string& deviceID,
                                                                     std::optional<double> time, double startRotation,
                                                                     double endRotation, double duration) {
    auto units = lidRotationUnits(deviceID);
    const double total = totalDuration();
    const double s = spanAddStart(time.value_or(sceneTime()), total);
    auto placement = spanAddRoom(units, s, total, duration);
    if (!placement) return std::nullopt;
    removeShortCutUnits(units, cutSpanUnitsAt(units, s));
    DeviceLidRotationUnit unit;
    unit.deviceID = deviceID;
    unit.start = placement->start;
    unit.duration = placement->duration;
    unit.startRotation = startRotation;
    unit.endRotation = endRotation;
    unit.easingName = firstEasingName();
    units.push_back(unit);
    auto [before, after] = setLidRotationUnits(std::move(units), deviceID);
    registerLidStep(*this, "Add Rotation", before, after);
    for (const auto& stored : after.lidRotationAnimationUnits)
        if (stored.id == unit.id) return stored;
    return std::nullopt;
}

void PivoraState::changeLidRotationUnit(const DeviceLidRotationUnit& unit) {
    auto units = lidRotationUnits(unit.deviceID);
    auto i = spanUnitIndex(units, unit.id);
    if (!i) return;
    units[*i] = unit;
    sortSpanUnits(units);
    if (currentDeviceState(unit.deviceID).lidRotationAnimationUnits == units) return;
    auto [before, after] = setLidRotationUnits(std::move(units), unit.deviceID);
    registerLidStep(*this, "Change Rotation", before, after);
    applyLidRotation(sceneTime());
}

void PivoraState::changeLidRotationUnitTime(const DeviceLidRotationUnit& unit, std::optional<double> startDelta,
                                            std::optional<double> endDelta) {
    auto units = lidRotationUnits(unit.deviceID);
    auto i = spanUnitIndex(units, unit.id);
    if (!i) return;
    auto [lower, upper] = spanNeighbourLimits(units, *i, totalDuration());
    auto retimed = retimeSpan(unit.start, unit.duration, lower, upper, startDelta, endDelta);
    if (!retimed) return;
    if (startDelta || endDelta) {
        units[*i].start = retimed->start;
        units[*i].duration = retimed->duration;
    }
    auto [before, after] = setLidRotationUnits(std::move(units), unit.deviceID);
    registerLidStep(*this, "Change Rotation Time", before, after);
}

bool PivoraState::changeLidRotationUnitsTime(const std::string& deviceID, const std::set<Uuid>& ids, double delta) {
    if (ids.size() < 2) return false;
    const auto units = lidRotationUnits(deviceID);
    auto range = selectedLidRotationSpan(units, ids, totalDuration());
    if (!range) return false;
    const double d = std::max(range->first, std::min(range->second, delta));
    auto moved = units;
    for (auto& u : moved)
        if (ids.count(u.id)) u.start += d;
    sortSpanUnits(moved);
    if (moved == units) return true;
    auto [before, after] = setLidRotationUnits(std::move(moved), deviceID);
    registerLidStep(*this, "Change Rotations Time", before, after);
    return true;
}

void PivoraState::removeLidRotationUnits(const std::set<Uuid>& ids, const std::string& deviceID) {
    if (ids.empty()) return;
    auto units = lidRotationUnits(deviceID);
    std::erase_if(units, [&](const DeviceLidRotationUnit& u) { return ids.count(u.id) > 0; });
    auto [before, after] = setLidRotationUnits(std::move(units), deviceID);
    registerLidStep(*this, "Remove Rotation", before, after);
}

}  // namespace pivora
