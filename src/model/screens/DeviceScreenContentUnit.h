// DeviceScreenContentUnit: one timed clip on one screen of one device: from `start` for `duration`
// seconds the screen shows `content`. Units of a screen lie side by side on the timeline, with gaps
// allowed. The optional flags stay absent until the user sets them, and absent has a meaning of its
// own (see each field).
#pragma once

#include "model/screens/DeviceScreenContentType.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "model/screens/ScreenVideoTiming.h"
#include "model/units/SpanUnits.h"
#include "platform/foundation/Uuid.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pivora {

struct DeviceScreenContentUnit {
    Uuid id = Uuid::random();
    std::string deviceID;
    std::optional<std::string> screenID;  // absent: the device's primary screen
    DeviceScreenContentType content;
    double start = 0;
    double duration = 0;
    std::optional<ScreenVideoTiming> videoTiming;                // absent: from the source's start, normal speed
    std::optional<ScreenVideoPresentation> videoPresentation;
    std::optional<ScreenVideoPresentation> desktopPresentation;  // absent: videoPresentation applies
    std::optional<bool> holdVideoFrames;                         // absent counts as on
    std::optional<bool> videoMuted;                              // absent counts as muted
    std::optional<float> videoAudioVolume;                       // absent counts as 1
    std::optional<bool> followsMovieEnd;                         // absent counts as on

    double end() const { return start + duration; }
    bool holdsVideoFrames() const { return holdVideoFrames.value_or(true); }
    bool isVideoMuted() const { return videoMuted.value_or(true); }
    // The stored volume clamped to 0...1; 1 when absent or not finite.
    float effectiveVideoAudioVolume() const;
    bool followsMovieEndOrDefault() const { return followsMovieEnd.value_or(true); }
    bool isVideo() const { return content.asVideo() != nullptr; }
    // Holds its last frame after it ends: holds are not off, and either forced on or the unit
    // follows the movie end.
    bool holdsLastFrame() const {
        return holdVideoFrames.value_or(true) && (holdVideoFrames.value_or(false) || followsMovieEnd.value_or(true));
    }

    // The stored timing fitted to the unit's duration (one tick when it has none usable); the
    // identity timing from source 0 when nothing else fits. Always a timing.
    ScreenVideoTiming resolvedVideoTiming() const;
    // A copy lasting newDuration, with a video's timing trimmed or extended to match (the stored
    // duration is then the timing's output duration). A duration that is not a positive number
    // drops the timing.
    DeviceScreenContentUnit withDuration(double newDuration) const;
    // The two parts of a video unit split at a movie time strictly inside it, which together play
    // exactly what the unit did; the tail gets a new id. None for other units or times.
    std::optional<std::pair<DeviceScreenContentUnit, DeviceScreenContentUnit>> split(double time) const;

    // All thirteen fields; an absent flag is not equal to a stored false.
    friend bool operator==(const DeviceScreenContentUnit&, const DeviceScreenContentUnit&) = default;
};

struct DeviceScreenContentUnitEdgeSelection {
    Uuid unitID;
    bool start = false;
    bool end = false;
    friend bool operator==(const DeviceScreenContentUnitEdgeSelection&, const DeviceScreenContentUnitEdgeSelection&) = default;
};

// Coded form: "id", "deviceID", "content", "start", "duration" required, the rest written only when
// present. (The additional screens' `DeviceScreenState` is kept with the device state.)
void encodeValue(Encoder& encoder, const DeviceScreenContentUnit& value);
DeviceScreenContentUnit decodeValue(const Decoder& decoder, CodingTag<DeviceScreenContentUnit>);

}  // namespace pivora

// Units hash by their id alone.
template <>
struct std::hash<pivora::DeviceScreenContentUnit> {
    size_t operator()(const pivora::DeviceScreenContentUnit& u) const noexcept { return std::hash<pivora::Uuid>()(u.id); }
};
