// What a device screen shows where no unit plays: video units hold their first frame in the empty
// stretch before them and their last frame after them, up to the next unit or the movie end. Also
// the empty stretches themselves (gaps), the video unit that matters at a time, and dragging a
// unit or its edges between its neighbours. Everything is computed from the units on demand;
// nothing here is stored.
#pragma once

#include "model/screens/DeviceScreenContentUnit.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pivora {

struct ScreenVideoHold {
    enum class Endpoint { first, last };
    Uuid unitID;
    double start = 0;
    double end = 0;  // exclusive, except at the movie end
    Endpoint endpoint = Endpoint::first;

    static const char* rawValue(Endpoint endpoint) { return endpoint == Endpoint::first ? "first" : "last"; }
    static std::optional<Endpoint> endpointFromRawValue(const std::string& raw);
    friend bool operator==(const ScreenVideoHold&, const ScreenVideoHold&) = default;
};

struct ScreenContentGap {
    std::string deviceID;
    std::optional<std::string> screenID;
    Uuid rightUnitID;  // the unit that closes the gap; a gap is known by it
    double start = 0;
    double end = 0;
    friend bool operator==(const ScreenContentGap&, const ScreenContentGap&) = default;
};

// The key under which per-screen values are stored for the device's primary screen.
inline constexpr const char* kPrimaryScreenKey = "primary";

// By start, equal starts by the id's text.
void sortScreenContentUnits(std::vector<DeviceScreenContentUnit>& units);
std::vector<DeviceScreenContentUnit> sortedScreenContentUnits(std::vector<DeviceScreenContentUnit> units);

std::vector<ScreenVideoHold> screenVideoHolds(const std::vector<DeviceScreenContentUnit>& units, double movieDuration);
std::optional<ScreenVideoHold> screenVideoHold(const std::vector<DeviceScreenContentUnit>& units, double time,
                                               double movieDuration);
// The holds in effect (true), then those that switching a unit's hold on would add (false).
std::vector<std::pair<ScreenVideoHold, bool>> screenVideoHoldCandidates(const std::vector<DeviceScreenContentUnit>& units,
                                                                        double movieDuration);
std::map<std::string, std::vector<DeviceScreenContentUnit>> screenContentUnitsByScreen(
    const std::vector<DeviceScreenContentUnit>& units);
std::vector<ScreenContentGap> screenContentGaps(const std::vector<DeviceScreenContentUnit>& units);
std::optional<DeviceScreenContentUnit> screenVideoUnit(const std::vector<DeviceScreenContentUnit>& units, double time,
                                                       double movieDuration);
// The units in order with `unit` (as the caller holds it) moved or its edges dragged by the deltas,
// kept between its neighbours; its video timing is trimmed or extended to match.
std::vector<DeviceScreenContentUnit> retimedScreenContentUnits(const std::vector<DeviceScreenContentUnit>& units,
                                                               const DeviceScreenContentUnit& unit,
                                                               std::optional<double> startDelta,
                                                               std::optional<double> endDelta, double movieDuration);

}  // namespace pivora
