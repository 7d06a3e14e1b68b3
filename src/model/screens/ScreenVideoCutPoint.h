// Editing screen videos by value: the cut point between two adjacent pieces of one video and its
// move, and the retime gesture that drags a speed section's walls, speed handles or body (or sets
// a typed speed) within the unit's neighbours and its source. Every operation returns new unit
// values, or none when the edit cannot be made.
#pragma once

#include "model/screens/DeviceScreenContentUnit.h"

#include <optional>
#include <utility>

namespace pivora {

// The parts of a speed section a user drags (camera speed sections use the same controls).
enum class RetimeControl { leftWall, rightWall, leftSpeedHandle, rightSpeedHandle, sectionBody };

struct ClosedRange {
    double lower = 0;
    double upper = 0;
};

struct ScreenVideoCutPoint {
    DeviceScreenContentUnit left;
    DeviceScreenContentUnit right;
    // One timing over both pieces, when either is retimed unevenly and they continue each other in
    // the source.
    std::optional<ScreenVideoTiming> joinedTiming;

    static std::optional<ScreenVideoCutPoint> make(const DeviceScreenContentUnit& left, const DeviceScreenContentUnit& right);
    // Where the cut may move: each piece keeps at least 0.05 s (or its whole length when shorter).
    ClosedRange bounds() const;
    // The pair with the cut at `time` clamped into bounds; none for a time that is not finite.
    std::optional<std::pair<DeviceScreenContentUnit, DeviceScreenContentUnit>> moved(double time) const;
};

struct ScreenVideoRetimeGesture {
    DeviceScreenContentUnit unit;             // as it was when the gesture began
    ClosedRange bounds;                       // movie times the unit must stay within
    std::optional<ClosedRange> sourceBounds;  // source times sections may lie in; absent: the whole interval
    std::ptrdiff_t sectionIndex = 0;

    std::pair<double, double> normalizedSourceBounds(double sourceStart, double sourceDuration) const;
    // The timing the gesture edits: the unit's, or with a first section over the middle half.
    std::optional<ScreenVideoTiming> editableTiming() const;
    std::optional<DeviceScreenContentUnit> dragging(RetimeControl control, double delta) const;
    // Snaps walls to wallSnapTime and the clip end to clipEndSnapTime within the tolerance.
    std::optional<DeviceScreenContentUnit> dragging(RetimeControl control, double delta, double wallSnapTime,
                                                    double clipEndSnapTime, double tolerance) const;
    std::optional<DeviceScreenContentUnit> settingSpeedPercent(double percent) const;
};

}  // namespace pivora
