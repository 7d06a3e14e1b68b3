// What the span unit operations of the document state need beyond the state itself: the values
// old documents kept per device, the property span of an expanded focus blur track, and the narrow
// scene access through which the operations reach the parts of a shown device that the state's
// device interface does not carry (artboard levitation, primary screen scroll, content kind, hinge
// angles) together with the user's keyframe writing mode.
//
// SpanSceneAccess is process-wide like StateHooks: the devices subsystem fills it at start-up,
// tests fill their own. An empty entry answers "nothing there" (no artboard, no scroll applied,
// not a video, no hinge angle, scale 1); the writing mode reads the user default unless replaced.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/screens/DeviceScreenContentUnit.h"
#include "model/units/SpanUnits.h"

namespace pivora {

class StateDevice;
class PivoraState;
class DeviceTransformAnimationUnit;

// The per-device values that old documents kept under document-level archive keys.
struct LegacyPerDeviceValues {
    std::map<std::string, std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>> deviceKeyframes;
    std::map<std::string, double> deviceLidRotations;
    std::map<std::string, std::vector<DeviceLidRotationUnit>> deviceLidRotationUnits;
    std::map<std::string, std::vector<DeviceScreenContentUnit>> deviceScreenContentUnits;
    std::optional<double> screenshotScroll;

    bool hasContent() const {
        return !deviceKeyframes.empty() || !deviceLidRotations.empty() || !deviceLidRotationUnits.empty() ||
               !deviceScreenContentUnits.empty() || screenshotScroll.has_value();
    }
};

// One property span shown on a property track of the timeline.
struct TimelinePropertyUnit {
    std::string id;  // on a focus blur row: normally the id of the timing it shows
    std::optional<std::string> sourceID;
    std::string propertyID;  // canonical or legacy identifier
    double parentStart = 0;  // the owning unit's span
    double parentEnd = 0;
    double start = 0;
    double end = 0;
};

struct SpanSceneAccess {
    // Sets the item levitation of the device's artboard; false when the device shows none.
    std::function<bool(StateDevice&, double levitation)> setArtboardItemLevitation;
    // Hands a scroll value to the device's primary screen.
    std::function<void(StateDevice&, double scroll)> applyPrimaryScreenScroll;
    // Whether the device's current content is a video.
    std::function<bool(const StateDevice&)> showsVideo;
    // The x Euler angle of the device model's hinge node, when it has one.
    std::function<std::optional<double>(const StateDevice&)> hingeEulerX;
    // The factor between a document levitation and the distance old documents stored per keyframe.
    std::function<double(const PivoraState&)> artboardLevitationScale;
    // Whether the user's keyframe writing mode is automatic (the user default "keyframeWritingMode").
    std::function<bool()> keyframeWritingModeIsAutomatic;

    static SpanSceneAccess& shared();
};

// Installs the span unit operations into StateHooks (migrations, apply operations, the scroll
// value of additional screens and the lens-to-focus-blur edit). Called once at start-up.
void installSpanUnitStateHooks();

}  // namespace pivora
