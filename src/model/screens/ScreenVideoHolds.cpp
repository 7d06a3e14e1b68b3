#include "model/screens/ScreenVideoHolds.h"

#include "model/screens/UniversalSceneLayoutTimeline.h"

#include <algorithm>
#include <cmath>

namespace pivora {

std::optional<ScreenVideoHold::Endpoint> ScreenVideoHold::endpointFromRawValue(const std::string& raw) {
    if (raw == "first") return Endpoint::first;
    if (raw == "last") return Endpoint::last;
    return std::nullopt;
}

void sortScreenContentUnits(std::vector<DeviceScreenContentUnit>& units) {
    sortByTimelineOrder(units);
}

std::vector<DeviceScreenContentUnit> sortedScreenContentUnits(std::vector<DeviceScreenContentUnit> units) {
    sortScreenContentUnits(units);
    return units;
}

namespace {

bool holdsAny(const DeviceScreenContentUnit& u) { return u.isVideo() && u.holdVideoFrames.value_or(true); }

bool playsAt(const DeviceScreenContentUnit& u, double t) { return u.start <= t && t < u.start + u.duration; }

}  // namespace

std::vector<ScreenVideoHold> screenVideoHolds(const std::vector<DeviceScreenContentUnit>& units, double M) {
    const auto ordered = sortedScreenContentUnits(units);
    std::vector<ScreenVideoHold> holds;
    for (size_t i = 0; i < ordered.size(); ++i) {
        const auto& u = ordered[i];
        if (!holdsAny(u)) continue;
        const DeviceScreenContentUnit* prev = i > 0 ? &ordered[i - 1] : nullptr;
        const DeviceScreenContentUnit* next = i + 1 < ordered.size() ? &ordered[i + 1] : nullptr;
        double gapStart = prev ? prev->start + prev->duration : 0;
        gapStart = std::isnan(gapStart) ? 0 : std::max(gapStart, 0.0);
        const bool prevHoldsInto = prev && prev->isVideo() && prev->holdsLastFrame();
        if (u.start > gapStart && !prevHoldsInto)
            holds.push_back({u.id, gapStart, std::min(u.start, M), ScreenVideoHold::Endpoint::first});
        const double gapEnd = std::min(next ? next->start : M, M);
        if (gapEnd > u.start + u.duration && u.holdsLastFrame())
            holds.push_back({u.id, std::max(u.start + u.duration, 0.0), gapEnd, ScreenVideoHold::Endpoint::last});
    }
    std::erase_if(holds, [](const ScreenVideoHold& h) { return !(h.end > h.start); });
    return holds;
}

std::optional<ScreenVideoHold> screenVideoHold(const std::vector<DeviceScreenContentUnit>& units, double t, double M) {
    if (!std::isfinite(t) || t < 0 || !(M >= t)) return std::nullopt;
    for (const auto& u : units)
        if (playsAt(u, t)) return std::nullopt;
    if (t == M && !units.empty()) {
        const auto ordered = sortedScreenContentUnits(units);
        const auto& z = ordered.back();
        if (z.start + z.duration == M && holdsAny(z)) return ScreenVideoHold{z.id, M, M, ScreenVideoHold::Endpoint::last};
    }
    for (const auto& h : screenVideoHolds(units, M))
        if (h.start <= t && (t < h.end || (t == M && h.end == M))) return h;
    return std::nullopt;
}

std::vector<std::pair<ScreenVideoHold, bool>> screenVideoHoldCandidates(const std::vector<DeviceScreenContentUnit>& units,
                                                                        double M) {
    const auto inEffect = screenVideoHolds(units, M);
    std::vector<std::pair<ScreenVideoHold, bool>> result;
    for (const auto& h : inEffect) result.emplace_back(h, true);
    for (const auto& u : sortedScreenContentUnits(units)) {
        if (!u.isVideo() || u.holdVideoFrames.value_or(false)) continue;
        auto copy = units;
        for (auto& c : copy)
            if (c.id == u.id) c.holdVideoFrames = true;
        for (const auto& h : screenVideoHolds(copy, M)) {
            if (h.unitID != u.id) continue;
            if (std::find(inEffect.begin(), inEffect.end(), h) == inEffect.end()) result.emplace_back(h, false);
        }
    }
    return result;
}

std::map<std::string, std::vector<DeviceScreenContentUnit>> screenContentUnitsByScreen(
    const std::vector<DeviceScreenContentUnit>& units) {
    std::map<std::string, std::vector<DeviceScreenContentUnit>> groups;
    for (const auto& u : units) groups[u.screenID.value_or(kPrimaryScreenKey)].push_back(u);
    return groups;
}

std::vector<ScreenContentGap> screenContentGaps(const std::vector<DeviceScreenContentUnit>& units) {
    std::vector<ScreenContentGap> gaps;
    for (auto& [key, group] : screenContentUnitsByScreen(units)) {
        double cursor = 0;
        for (const auto& u : sortedScreenContentUnits(group)) {
            if (u.start > cursor + 1e-9) gaps.push_back({u.deviceID, u.screenID, u.id, cursor, u.start});
            cursor = std::max(cursor, u.start + u.duration);
        }
    }
    return gaps;
}

std::optional<DeviceScreenContentUnit> screenVideoUnit(const std::vector<DeviceScreenContentUnit>& units, double t,
                                                       double M) {
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        if (!playsAt(*it, t)) continue;
        if (it->isVideo()) return *it;
        return std::nullopt;
    }
    if (auto hold = screenVideoHold(units, t, M)) {
        for (const auto& u : units)
            if (u.id == hold->unitID) return u;
        return std::nullopt;
    }
    const auto ordered = sortedScreenContentUnits(units);
    const DeviceScreenContentUnit* prev = nullptr;
    const DeviceScreenContentUnit* next = nullptr;
    for (const auto& u : ordered) {
        if (u.start + u.duration <= t) prev = &u;
        if (!next && u.start > t) next = &u;
    }
    if (prev && prev->isVideo()) return *prev;
    if (next && next->isVideo()) return *next;
    return std::nullopt;
}

std::vector<DeviceScreenContentUnit> retimedScreenContentUnits(const std::vector<DeviceScreenContentUnit>& units,
                                                               const DeviceScreenContentUnit& unit,
                                                               std::optional<double> startDelta,
                                                               std::optional<double> endDelta, double M) {
    constexpr double kMinimumLength = 0.05, kMoveTolerance = 1e-4, kMovieEndTolerance = 1e-4;
    auto ordered = sortedScreenContentUnits(units);
    auto found = std::find_if(ordered.begin(), ordered.end(), [&](const auto& u) { return u.id == unit.id; });
    if (found == ordered.end()) return ordered;
    const size_t index = static_cast<size_t>(found - ordered.begin());
    const double s = unit.start, d = unit.duration, e = s + d;
    const double prevEnd = index > 0 ? ordered[index - 1].start + ordered[index - 1].duration : 0;
    const double nextStart = index + 1 < ordered.size() ? ordered[index + 1].start : std::max(M, e);
    DeviceScreenContentUnit& stored = ordered[index];

    auto finish = [&]() {
        const double newEnd = stored.start + stored.duration;
        if (newEnd != e) stored.followsMovieEnd = std::fabs(newEnd - M) < kMovieEndTolerance;
        return ordered;
    };

    if (startDelta && endDelta && std::fabs(*startDelta - *endDelta) < kMoveTolerance) {
        const double lowest = prevEnd - s, highest = nextStart - e;
        if (highest < lowest) return ordered;
        stored.start = std::min(highest, std::max(*startDelta, lowest)) + s;
        return finish();
    }
    if (startDelta && prevEnd <= e - std::min(d, kMinimumLength)) {
        double lowerLimit = prevEnd;
        std::optional<ScreenVideoTiming> timing;
        if (unit.isVideo()) {
            timing = unit.resolvedVideoTiming();
            const double rate = timing->wholeIntervalScale() ? 1 / *timing->wholeIntervalScale() : 1;
            lowerLimit = std::max(prevEnd, s - timing->sourceStart / rate);
        }
        const double newStart = std::min(e - std::min(d, kMinimumLength), std::max(lowerLimit, s + *startDelta));
        std::optional<ScreenVideoTiming> trimmed;
        if (timing) trimmed = timing->trimmed(newStart - s, d);
        if (trimmed) {
            stored = unit;
            stored.duration = trimmed->outputDuration();
            stored.videoTiming = std::move(trimmed);
            stored.start = newStart;
        } else {
            stored.start = newStart;
            stored.duration = e - newStart;
        }
        if (!endDelta) return ordered;
        return finish();
    }
    if (!endDelta) return ordered;
    if (nextStart >= s + kMinimumLength) {
        const double minimumEnd = s + std::min(d, kMinimumLength);
        const double newEnd = std::min(nextStart, std::max(minimumEnd, e + *endDelta));
        stored = unit.withDuration(newEnd - s);
    }
    return finish();
}

}  // namespace pivora
