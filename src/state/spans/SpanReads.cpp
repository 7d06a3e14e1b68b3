// Reading span units: canonical order per device, values at a time by the governing rule, and
// writing those values into the scene while the animation players do not own it.
#include "model/units/SpanRules.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"
#include "state/spans/SpanStateTypes.h"

#include <cmath>

namespace pivora {

SpanSceneAccess& SpanSceneAccess::shared() {
    static SpanSceneAccess access = [] {
        SpanSceneAccess initial;
        // Read at every edit, so a change in the preferences applies at once.
        initial.keyframeWritingModeIsAutomatic = [] {
            return UserDefaults::standard().stringForKey("keyframeWritingMode") == std::optional<std::string>("automatic");
        };
        return initial;
    }();
    return access;
}

// ---- units by device ---------------------------------------------------------------------------

std::vector<DeviceLidRotationUnit> PivoraState::lidRotationUnits(const std::string& deviceID) const {
    auto it = values().deviceStates.find(deviceID);
    if (it == values().deviceStates.end()) return {};
    return sortedSpanUnits(it->second.lidRotationAnimationUnits);
}

std::vector<DeviceLevitationUnit> PivoraState::levitationUnits(const std::string& deviceID) const {
    auto it = values().deviceStates.find(deviceID);
    if (it == values().deviceStates.end()) return {};
    return sortedSpanUnits(it->second.levitationAnimationUnits);
}

std::vector<DeviceScreenScrollUnit> PivoraState::screenScrollUnits(const std::string& deviceID,
                                                                   const std::optional<std::string>& screenID) const {
    auto it = values().deviceStates.find(deviceID);
    if (it == values().deviceStates.end()) return {};
    if (!screenID) return sortedSpanUnits(it->second.screenScrollAnimationUnits);
    auto screen = it->second.additionalScreens.find(*screenID);
    if (screen == it->second.additionalScreens.end()) return {};
    return sortedSpanUnits(screen->second.scrollUnits);
}

std::vector<double> PivoraState::screenScrollUnitEdgeTimes(const std::set<std::string>& deviceIDs) const {
    std::vector<double> times;
    for (const auto& id : deviceIDs) {
        auto it = values().deviceStates.find(id);
        if (it == values().deviceStates.end()) continue;
        const DeviceState& state = it->second;
        for (const auto& screenID : state.allScreenIDs()) {
            const auto* units = &state.screenScrollAnimationUnits;
            if (screenID) {
                auto screen = state.additionalScreens.find(*screenID);
                if (screen == state.additionalScreens.end()) continue;
                units = &screen->second.scrollUnits;
            }
            for (const auto& u : *units) {
                times.push_back(u.start);
                times.push_back(u.start + u.duration);
            }
        }
    }
    return times;
}

std::vector<double> PivoraState::lidRotationUnitEdgeTimes(const std::set<std::string>& deviceIDs) const {
    std::vector<double> times;
    for (const auto& id : deviceIDs)
        for (const auto& u : lidRotationUnits(id)) {
            times.push_back(u.start);
            times.push_back(u.start + u.duration);
        }
    return times;
}

std::vector<double> PivoraState::levitationUnitEdgeTimes(const std::set<std::string>& deviceIDs) const {
    std::vector<double> times;
    for (const auto& id : deviceIDs)
        for (const auto& u : levitationUnits(id)) {
            times.push_back(u.start);
            times.push_back(u.start + u.duration);
        }
    return times;
}

// ---- values at a time --------------------------------------------------------------------------

std::optional<DeviceLidRotationUnit> PivoraState::lidRotationUnit(const std::string& deviceID, double time) const {
    auto units = lidRotationUnits(deviceID);
    auto governing = governingSpanUnit(units, time);
    if (!governing) return std::nullopt;
    return units[governing->first];
}

std::optional<double> PivoraState::lidRotation(const std::string& deviceID, double time) const {
    auto unit = lidRotationUnit(deviceID, time);
    if (!unit) return baseLidRotation(deviceID);
    if (unit->start <= time && time < unit->start + unit->duration) return unit->rotation(time);
    return time < unit->start ? unit->startRotation : unit->endRotation;
}

bool PivoraState::lidOpeningEffectEnabled(const std::string& deviceID, double time) const {
    if (auto unit = lidRotationUnit(deviceID, time); unit && unit->openingEffectEnabled)
        return *unit->openingEffectEnabled;
    auto it = values().deviceStates.find(deviceID);
    return it != values().deviceStates.end() && it->second.openingEffectEnabled == true;
}

std::optional<double> PivoraState::screenScroll(const std::string& deviceID,
                                                const std::optional<std::string>& screenID, double time) const {
    auto value = governingSpanValue(
        screenScrollUnits(deviceID, screenID), time,
        [](const DeviceScreenScrollUnit& u, double t) { return u.scroll(t); },
        [](const DeviceScreenScrollUnit& u) { return u.startScroll; },
        [](const DeviceScreenScrollUnit& u) { return u.endScroll; });
    if (value) return value;
    if (!screenID) return baseScreenScroll(deviceID);
    auto it = values().deviceStates.find(deviceID);
    if (it == values().deviceStates.end()) return std::nullopt;
    auto screen = it->second.additionalScreens.find(*screenID);
    return screen == it->second.additionalScreens.end() ? 0.0 : screen->second.baseScroll;
}

double PivoraState::levitation(const std::string& deviceID, double time) const {
    auto value = governingSpanValue(
        levitationUnits(deviceID), time, [](const DeviceLevitationUnit& u, double t) { return u.levitation(t); },
        [](const DeviceLevitationUnit& u) { return u.startLevitation; },
        [](const DeviceLevitationUnit& u) { return u.endLevitation; });
    if (value) return *value;
    auto it = values().deviceStates.find(deviceID);
    if (it != values().deviceStates.end() && it->second.baseLevitation) return *it->second.baseLevitation;
    return values().artboardLevitation;
}

// ---- applying to the scene ---------------------------------------------------------------------

bool PivoraState::timelinePlayersAreRunning() const {
    const auto state = animationState();
    return values().animSubState.animationsShouldBeActive &&
           (state == AnimationStates::playback || state == AnimationStates::rendering);
}

void PivoraState::applyLidRotation(double time) {
    if (timelinePlayersAreRunning()) return;
    for (const auto& device : values().shownDevices) {
        auto angle = lidRotation(device->id(), time);
        if (!angle || !std::isfinite(*angle)) continue;
        if (!device->hasHingeNode()) continue;
        // A lid whose joints do not all resolve is left alone entirely, hinge included, so the
        // hinge never turns away from joints that cannot follow it.
        auto joints = device->resolvedDisplays();
        if (!joints) continue;
        device->setHingeEulerX(*angle);
        for (size_t i = 0; i < joints->size(); ++i) {
            const auto& joint = (*joints)[i];
            device->setDisplayAngle(i, joint.axis, joint.factor * *angle + joint.offset);
        }
    }
}

void PivoraState::applyScreenScroll(double time) {
    auto& access = SpanSceneAccess::shared();
    const bool playersRun = timelinePlayersAreRunning();
    for (const auto& device : values().shownDevices) {
        for (const auto& screen : device->additionalScreens()) {
            double scroll = 0;
            if (auto owner = screen->device())
                if (auto value = screenScroll(owner->id(), screen->screenID(), time)) scroll = *value;
            screen->setScroll(scroll);
            screen->updateMaterialTransform();
            screen->notifyChanged();
        }
        const bool showsVideo = access.showsVideo && access.showsVideo(*device);
        bool hasDesktopSettings = false;
        if (auto it = values().deviceStates.find(device->id()); it != values().deviceStates.end())
            hasDesktopSettings = it->second.desktopScreens.count(DeviceState::primaryScreenKey) > 0;
        if (!showsVideo && !hasDesktopSettings && playersRun) continue;
        if (auto value = screenScroll(device->id(), std::nullopt, time); value && access.applyPrimaryScreenScroll)
            access.applyPrimaryScreenScroll(*device, *value);
    }
}

void PivoraState::applyLevitation(double time) {
    if (timelinePlayersAreRunning()) return;
    auto& access = SpanSceneAccess::shared();
    if (!access.setArtboardItemLevitation) return;
    for (const auto& device : values().shownDevices) access.setArtboardItemLevitation(*device, levitation(device->id(), time));
}

}  // namespace pivora
