// The span units of the timeline: lid rotation, levitation and screen scroll of a device, and the
// scene-wide focus blur. They share one design: a small value with an identity, a start time, a
// duration, a value at the start and one at the end, an easing name resolved whenever a value is
// evaluated, and a jump-cut flag. Units are plain values kept in arrays (per device inside the
// device state, focus blur in the document); every edit replaces whole units.
//
// Also here: the per-kind edge selections (which handles of a unit are selected on the timeline),
// the two generic concepts that timeline rows use for any span-style unit and any edge selection,
// and the intermediate records of the legacy migrations and lid edits.
#pragma once

#include "platform/foundation/Uuid.h"
#include "timeline/TimelinePropertyTiming.h"


#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

// Any span-style unit of the timeline (the four kinds here, screen content units and audio clips).
template <class T>
concept DeviceTimelineSpanUnit = requires(const T& unit) {
    { unit.id } -> std::convertible_to<Uuid>;
    { unit.start } -> std::convertible_to<double>;
    { unit.duration } -> std::convertible_to<double>;
    { unit.end() } -> std::convertible_to<double>;
};

// Any per-kind edge selection: which handles of the unit `unitID` are selected.
template <class T>
concept TimelineSpanTrackEdgeSelection = requires(const T& selection) {
    selection.unitID;
    { selection.start } -> std::convertible_to<bool>;
    { selection.end } -> std::convertible_to<bool>;
};

// The eased value of a span at time t, shared by every kind: a duration that is not positive gives
// the end value; otherwise progress is clamped into 0...1 (not a number gives 0); a jump cut holds
// the start value until the end; else the easing named `easingName` shapes the change.
double spanUnitValue(double start, double duration, double startValue, double endValue,
                     const std::string& easingName, bool isJumpcut, double t);

struct DeviceLidRotationUnit {
    Uuid id = Uuid::random();
    std::string deviceID;
    double start = 0;
    double duration = 0;
    double startRotation = 0;  // radians
    double endRotation = 0;
    std::string easingName = Easing::defaultName();
    bool isJumpcut = false;
    // Present: whether a foldable display's opening effect is on while this unit governs the time.
    std::optional<bool> openingEffectEnabled;

    double end() const { return start + duration; }
    EasingRef easing() const { return Easing::named(easingName); }
    double rotation(double t) const {
        return spanUnitValue(start, duration, startRotation, endRotation, easingName, isJumpcut, t);
    }
    friend bool operator==(const DeviceLidRotationUnit&, const DeviceLidRotationUnit&) = default;
};

struct DeviceLevitationUnit {
    Uuid id = Uuid::random();
    std::string deviceID;
    double start = 0;
    double duration = 0;
    double startLevitation = 0;
    double endLevitation = 0;
    std::string easingName = Easing::defaultName();
    bool isJumpcut = false;

    double end() const { return start + duration; }
    EasingRef easing() const { return Easing::named(easingName); }
    double levitation(double t) const {
        return spanUnitValue(start, duration, startLevitation, endLevitation, easingName, isJumpcut, t);
    }
    friend bool operator==(const DeviceLevitationUnit&, const DeviceLevitationUnit&) = default;
};

struct DeviceScreenScrollUnit {
    Uuid id = Uuid::random();
    std::string deviceID;
    std::optional<std::string> screenID;  // absent: the device's primary screen
    double start = 0;
    double duration = 0;
    double startScroll = 0;
    double endScroll = 0;
    std::string easingName = Easing::defaultName();
    bool isJumpcut = false;

    double end() const { return start + duration; }
    EasingRef easing() const { return Easing::named(easingName); }
    double scroll(double t) const {
        return spanUnitValue(start, duration, startScroll, endScroll, easingName, isJumpcut, t);
    }
    friend bool operator==(const DeviceScreenScrollUnit&, const DeviceScreenScrollUnit&) = default;
};

struct FocusBlurUnit {
    Uuid id = Uuid::random();
    double start = 0;
    double duration = 0;
    double startFocusDistance = 0;  // scene units
    double endFocusDistance = 0;
    double startBlurAmount = 0;     // percent on the logarithmic f-stop scale
    double endBlurAmount = 0;
    std::string easingName = Easing::defaultName();
    bool isJumpcut = false;
    // Absolute timeline times; stored units hold exactly one timing for focus distance and one for
    // blur amount (see normalizedPropertyTimings).
    TimelinePropertyTimings propertyTimings;

    double end() const { return start + duration; }
    EasingRef easing() const { return Easing::named(easingName); }

    // Focus distance, then blur amount.
    static const std::vector<TimelineAnimatableProperty>& animatableProperties();

    // Two fresh timings, focus distance first: the unit's own (canonicalised, last one per property
    // wins) or, where it has none, one spanning the unit with id "<unit id>-<property id>".
    TimelinePropertyTimings normalizedPropertyTimings() const;

    // The value of one property at time t, eased with the unit's easing over that property's timing
    // span (the unit's span for a property it does not time).
    double value(TimelineAnimatableProperty property, double from, double to, double t) const;

    // Every field; the timings by TimelinePropertyTiming::timingsEqual.
    friend bool operator==(const FocusBlurUnit& a, const FocusBlurUnit& b);
};

struct DeviceLidRotationUnitEdgeSelection {
    Uuid unitID;
    bool start = false;
    bool end = false;
    friend bool operator==(const DeviceLidRotationUnitEdgeSelection&, const DeviceLidRotationUnitEdgeSelection&) = default;
};
struct DeviceLevitationUnitEdgeSelection {
    Uuid unitID;
    bool start = false;
    bool end = false;
    friend bool operator==(const DeviceLevitationUnitEdgeSelection&, const DeviceLevitationUnitEdgeSelection&) = default;
};
struct DeviceScreenScrollUnitEdgeSelection {
    Uuid unitID;
    bool start = false;
    bool end = false;
    friend bool operator==(const DeviceScreenScrollUnitEdgeSelection&, const DeviceScreenScrollUnitEdgeSelection&) = default;
};
struct FocusBlurUnitEdgeSelection {
    Uuid unitID;
    bool start = false;
    bool end = false;
    friend bool operator==(const FocusBlurUnitEdgeSelection&, const FocusBlurUnitEdgeSelection&) = default;
};

// One scalar's movement between two legacy camera keyframes, while an old document is migrated.
struct LegacyScalarKeyframeSpan {
    double start = 0;
    double duration = 0;
    double startValue = 0;
    double endValue = 0;
    friend bool operator==(const LegacyScalarKeyframeSpan&, const LegacyScalarKeyframeSpan&) = default;
};

// The complete lid rotation state of one device after a lid angle edit.
struct DeviceArticulationEdit {
    std::vector<DeviceLidRotationUnit> units;
    double base = 0;
    friend bool operator==(const DeviceArticulationEdit&, const DeviceArticulationEdit&) = default;
};

// Coded forms (keys are the field names). Decoding fails with the decoder's key-not-found or
// type-mismatch DecodingError; see each kind's required keys in the .cpp.
void encodeValue(Encoder& encoder, const DeviceLidRotationUnit& value);
DeviceLidRotationUnit decodeValue(const Decoder& decoder, CodingTag<DeviceLidRotationUnit>);
void encodeValue(Encoder& encoder, const DeviceLevitationUnit& value);
DeviceLevitationUnit decodeValue(const Decoder& decoder, CodingTag<DeviceLevitationUnit>);
void encodeValue(Encoder& encoder, const DeviceScreenScrollUnit& value);
DeviceScreenScrollUnit decodeValue(const Decoder& decoder, CodingTag<DeviceScreenScrollUnit>);
void encodeValue(Encoder& encoder, const FocusBlurUnit& value);
FocusBlurUnit decodeValue(const Decoder& decoder, CodingTag<FocusBlurUnit>);

}  // namespace pivora

// Units hash by their id alone, so units that differ only in their values share a hash.
template <>
struct std::hash<pivora::DeviceLidRotationUnit> {
    size_t operator()(const pivora::DeviceLidRotationUnit& u) const noexcept { return std::hash<pivora::Uuid>()(u.id); }
};
template <>
struct std::hash<pivora::DeviceLevitationUnit> {
    size_t operator()(const pivora::DeviceLevitationUnit& u) const noexcept { return std::hash<pivora::Uuid>()(u.id); }
};
template <>
struct std::hash<pivora::DeviceScreenScrollUnit> {
    size_t operator()(const pivora::DeviceScreenScrollUnit& u) const noexcept { return std::hash<pivora::Uuid>()(u.id); }
};
template <>
struct std::hash<pivora::FocusBlurUnit> {
    size_t operator()(const pivora::FocusBlurUnit& u) const noexcept { return std::hash<pivora::Uuid>()(u.id); }
};
