// The media values an overlay item carries when it shows a video: the video file embedded byte for
// byte (`EmbeddedOverlayVideo`; a file on disk is only a cache made from these bytes) and the mute
// flag and volume of its sound (`OverlayVideoAudio`). Plain values, compared field by field.
#pragma once

#include "platform/foundation/Uuid.h"

#include <cstdint>
#include <vector>
#include <string>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

struct EmbeddedOverlayVideo {
    Uuid id = Uuid::random();         // new for every import; keys the cached file and frame readers
    std::vector<std::uint8_t> bytes;  // the imported file
    std::string sourceName;           // file name with extension
    std::string filenameExtension = "mov";
    double width = 0;                 // display size of the first video track, pixels
    double height = 0;
    double sourceStart = 0;           // time range of the first video track's media, seconds
    double sourceEnd = 0;

    friend bool operator==(const EmbeddedOverlayVideo&, const EmbeddedOverlayVideo&) = default;
};

// Whether and how loud an overlay video is heard. An item without this record counts as muted.
struct OverlayVideoAudio {
    bool muted = true;
    float volume = 1.0f;

    // The gain players apply: the volume clamped to 0...1, 1 when it is not finite.
    float effectiveVolume() const;

    friend bool operator==(const OverlayVideoAudio&, const OverlayVideoAudio&) = default;
};

// Coded forms: keys are the field names, all required.
void encodeValue(Encoder& encoder, const EmbeddedOverlayVideo& value);
EmbeddedOverlayVideo decodeValue(const Decoder& decoder, CodingTag<EmbeddedOverlayVideo>);
void encodeValue(Encoder& encoder, const OverlayVideoAudio& value);
OverlayVideoAudio decodeValue(const Decoder& decoder, CodingTag<OverlayVideoAudio>);

}  // namespace pivora
