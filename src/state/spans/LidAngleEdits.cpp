// Lid angle edits at the playhead: the sidebar's lid angle field and the canvas's lid drag. A wanted
// angle at a time becomes the device's whole lid rotation state after the change (units and base),
// committed as one "Change Rotation" step; in manual writing mode a device with lid units and no
// selected lid edge only previews the angle on the canvas.
#include "model/units/SpanRules.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "state/spans/LidRotationEdit.h"
#include "timeline/TimelineTiming.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/DeviceTransformAnimationUnit.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

constexpr const char* lidChanged = "rs.deviceLidRotationAnimationUnitsChanged";

// The range an edit must stay in: only a shown device whose lid resolves and whose limits are both
// given and finite. Limits stored in the wrong order still describe a range, so they are swapped
// (unlike the store's clamp, which then applies none).
std::pair<std::optional<double>, std::optional<double>> lidEditLimits(const std::shared_ptr<StateDevice>& device) {
    if (!device || !device->hasHingeNode() || !device->resolvedDisplays()) return {};
    const auto& lid = device->metadata().lidConfig;
    if (!lid || !lid->minRotation || !lid->maxRotation) return {};
    const double a = *lid->minRotation, b = *lid->maxRotation;
    if (!std::isfinite(a) || !std::isfinite(b)) return {};
    return {std::min(a, b), std::max(a, b)};
}

// Turns a device's hinge and its further lid joints to an angle; nothing when the angle is not
// finite, there is no hinge or the joints do not resolve.
void turnLid(StateDevice& device, double angle) {
    if (!std::isfinite(angle) || !device.hasHingeNode()) return;
    auto joints = device.resolvedDisplays();
    if (!joints) return;
    device.setHingeEulerX(angle);
    for (size_t i = 0; i < joints->size(); ++i) {
        const auto& joint = (*joints)[i];
        device.setDisplayAngle(i, joint.axis, joint.factor * angle + joint.offset);
    }
}

bool writingModeIsAutomatic() {
    auto& access = SpanSceneAccess::shared();
    return access.keyframeWritingModeIsAutomatic && access.keyframeWritingModeIsAutomatic();
}

}  // namespace

std::optional<DeviceArticulationEdit> PivoraState::articulationEdit(const std::string& deviceID, double time,
                                                                    double rotation) const {
    const auto device = shownDevice(deviceID);
    const auto [minimum, maximum] = lidEditLimits(device);

    double base = rotation;
    if (auto stored = baseLidRotation(deviceID)) {
        base = *stored;
    } else if (device) {
        auto& access = SpanSceneAccess::shared();
        if (access.hingeEulerX)
            if (auto hinge = access.hingeEulerX(*device)) base = *hinge;
    }

    auto units = lidRotationUnits(deviceID);
    const bool automatic = writingModeIsAutomatic();
    if (automatic && units.empty()) {
        const auto spans = timelineAnimations(transformAnimationUnits(deviceID));
        std::optional<std::pair<double, double>> nearest;
        double best = 0;
        for (const auto& span : spans) {
            const double distance = std::min(std::abs(span.start - time), std::abs(span.end - time));
            if (!nearest || distance < best) nearest = std::pair(span.start, span.end), best = distance;
        }
        if (nearest && nearest->second - nearest->first > spanMinimumAddedLength) {
            DeviceLidRotationUnit unit;
            unit.deviceID = deviceID;
            unit.start = nearest->first;
            unit.duration = nearest->second - nearest->first;
            unit.startRotation = base;
            unit.endRotation = base;
            unit.easingName = Easing::all().empty() ? std::string("Default") : Easing::all().front()->name;
            units.push_back(unit);
        }
    }

    std::optional<std::vector<DeviceLidRotationUnitEdgeSelection>> selection;
    if (!automatic) {
        const auto& selected = values().selectedDeviceLidRotationUnitEdgeSelections;
        auto it = selected.find(deviceID);
        selection = it != selected.end() ? it->second : std::vector<DeviceLidRotationUnitEdgeSelection>{};
    }
    return lidRotationEdit(std::move(units), selection, base, rotation, time, minimum, maximum);
}

void PivoraState::commitArticulationEdit(const std::vector<DeviceLidRotationUnit>& units, double base,
                                         const std::string& deviceID, std::optional<double> previousBase,
                                         double rotation) {
    const auto device = shownDevice(deviceID);
    DeviceState before = currentDeviceState(deviceID).deepCopy();
    // A drag on a device that never had a base keeps the angle it started from, so undo puts the
    // lid back where the drag began instead of leaving it wherever the last frame put it.
    if (!before.baseLidRotation) before.baseLidRotation = previousBase;
    DeviceState after = before.deepCopy();
    after.baseLidRotation = base;
    after.lidRotationAnimationUnits = units;
    storeDeviceState(after);
    if (device) turnLid(*device, rotation);
    willChange();
    notify(lidChanged, lidRotationUnitsByDevice(), {{"deviceID", deviceID}});
    registerUndo(
        "Change Rotation", [before](PivoraState& s) { s.restoreLidRotationState(before); },
        [after](PivoraState& s) { s.restoreLidRotationState(after); });
}

void PivoraState::setLidRotation(double rotation, const std::string& deviceID, double time) {
    const auto device = shownDevice(deviceID);
    const auto& selected = values().selectedDeviceLidRotationUnitEdgeSelections;
    auto it = selected.find(deviceID);
    const bool hasSelectedEdge = it != selected.end() && !it->second.empty();
    if (!writingModeIsAutomatic() && !lidRotationUnits(deviceID).empty() && !hasSelectedEdge) {
        const std::string hingeKey = "device-" + deviceID + "-lidRotation";
        const std::string jointPrefix = hingeKey + "-joint-";
        std::set<std::string> keys;
        for (const auto& [key, player] : values().players)
            if (key == hingeKey || key.starts_with(jointPrefix)) keys.insert(key);
        stopManualPreviewPlayers(keys);
        if (device) turnLid(*device, rotation);
        return;
    }
    // Without a stored base the lid's current angle is what undo must put back.
    std::optional<double> previousBase = baseLidRotation(deviceID);
    if (!previousBase && device) {
        auto& access = SpanSceneAccess::shared();
        if (access.hingeEulerX) previousBase = access.hingeEulerX(*device);
    }
    if (auto edit = articulationEdit(deviceID, time, rotation))
        commitArticulationEdit(edit->units, edit->base, deviceID, previousBase, rotation);
}

}  // namespace pivora
