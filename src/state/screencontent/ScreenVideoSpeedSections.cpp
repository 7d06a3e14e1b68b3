// The one-click fast and slow sections of a screen video: the middle third around a time plays at
// double or half speed, and the clips after it move by what the clip gained or lost.
#include "model/screens/ScreenVideoEditSnapshot.h"
#include "state/PivoraState.h"
#include "state/screencontent/ScreenContentSupport.h"
#include "timeline/camera/CameraRolling.h"

#include <cmath>

namespace pivora {

namespace {
bool allFinite(const std::vector<DeviceScreenContentUnit>& units) {
    return std::all_of(units.begin(), units.end(),
                       [](const auto& u) { return std::isfinite(u.start) && std::isfinite(u.end()); });
}

}  // namespace

// ---- speed sections ------------------------------------------------------------------------------

std::optional<DeviceScreenContentUnit> PivoraState::addRetimeSection(TimelineSpeedSection kind,
                                                                     const DeviceScreenContentUnit& unit, double time) {
    const auto stored = storedVideoUnit(unit);
    if (!stored || !(*stored == unit) || !canAddScreenContents(2, unit.deviceID, unit.screenID)) return std::nullopt;
    const double s = unit.start, e = unit.end();
    const auto bounds = proposedBounds(kind, s, e, time);
    if (!bounds) return std::nullopt;
    const double factor = durationFactor(kind);
    const double length = bounds->upper - bounds->lower;

    auto first = stored->split(bounds->lower);
    if (!first) return std::nullopt;
    auto second = first->second.split(bounds->upper);
    if (!second) return std::nullopt;
    auto head = first->first;
    auto middle = second->first;
    auto tail = second->second;

    const auto timing = middle.resolvedVideoTiming();
    const double scale = middle.duration * factor / timing.sourceDuration;
    const double grownEnd = e + (factor - 1) * length;
    if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(grownEnd)) return std::nullopt;
    auto section = ScreenVideoRetimeSection::make(0, 1, scale);
    auto retimed = section ? ScreenVideoTiming::make(timing.sourceStart, timing.sourceDuration, {*section}) : std::nullopt;
    if (!retimed) return std::nullopt;
    middle.videoTiming = retimed;
    middle.duration = retimed->outputDuration();
    tail.start = middle.end();
    tail.followsMovieEnd = false;

    auto units = screenContentUnits(unit.deviceID, unit.screenID);
    const double delta = tail.end() - e;
    std::vector<DeviceScreenContentUnit> list;
    for (auto other : units) {
        if (other.id == unit.id) {
            list.push_back(head);
            list.push_back(middle);
            list.push_back(tail);
            continue;
        }
        if (other.start >= e - 1e-9) {
            other.start += delta;
            other.followsMovieEnd = false;
        }
        list.push_back(std::move(other));
    }
    if (!allFinite(list)) return std::nullopt;

    const char* name = kind == TimelineSpeedSection::fast ? "Add Fast Section" : "Add Slow Section";
    const bool done = snapshotEdit(*this, name, [&] {
        pauseIfPlaying();
        double lastEnd = 0;
        for (const auto& u : list) lastEnd = std::max(lastEnd, u.end());
        if (lastEnd > totalDuration()) {
            std::vector<DeviceScreenContentUnit> previous;
            for (const auto& [id, clips] : makeScreenVideoEditSnapshot().units)
                previous.insert(previous.end(), clips.begin(), clips.end());
            setTotalDuration(lastEnd, std::nullopt);
            replaceStoredScreenContentUnits(previous);
        }
        setScreenContentUnits(list, unit.deviceID, unit.screenID, {});
        return true;
    });
    if (!done) return std::nullopt;
    return storedVideoUnit(middle);
}

}  // namespace pivora
