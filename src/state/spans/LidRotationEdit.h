// The rule that turns "the lid should stand at this angle at this time" into a new lid rotation
// track. It chooses which unit edges move (the selected ones, or the ones the time points at), moves
// them all by the same amount so the curve keeps its shape, keeps joined neighbours joined, and
// refuses any result that leaves the lid's range. Pure: callers store the result with undo.
#pragma once

#include "model/units/SpanUnits.h"

#include <optional>
#include <vector>

namespace pivora {

// The device's lid units after an edit that puts the lid at `rotation` at time `time`, and the new
// base angle. `selection` absent lets the time choose the edges; present (even empty) uses only the
// selected edges. `minimum` and `maximum`, when given, bound the target and every edited angle.
// None when the angle cannot be applied: not finite, out of range, no edge of a known unit selected,
// or an edited angle that would leave the range. Without units: no units and the target as base.
std::optional<DeviceArticulationEdit> lidRotationEdit(
    std::vector<DeviceLidRotationUnit> units, const std::optional<std::vector<DeviceLidRotationUnitEdgeSelection>>& selection,
    double base, double rotation, double time, std::optional<double> minimum, std::optional<double> maximum);

}  // namespace pivora
