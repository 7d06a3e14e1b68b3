#include "state/spans/LidRotationEdit.h"

#include "model/units/SpanRules.h"

#include <cmath>
#include <set>

namespace pivora {

namespace {

// A time this close to an edge does not count as inside the unit.
constexpr double edgeTolerance = 1e-5;

bool inRange(double angle, std::optional<double> minimum, std::optional<double> maximum) {
    if (!std::isfinite(angle)) return false;
    if (minimum && angle < *minimum) return false;
    if (maximum && angle > *maximum) return false;
    return true;
}

// The lid's angle at t by the governing rule (start inclusive, end exclusive).
double angleAt(const std::vector<DeviceLidRotationUnit>& units, double t) {
    for (size_t i = units.size(); i-- > 0;)
        if (units[i].start <= t && t < units[i].end()) return units[i].rotation(t);
    for (size_t i = units.size(); i-- > 0;)
        if (units[i].end() <= t) return units[i].endRotation;
    return units.front().startRotation;
}

}  // namespace

std::optional<DeviceArticulationEdit> lidRotationEdit(
    std::vector<DeviceLidRotationUnit> units, const std::optional<std::vector<DeviceLidRotationUnitEdgeSelection>>& selection,
    double base, double rotation, double time, std::optional<double> minimum, std::optional<double> maximum) {
    if (!inRange(rotation, minimum, maximum)) return std::nullopt;
    sortSpanUnits(units);
    if (units.empty()) return DeviceArticulationEdit{{}, rotation};

    std::set<size_t> starts, ends;
    double amount = 0;
    if (!selection) {
        std::optional<size_t> inside;
        for (size_t i = units.size(); i-- > 0;)
            if (time > units[i].start + edgeTolerance && time < units[i].end() - edgeTolerance) {
                inside = i;
                break;
            }
        if (inside) {
            starts.insert(*inside);
            ends.insert(*inside);
            amount = rotation - units[*inside].rotation(time);
        } else {
            std::optional<size_t> ended;
            for (size_t i = units.size(); i-- > 0;)
                if (units[i].end() <= time + edgeTolerance) {
                    ended = i;
                    break;
                }
            if (ended) {
                ends.insert(*ended);
                amount = rotation - units[*ended].endRotation;
            } else {
                starts.insert(0);
                amount = rotation - units.front().startRotation;
            }
        }
    } else {
        for (const auto& edge : *selection) {
            auto i = spanUnitIndex(units, edge.unitID);
            if (!i) continue;
            if (edge.start) starts.insert(*i);
            if (edge.end) ends.insert(*i);
        }
        const size_t chosen = starts.size() + ends.size();
        if (chosen == 0) return std::nullopt;
        if (chosen == 1)
            amount = rotation - (starts.empty() ? units[*ends.begin()].endRotation : units[*starts.begin()].startRotation);
        else
            amount = rotation - angleAt(units, time);
    }

    // Joined neighbours stay joined: a start edge drags the previous end along, then every end edge
    // (including those just added) drags the next start.
    for (size_t i : std::set<size_t>(starts))
        if (i > 0) ends.insert(i - 1);
    for (size_t j : std::set<size_t>(ends))
        if (j + 1 < units.size()) starts.insert(j + 1);

    for (size_t i : starts) units[i].startRotation += amount;
    for (size_t j : ends) units[j].endRotation += amount;
    for (const auto& u : units)
        if (!inRange(u.startRotation, minimum, maximum) || !inRange(u.endRotation, minimum, maximum)) return std::nullopt;

    const double newBase = starts.count(0) ? units.front().startRotation : base;
    return DeviceArticulationEdit{std::move(units), newBase};
}

}  // namespace pivora
