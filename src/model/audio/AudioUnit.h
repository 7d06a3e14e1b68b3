// AudioUnit: an audio clip on the timeline: a sound file on disk (not embedded), the stretch of the
// file it plays, where on the timeline that stretch sits, its track and its volume. The document
// keeps all clips in one ordered array; derived clips of audible screen and overlay videos use
// `sourceTiming`, which clips a user adds never set. Plain values compared field by field.
#pragma once

#include "model/screens/ScreenVideoTiming.h"
#include "platform/foundation/Uuid.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

struct AudioUnit {
    Uuid id = Uuid::random();
    std::string fileURL;                       // absolute URL text of the sound file
    double start = 0;                          // seconds on the timeline
    double duration = 0;
    double inOffset = 0;                       // position in the file that plays at `start`
    std::optional<double> fileDuration;        // measured when added; absent: not limited
    std::optional<Uuid> trackID;               // absent: the main track
    std::optional<float> volume;               // absent: 1.0
    std::optional<ScreenVideoTiming> sourceTiming;

    double end() const { return start + duration; }
    friend bool operator==(const AudioUnit&, const AudioUnit&) = default;
};

struct AudioUnitEdgeSelection {
    Uuid unitID;
    bool start = false;
    bool end = false;
    friend bool operator==(const AudioUnitEdgeSelection&, const AudioUnitEdgeSelection&) = default;
};

// Clips by track (none: the main track), each list in input order.
std::map<std::optional<Uuid>, std::vector<AudioUnit>> groupAudioUnitsByTrack(const std::vector<AudioUnit>& units);
// Stable sort by start.
void sortAudioUnitsByStart(std::vector<AudioUnit>& units);

// Keys are the field names; "id", "fileURL", "start", "duration", "inOffset" required, the rest
// written only when present. A "fileURL" that is not an absolute URL fails to decode.
void encodeValue(Encoder& encoder, const AudioUnit& value);
AudioUnit decodeValue(const Decoder& decoder, CodingTag<AudioUnit>);

}  // namespace pivora

template <>
struct std::hash<pivora::AudioUnit> {
    size_t operator()(const pivora::AudioUnit& u) const noexcept { return std::hash<pivora::Uuid>()(u.id); }
};
