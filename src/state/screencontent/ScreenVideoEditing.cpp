// Timing edits of screen videos on one screen's timeline: fast and slow sections, splitting,
// whole-clip retimes, committed speed changes and cut moves. Each edit takes a snapshot of every
// clip of the document and the movie length before and after, and its undo and redo swap them.
#include "model/screens/ScreenVideoCutPoint.h"
#include "model/screens/ScreenVideoEditSnapshot.h"
#include "model/screens/ScreenVideoHolds.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/StateOrderings.h"
#include "state/screencontent/ScreenContentSupport.h"

#include <cmath>

namespace pivora {

// ---- snapshots -----------------------------------------------------------------------------------

std::optional<DeviceScreenContentUnit> PivoraState::storedVideoUnit(const DeviceScreenContentUnit& matching) const {
    auto it = v_->deviceStates.find(matching.deviceID);
    if (it == v_->deviceStates.end()) return std::nullopt;
    for (const auto& unit : it->second.screenContentUnits(matching.screenID))
        if (unit.id == matching.id) return unit.isVideo() ? std::optional(unit) : std::nullopt;
    return std::nullopt;
}

ScreenVideoEditSnapshot PivoraState::makeScreenVideoEditSnapshot() const {
    ScreenVideoEditSnapshot snapshot;
    snapshot.duration = totalDuration();
    for (const auto& [id, state] : v_->deviceStates) snapshot.units[id] = allScreensClips(state);
    return snapshot;
}

void PivoraState::restoreScreenVideoEditSnapshot(const ScreenVideoEditSnapshot& snapshot) {
    if (totalDuration() != snapshot.duration) setTotalDuration(snapshot.duration, std::nullopt);
    for (const auto& [id, units] : snapshot.units) {
        auto it = v_->deviceStates.find(id);
        if (it == v_->deviceStates.end()) continue;
        DeviceState state = it->second;
        for (const auto& screenID : state.allScreenIDs()) {
            std::vector<DeviceScreenContentUnit> list;
            for (const auto& unit : units)
                if (unit.screenID == screenID) list.push_back(unit);
            state.setScreenContentUnits(std::move(list), screenID);
        }
        storeDeviceState(state);
    }
    notify("rs.deviceScreenContentAnimationUnitsChanged", screenContentUnitsByDevice());
}

void PivoraState::restoreScreenVideoEditSnapshot(const ScreenVideoEditSnapshot& snapshot,
                                                 const ScreenVideoEditSnapshot& other, const std::string& actionName) {
    restoreScreenVideoEditSnapshot(snapshot);
    registerUndo(actionName, [other, snapshot, actionName](PivoraState& s) {
        s.restoreScreenVideoEditSnapshot(other, snapshot, actionName);
    });
}

void PivoraState::pauseIfPlaying() {
    if (animationState() != AnimationStates::playback) return;
    applyAnimationState(AnimationStates::paused);
    setAnimationState(AnimationStates::paused);
    postAnimationStateChanged();
}

// ---- splitting -----------------------------------------------------------------------------------

bool PivoraState::splitScreenContentUnit(const DeviceScreenContentUnit& unit, double time) {
    const auto stored = storedVideoUnit(unit);
    if (!stored) return false;
    auto parts = stored->split(time);
    if (!parts || !canAddScreenContents(1, unit.deviceID, unit.screenID)) return false;
    auto units = screenContentUnits(unit.deviceID, unit.screenID);
    auto it = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.id == unit.id; });
    if (it == units.end()) return false;
    *it = parts->first;
    units.insert(it + 1, parts->second);
    return snapshotEdit(*this, "Split", [&] {
        setScreenContentUnits(units, unit.deviceID, unit.screenID, {});
        return true;
    });
}

// ---- retiming ------------------------------------------------------------------------------------

void PivoraState::retimeScreenVideo(const DeviceScreenContentUnit& unit) {
    const auto stored = storedVideoUnit(unit);
    if (!stored) return;
    const auto timing = stored->resolvedVideoTiming();
    if (timing.sections.size() == 1 && timing.sections[0].lower == 0 && timing.sections[0].upper == 1) return;
    const double factor = timing.outputDuration() / timing.sourceDuration;
    auto section = ScreenVideoRetimeSection::make(0, 1, factor);
    auto whole = section ? ScreenVideoTiming::make(timing.sourceStart, timing.sourceDuration, {*section}) : std::nullopt;
    if (!whole) return;
    auto copy = *stored;
    copy.videoTiming = whole;
    copy.duration = whole->outputDuration();
    commitScreenVideoRetime(copy, "Retime Video");
}

bool PivoraState::commitScreenVideoRetime(const DeviceScreenContentUnit& unit, const std::string& actionName) {
    const auto stored = storedVideoUnit(unit);
    if (!stored) return false;
    if (!std::isfinite(unit.start) || unit.start < 0 || !std::isfinite(unit.duration) || !(unit.duration > 0))
        return false;
    if (!(unit.content == stored->content) || !unit.videoTiming) return false;
    auto candidate = unit;
    candidate.videoTiming = unit.resolvedVideoTiming();
    candidate.duration = candidate.videoTiming->outputDuration();
    auto units = screenContentUnits(unit.deviceID, unit.screenID);
    for (const auto& other : units)
        if (other.id != unit.id && other.start < candidate.end() - 1e-9 && candidate.start < other.end() - 1e-9)
            return false;
    if (candidate == *stored) return false;
    return snapshotEdit(*this, actionName, [&] {
        if (candidate.end() > totalDuration()) setTotalDuration(candidate.end(), std::nullopt);
        candidate.followsMovieEnd = std::abs(candidate.end() - totalDuration()) < 1e-9;
        auto list = screenContentUnits(unit.deviceID, unit.screenID);
        for (auto& u : list)
            if (u.id == candidate.id) u = candidate;
        setScreenContentUnits(std::move(list), unit.deviceID, unit.screenID, {});
        return true;
    });
}

// ---- cut moves -----------------------------------------------------------------------------------

bool PivoraState::moveScreenContentCut(const DeviceScreenContentUnit& left, const DeviceScreenContentUnit& right,
                                       double time) {
    auto units = screenContentUnits(left.deviceID, left.screenID);
    auto it = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.id == left.id; });
    if (it == units.end() || it + 1 == units.end() || !(*it == left) || !(*(it + 1) == right)) return false;
    const auto cut = ScreenVideoCutPoint::make(left, right);
    if (!cut) return false;
    const auto moved = cut->moved(time);
    if (!moved || moved->first == left) return false;
    *it = moved->first;
    *(it + 1) = moved->second;
    return snapshotEdit(*this, "Move Cut", [&] {
        setScreenContentUnits(units, left.deviceID, left.screenID, {});
        return true;
    });
}

}  // namespace pivora
