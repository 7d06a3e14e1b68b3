// Where a document keeps the clips of device screens: the canonical reads, the one write path with
// its normalisation, restoring timings and whole screen states, the snapshot undo that every clip
// edit shares, and following the movie end when the total duration changes.
#include "model/screens/ScreenVideoHolds.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/StateOrderings.h"
#include "state/screencontent/DesktopImportedMedia.h"
#include "state/screencontent/ScreenContentSupport.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"

#include <cmath>

namespace pivora {

namespace {
constexpr double kTick = 1.0 / 600000.0;
}  // namespace

// ---- shared helpers ------------------------------------------------------------------------------

std::vector<DeviceScreenContentUnit> allScreensClips(const DeviceState& state) {
    std::vector<DeviceScreenContentUnit> all;
    for (const auto& screenID : state.allScreenIDs()) {
        auto units = state.screenContentUnits(screenID);
        all.insert(all.end(), units.begin(), units.end());
    }
    return all;
}

std::string desktopScreenKey(const std::optional<std::string>& screenID) {
    return screenID ? *screenID : std::string(DeviceState::primaryScreenKey);
}

bool endsAtMovieEnd(const DeviceScreenContentUnit& unit, double totalDuration) {
    return std::abs(unit.start + unit.duration - totalDuration) < 1e-4;
}

DeviceScreenContentUnit normalizedScreenContentUnit(DeviceScreenContentUnit unit, double totalDuration) {
    if (unit.videoTiming) {
        const double wanted = unit.duration > 0 && std::isfinite(unit.duration) ? unit.duration : kTick;
        if (unit.videoTiming->outputDuration() != wanted) {
            auto trimmed = unit.videoTiming->trimmed(0, wanted);
            unit.videoTiming = trimmed ? *trimmed : *ScreenVideoTiming::make(0, wanted, {});
        }
        unit.duration = unit.videoTiming->outputDuration();
    }
    if (!unit.followsMovieEnd) unit.followsMovieEnd = endsAtMovieEnd(unit, totalDuration);
    return unit;
}

bool isScenePropDevice(const PivoraState& state, const std::string& deviceID) {
    const auto& states = state.values().deviceStates;
    if (auto it = states.find(deviceID); it != states.end() && it->second.metadata.propKind) return true;
    if (auto device = state.shownDevice(deviceID); device && device->metadata().propKind) return true;
    return false;
}

// ---- reads ---------------------------------------------------------------------------------------

std::vector<DeviceScreenContentUnit> PivoraState::screenContentUnits(const std::string& deviceID,
                                                                     const std::optional<std::string>& screenID) const {
    auto it = v_->deviceStates.find(deviceID);
    if (it == v_->deviceStates.end()) return {};
    auto units = it->second.screenContentUnits(screenID);
    sortByStartThenID(units);
    return units;
}

bool PivoraState::hasScreenContentUnits(const std::vector<std::shared_ptr<StateDevice>>& devices) const {
    for (const auto& device : devices) {
        if (!device) continue;
        if (!screenContentUnits(device->id(), std::nullopt).empty()) return true;
        if (!device->additionalScreens().empty()) return true;
    }
    return false;
}

std::optional<DeviceScreenContentUnit> PivoraState::primaryScreenContentUnit(const std::string& deviceID,
                                                                             double time) const {
    const auto units = screenContentUnits(deviceID, std::nullopt);
    for (auto it = units.rbegin(); it != units.rend(); ++it)
        if (it->start <= time && time < it->start + it->duration) return *it;
    return std::nullopt;
}

std::vector<double> PivoraState::screenContentEdgeTimes(const std::set<std::string>& deviceIDs) const {
    std::vector<double> times;
    for (const auto& id : deviceIDs) {
        auto it = v_->deviceStates.find(id);
        if (it == v_->deviceStates.end()) continue;
        for (const auto& unit : allScreensClips(it->second)) {
            times.push_back(unit.start);
            times.push_back(unit.start + unit.duration);
        }
    }
    return times;
}

std::vector<DeviceScreenContentUnit> PivoraState::allScreenContentUnits() const {
    std::vector<DeviceScreenContentUnit> all;
    for (const auto& [id, state] : v_->deviceStates) {
        auto units = allScreensClips(state);
        all.insert(all.end(), units.begin(), units.end());
    }
    return all;
}

// ---- the write path ------------------------------------------------------------------------------

std::pair<DeviceState, DeviceState> PivoraState::setScreenContentUnits(std::vector<DeviceScreenContentUnit> units,
                                                                       const std::string& deviceID,
                                                                       const std::optional<std::string>& screenID,
                                                                       const std::set<Uuid>& changedIDs) {
    DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    // Media imported onto a computer screen may bring up (or switch) the desktop that follows it.
    if (!changedIDs.empty()) adoptImportedMediaOnDesktop(changedIDs, after, screenID, units);
    for (auto& unit : units) unit = normalizedScreenContentUnit(std::move(unit), totalDuration());
    sortByStartThenID(units);
    after.setScreenContentUnits(std::move(units), screenID);
    v_->deviceStates.insert_or_assign(deviceID, after);
    scheduleAudioPlaybackUpdate();
    notify("rs.deviceScreenContentAnimationUnitsChanged", screenContentUnitsByDevice());
    return {before, after};
}

void PivoraState::replaceStoredScreenContentUnits(const std::vector<DeviceScreenContentUnit>& units) {
    std::map<Uuid, const DeviceScreenContentUnit*> byID;
    for (const auto& unit : units) byID.emplace(unit.id, &unit);
    auto states = v_->deviceStates;
    for (auto& [id, state] : states) {
        for (const auto& screenID : state.allScreenIDs()) {
            auto list = state.screenContentUnits(screenID);
            bool changed = false;
            for (auto& unit : list) {
                auto found = byID.find(unit.id);
                if (found == byID.end()) continue;
                unit.start = found->second->start;
                unit.duration = found->second->duration;
                unit.videoTiming = found->second->videoTiming;
                unit.followsMovieEnd = found->second->followsMovieEnd;
                changed = true;
            }
            if (changed) state.setScreenContentUnits(std::move(list), screenID);
        }
    }
    setDeviceStates(std::move(states));
}

void PivoraState::extendScreenContentToMovieEnd(double previousDuration, double newDuration) {
    for (const auto& [id, stored] : std::map<std::string, DeviceState>(v_->deviceStates)) {
        DeviceState state = stored;
        bool any = false;
        for (const auto& screenID : state.allScreenIDs()) {
            auto list = state.screenContentUnits(screenID);
            if (list.empty()) continue;
            sortByStartThenID(list);
            auto& last = list.back();
            if (!last.followsMovieEnd) last.followsMovieEnd = endsAtMovieEnd(last, previousDuration);
            if (*last.followsMovieEnd && newDuration > last.start) {
                const bool follows = *last.followsMovieEnd;
                last = last.withDuration(newDuration - last.start);
                last.followsMovieEnd = follows;
            }
            state.setScreenContentUnits(std::move(list), screenID);
            any = true;
        }
        if (!any) continue;
        storeDeviceState(state);
    }
}

void PivoraState::reloadScreenContentTimelines(const std::string& deviceID) {
    auto device = shownDevice(deviceID);
    if (!device || device->metadata().propKind) return;
    auto& hooks = StateHooks::shared();
    if (hooks.reloadScreenContentTimelines) hooks.reloadScreenContentTimelines(*this, deviceID);
}

// ---- restoring and undo --------------------------------------------------------------------------

bool PivoraState::desktopScreenSettingsDiffer(const std::string& key, const DeviceState& a, const DeviceState& b) {
    auto x = a.desktopScreens.find(key);
    auto y = b.desktopScreens.find(key);
    const bool hasX = x != a.desktopScreens.end(), hasY = y != b.desktopScreens.end();
    if (hasX != hasY) return true;
    return hasX && !(x->second == y->second);
}

void PivoraState::restoreScreenContentState(const DeviceState& saved, const std::set<std::string>& desktopScreenKeys) {
    DeviceState current = currentDeviceState(saved.id);
    auto primary = saved.screenContentAnimationUnits;
    sortByStartThenID(primary);
    if (primary.empty()) current.screenContents = saved.screenContents;
    for (const auto& key : desktopScreenKeys) {
        if (auto it = saved.desktopScreens.find(key); it != saved.desktopScreens.end())
            current.desktopScreens.insert_or_assign(key, it->second);
        else
            current.desktopScreens.erase(key);
    }
    current.screenContentAnimationUnits = primary;
    std::set<std::string> screenIDs;
    for (const auto& [id, screen] : current.additionalScreens) screenIDs.insert(id);
    for (const auto& [id, screen] : saved.additionalScreens) screenIDs.insert(id);
    for (const auto& id : screenIDs) {
        auto it = saved.additionalScreens.find(id);
        current.additionalScreens[id].contentUnits =
            it == saved.additionalScreens.end() ? std::vector<DeviceScreenContentUnit>{} : it->second.contentUnits;
    }
    storeDeviceState(current);
    if (primary.empty())
        if (auto device = shownDevice(saved.id)) device->setScreenContents(saved.screenContents, 0, false, false);
    notify("rs.deviceScreenContentAnimationUnitsChanged", screenContentUnitsByDevice());
}

void PivoraState::restoreScreenContentStates(const std::vector<DeviceState>& states) {
    for (const auto& state : states) restoreScreenContentState(state, {});
}

void PivoraState::registerScreenContentUndo(const std::string& actionName, const DeviceState& before,
                                            const DeviceState& after) {
    std::set<std::string> keys;
    for (const auto* state : {&before, &after})
        for (const auto& [key, settings] : state->desktopScreens)
            if (desktopScreenSettingsDiffer(key, before, after)) keys.insert(key);
    registerUndo(actionName, [actionName, before, after, keys](PivoraState& s) {
        s.restoreScreenContentState(before, keys);
        s.registerScreenContentUndo(actionName, after, before);
    });
}

}  // namespace pivora
