// The edits of screen clips as a whole: adding (placed at a time or spread over the movie),
// replacing contents, removing, clearing every screen, ripple delete and gaps, edge drags, group
// shifts and their allowed range, and pointing video clips at moved files.
#include "model/screens/DesktopScreenSettings.h"
#include "model/screens/ScreenVideoHolds.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "model/units/SpanRules.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/StateOrderings.h"
#include "state/screencontent/ScreenContentSupport.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"

#include <cmath>

namespace pivora {

namespace {
constexpr double kSmallestSlot = 1e-4;

std::optional<double> naturalLength(const DeviceScreenContentType& content) {
    const auto* video = content.asVideo();
    auto& reader = StateHooks::shared().screenVideoNaturalLength;
    if (!video || !reader) return std::nullopt;
    auto length = reader(video->videoURL);
    if (!length || !std::isfinite(*length) || *length <= 0) return std::nullopt;
    return length;
}

DeviceScreenContentUnit newClip(const PivoraState& state, const DeviceScreenContentType& content,
                                const std::string& deviceID, const std::optional<std::string>& screenID) {
    DeviceScreenContentUnit unit;
    unit.deviceID = deviceID;
    unit.screenID = screenID;
    unit.content = content;
    unit.start = 0;
    unit.duration = state.totalDuration();
    unit.videoPresentation = state.defaultVideoPresentation(content, std::nullopt, deviceID, screenID);
    return unit;
}

// The content swapped, with the fields that belong to the old media reset.
void replaceContent(DeviceScreenContentUnit& unit, const DeviceScreenContentType& content,
                    const std::optional<ScreenVideoPresentation>& presentation) {
    unit.content = content;
    unit.videoTiming.reset();
    unit.videoMuted.reset();
    unit.videoAudioVolume.reset();
    if (!content.asVideo()) unit.holdVideoFrames.reset();
    unit.videoPresentation = presentation;
}

// Stores `after` as the device's screen state and registers the snapshot undo step, unless no clip
// of any screen changed. A primary screen left without clips shows the standard placeholder.
bool commitWholeDevice(PivoraState& state, const DeviceState& before, DeviceState after, const std::string& actionName) {
    if (allScreensClips(before) == allScreensClips(after)) return false;
    if (!before.screenContentAnimationUnits.empty() && after.screenContentAnimationUnits.empty())
        after.screenContents = DeviceScreenContentType::placeholder(PlaceholderType::standard());
    state.restoreScreenContentState(after, {});
    state.registerScreenContentUndo(actionName, before, after);
    return true;
}

const char* addActionName(size_t count) { return count == 1 ? "Add Screen Content" : "Add Screen Contents"; }
}  // namespace

// ---- adding --------------------------------------------------------------------------------------

bool PivoraState::canAddScreenContents(size_t, const std::string& deviceID, const std::optional<std::string>&) const {
    return !isScenePropDevice(*this, deviceID);
}

bool PivoraState::addScreenContents(const std::vector<DeviceScreenContentType>& contents, const std::string& deviceID,
                                    const std::optional<std::string>& screenID, double time, bool spread) {
    if (isScenePropDevice(*this, deviceID) || contents.empty()) return false;
    const double total = totalDuration();
    if (!(total > 0) || !std::isfinite(total)) return false;
    if (!spread) return std::isfinite(time) && placeScreenContents(contents, deviceID, screenID, time);
    if (!canAddScreenContents(contents.size(), deviceID, screenID)) return false;
    auto units = screenContentUnits(deviceID, screenID);
    std::set<Uuid> added;
    for (const auto& content : contents) {
        units.push_back(newClip(*this, content, deviceID, screenID));
        added.insert(units.back().id);
    }
    auto laidOut = spreadScreenContentUnits(std::move(units));
    if (!laidOut) return false;
    auto [before, after] = setScreenContentUnits(std::move(*laidOut), deviceID, screenID, added);
    registerScreenContentUndo(addActionName(contents.size()), before, after);
    return true;
}

std::optional<std::vector<DeviceScreenContentUnit>> PivoraState::spreadScreenContentUnits(
    std::vector<DeviceScreenContentUnit> units) const {
    if (units.empty()) return units;
    const double total = totalDuration();
    const double slot = total / static_cast<double>(units.size());
    if (!std::isfinite(total) || !(total > kSmallestSlot) || !(slot > kSmallestSlot)) return std::nullopt;
    for (size_t i = 0; i < units.size(); ++i) {
        auto& unit = units[i];
        unit.start = slot * static_cast<double>(i);
        const bool last = i + 1 == units.size();
        if (!last) {
            unit = unit.withDuration(slot * static_cast<double>(i + 1) - unit.start);
            unit.followsMovieEnd = false;
        } else if (auto length = naturalLength(unit.content)) {
            unit = unit.withDuration(std::max(total - unit.start, *length));
            unit.followsMovieEnd = false;
        } else {
            unit = unit.withDuration(total - unit.start);
            unit.followsMovieEnd = true;
        }
    }
    return units;
}

bool PivoraState::placeScreenContents(const std::vector<DeviceScreenContentType>& contents,
                                      const std::string& deviceID, const std::optional<std::string>& screenID,
                                      double time) {
    if (contents.empty()) return false;
    const DeviceState recordedState = currentDeviceState(deviceID);
    const auto recordedClips = allScreenContentUnits();
    const double oldTotal = totalDuration();
    const double t = std::clamp(time, 0.0, oldTotal);
    const auto existing = screenContentUnits(deviceID, screenID);
    std::optional<double> nextStart;
    for (const auto& unit : existing)
        if (unit.start > t) {
            nextStart = unit.start;
            break;
        }
    const double n = static_cast<double>(contents.size());
    const bool atEnd = t == oldTotal;
    const double end = atEnd ? oldTotal + n : std::min(oldTotal, nextStart.value_or(oldTotal));
    const double slot = (end - t) / n;
    if (!std::isfinite(end) || !std::isfinite(slot) || !(slot > kSmallestSlot)) return false;

    std::vector<DeviceScreenContentUnit> list;
    for (const auto& unit : existing) {
        if (unit.start > t) {
            list.push_back(unit);
        } else if (unit.start < t) {
            const double newEnd = std::min(unit.end(), t);
            auto cut = unit.withDuration(newEnd - unit.start);
            if (newEnd != unit.end()) cut.followsMovieEnd = false;
            if (cut.duration > kSmallestSlot) list.push_back(cut);
        }
    }
    std::set<Uuid> added;
    for (size_t i = 0; i < contents.size(); ++i) {
        auto unit = newClip(*this, contents[i], deviceID, screenID);
        unit.start = t + static_cast<double>(i) * slot;
        const bool last = i + 1 == contents.size();
        const double clipEnd = last ? end : t + static_cast<double>(i + 1) * slot;
        unit.duration = clipEnd - unit.start;
        if (last && !nextStart)
            if (auto length = naturalLength(unit.content)) {
                unit.duration = std::max(end - unit.start, *length);
                unit.followsMovieEnd = false;
            }
        added.insert(unit.id);
        list.push_back(std::move(unit));
    }
    if (atEnd) setTotalDuration(end, std::nullopt);
    const double newTotal = totalDuration();
    auto [before, after] = setScreenContentUnits(std::move(list), deviceID, screenID, added);
    (void)before;
    const std::set<std::string> keys{desktopScreenKey(screenID)};
    registerUndo(
        addActionName(contents.size()),
        [=](PivoraState& s) {
            if (oldTotal != newTotal) s.setTotalDuration(oldTotal, std::nullopt);
            s.replaceStoredScreenContentUnits(recordedClips);
            s.restoreScreenContentState(recordedState, keys);
        },
        [=, after = after](PivoraState& s) {
            if (oldTotal != newTotal) s.setTotalDuration(newTotal, std::nullopt);
            s.restoreScreenContentState(after, keys);
        });
    return true;
}

std::optional<ScreenVideoPresentation> PivoraState::defaultVideoPresentation(
    const DeviceScreenContentType& content, const std::optional<ScreenVideoPresentation>& existing,
    const std::string& deviceID, const std::optional<std::string>& screenID) const {
    if (existing) return existing;
    const auto* video = content.asVideo();
    if (!video) return std::nullopt;
    const DeviceMetadata* metadata = nullptr;
    auto device = shownDevice(deviceID);
    auto stored = v_->deviceStates.find(deviceID);
    if (device) metadata = &device->metadata();
    else if (stored != v_->deviceStates.end()) metadata = &stored->second.metadata;
    if (!metadata || !deviceNameSupportsDesktopScreen(metadata->model)) return std::nullopt;
    std::optional<Size> screenSize;
    if (screenID) {
        for (const auto& screen : metadata->screens.value_or(std::vector<DeviceScreenMetadata>{}))
            if (screen.id == *screenID) screenSize = screen.pixelSize;
    } else {
        screenSize = metadata->screenSize;
    }
    if (!screenSize) return std::nullopt;
    int64_t turns = 0;
    if (stored != v_->deviceStates.end() && stored->second.usesExplicitPoses.value_or(false)) {
        auto found = stored->second.screenQuarterTurns.find(desktopScreenKey(screenID));
        if (found != stored->second.screenQuarterTurns.end()) turns = found->second;
    }
    auto& reader = StateHooks::shared().screenVideoNaturalSize;
    auto size = reader ? reader(video->videoURL) : std::nullopt;
    if (!size) return std::nullopt;
    return ScreenVideoPresentation::defaultForVideo(static_cast<int>(turns), std::abs(size->first),
                                                    std::abs(size->second), screenSize->width, screenSize->height);
}

// ---- replacing, removing, clearing -------------------------------------------------------------------

bool PivoraState::replaceScreenContent(const std::string& deviceID, const std::optional<std::string>& screenID,
                                       const Uuid& unitID, const DeviceScreenContentType& content) {
    auto units = screenContentUnits(deviceID, screenID);
    auto it = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.id == unitID; });
    if (it == units.end()) return false;
    replaceContent(*it, content, defaultVideoPresentation(content, it->videoPresentation, deviceID, screenID));
    auto [before, after] = setScreenContentUnits(std::move(units), deviceID, screenID, {unitID});
    registerScreenContentUndo("Replace Screen Content", before, after);
    reloadScreenContentTimelines(deviceID);
    return true;
}

bool PivoraState::replaceAllScreenContents(const std::string& deviceID, const std::optional<std::string>& screenID,
                                           const DeviceScreenContentType& content) {
    auto units = screenContentUnits(deviceID, screenID);
    std::optional<ScreenVideoPresentation> fallback;
    if (std::any_of(units.begin(), units.end(), [](const auto& u) { return !u.videoPresentation; }))
        fallback = defaultVideoPresentation(content, std::nullopt, deviceID, screenID);
    for (auto& unit : units) replaceContent(unit, content, unit.videoPresentation ? unit.videoPresentation : fallback);
    const bool had = !units.empty();
    setScreenContentUnits(std::move(units), deviceID, screenID, {});
    reloadScreenContentTimelines(deviceID);
    return had;
}

void PivoraState::removeScreenContentUnits(const std::set<Uuid>& ids, const std::string& deviceID) {
    if (ids.empty()) return;
    const DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    for (const auto& screenID : after.allScreenIDs()) {
        auto units = after.screenContentUnits(screenID);
        std::erase_if(units, [&](const auto& u) { return ids.count(u.id) > 0; });
        after.setScreenContentUnits(std::move(units), screenID);
    }
    commitWholeDevice(*this, before, std::move(after), "Remove Screen Content");
}

void PivoraState::clearMockupScreens() {
    std::vector<DeviceState> oldStates, newStates;
    for (const auto& device : v_->shownDevices) {
        DeviceState state = currentDeviceState(device->id());
        oldStates.push_back(state);
        state.screenContents = DeviceScreenContentType::placeholder(PlaceholderType::standard());
        state.screenContentAnimationUnits.clear();
        for (auto& [id, screen] : state.additionalScreens) screen.contentUnits.clear();
        newStates.push_back(std::move(state));
    }
    if (oldStates.empty()) return;
    restoreScreenContentStates(newStates);
    registerUndo(
        "Clear Mockup Screens", [oldStates](PivoraState& s) { s.restoreScreenContentStates(oldStates); },
        [newStates](PivoraState& s) { s.restoreScreenContentStates(newStates); });
}

// ---- ripple delete and gaps -------------------------------------------------------------------------

bool PivoraState::deleteScreenContent(const std::string& deviceID, const std::set<Uuid>& ids,
                                      const std::optional<ScreenContentGap>& gap) {
    const DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    for (const auto& screenID : after.allScreenIDs()) {
        auto units = sortedScreenContentUnits(after.screenContentUnits(screenID));
        std::vector<DeviceScreenContentUnit> kept;
        if (gap) {
            if (gap->deviceID != deviceID || gap->screenID != screenID) continue;
            const auto gaps = screenContentGaps(units);
            if (std::find(gaps.begin(), gaps.end(), *gap) == gaps.end()) continue;
            const double shift = gap->end - gap->start;
            for (auto unit : units) {
                if (unit.start >= gap->end - 1e-9) {
                    unit.start -= shift;
                    unit.followsMovieEnd = false;
                }
                kept.push_back(std::move(unit));
            }
        } else {
            double shift = 0, runStart = 0;
            bool previousDropped = false;
            for (size_t i = 0; i < units.size(); ++i) {
                auto unit = units[i];
                if (ids.count(unit.id)) {
                    if (i == 0 || !previousDropped) runStart = unit.start;
                    previousDropped = true;
                    continue;
                }
                if (previousDropped) shift += unit.start - runStart;
                previousDropped = false;
                if (shift > 0) {
                    unit.start -= shift;
                    unit.followsMovieEnd = false;
                }
                kept.push_back(std::move(unit));
            }
        }
        after.setScreenContentUnits(std::move(kept), screenID);
    }
    return commitWholeDevice(*this, before, std::move(after), gap ? "Delete Gap" : "Ripple Delete Screen Content");
}

// ---- timing --------------------------------------------------------------------------------------

void PivoraState::changeScreenContentTime(const DeviceScreenContentUnit& unit, std::optional<double> startDelta,
                                          std::optional<double> endDelta) {
    auto units = screenContentUnits(unit.deviceID, unit.screenID);
    auto retimed = retimedScreenContentUnits(units, unit, startDelta, endDelta, totalDuration());
    auto [before, after] = setScreenContentUnits(std::move(retimed), unit.deviceID, unit.screenID, {});
    registerScreenContentUndo("Change Screen Content Time", before, after);
}

std::optional<std::pair<double, double>> PivoraState::screenContentShiftRange(const std::string& deviceID,
                                                                              const std::set<Uuid>& ids) const {
    auto it = v_->deviceStates.find(deviceID);
    if (it == v_->deviceStates.end()) return std::nullopt;
    std::vector<std::vector<DeviceScreenContentUnit>> tracks;
    for (const auto& screenID : it->second.allScreenIDs()) tracks.push_back(screenContentUnits(deviceID, screenID));
    return combinedSelectedSpan<DeviceScreenContentUnit>(
        tracks, ids,
        [](const std::vector<DeviceScreenContentUnit>& units, const std::set<Uuid>& selected, double length) {
            return selectedScreenContentSpan(units, selected, length);
        },
        totalDuration());
}

bool PivoraState::shiftScreenContentUnits(const std::set<Uuid>& ids, const std::string& deviceID, double offset) {
    if (ids.size() < 2) return false;
    auto range = screenContentShiftRange(deviceID, ids);
    if (!range) return false;
    const double d = std::max(range->first, std::min(range->second, offset));
    const DeviceState before = currentDeviceState(deviceID);
    DeviceState after = before;
    for (const auto& screenID : after.allScreenIDs()) {
        auto units = after.screenContentUnits(screenID);
        for (auto& unit : units) {
            if (!ids.count(unit.id)) continue;
            unit.start += d;
            if (d != 0) unit.followsMovieEnd = endsAtMovieEnd(unit, totalDuration());
        }
        sortByStartThenID(units);
        after.setScreenContentUnits(std::move(units), screenID);
    }
    if (allScreensClips(before) == allScreensClips(after)) return true;
    storeDeviceState(after);
    registerScreenContentUndo("Change Screen Contents Time", before, after);
    notify("rs.deviceScreenContentAnimationUnitsChanged", screenContentUnitsByDevice());
    return true;
}

// ---- relinking -----------------------------------------------------------------------------------

bool PivoraState::relinkScreenVideos(const std::string& deviceID,
                                     const std::function<std::optional<std::string>(const std::string&)>& mapping) {
    DeviceState state = currentDeviceState(deviceID);
    bool any = false;
    for (const auto& screenID : state.allScreenIDs()) {
        auto units = state.screenContentUnits(screenID);
        for (auto& unit : units) {
            const auto* video = unit.content.asVideo();
            if (!video) continue;
            auto replacement = mapping(video->videoURL);
            if (!replacement || *replacement == video->videoURL) continue;
            unit.content = DeviceScreenContentType::video(*replacement);
            any = true;
        }
        state.setScreenContentUnits(std::move(units), screenID);
    }
    if (!any) return false;
    storeDeviceState(state);
    scheduleAudioPlaybackUpdate();
    notify("rs.deviceScreenContentAnimationUnitsChanged", screenContentUnitsByDevice());
    return true;
}

}  // namespace pivora
