// The records a camera move keeps in its start keyframe for retiming and splitting: the speed
// section of a retimed move (`CameraRetimeSection`), the easing remembered for each half of a split
// move (`CameraSplitEasing`) and what the move looked like before it was split (`CameraSplitOrigin`).
// All three are plain values; the keyframe archive stores each as the JSON of its coded form.
#pragma once

#include "platform/foundation/Uuid.h"


#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

// A sub-interval of a move that plays slower or faster. Fractions of the move's source time.
struct CameraRetimeSection {
    double lower = 0;
    double upper = 1;
    double durationScale = 1;  // output length of the section over its source length

    // All finite, lower >= 0, upper <= 1, upper - lower >= 0.000999999999 and durationScale > 0.
    static bool isValid(double lower, double upper, double durationScale);
    // Throws pivora::Error when the values break the invariant.
    static CameraRetimeSection make(double lower, double upper, double durationScale);

    friend bool operator==(const CameraRetimeSection&, const CameraRetimeSection&) = default;
};

// The easing remembered for one half of a split camera move.
struct CameraSplitEasing {
    std::string name;
    std::int64_t group = 0;  // raw value of EasingGroup
    std::vector<double> controlPoints;
    std::map<std::string, std::vector<double>> propertyCurves;  // canonical property id -> control points

    friend bool operator==(const CameraSplitEasing&, const CameraSplitEasing&) = default;
};

// What a camera move looked like before it was split, so all pieces can be eased as one again.
struct CameraSplitOrigin {
    Uuid familyID;
    std::vector<std::uint8_t> source;  // keyed archive of the source move's two keyframes
    double lower = 0;
    double upper = 1;
    std::map<std::string, std::vector<double>> propertyEnvelopes;

    friend bool operator==(const CameraSplitOrigin&, const CameraSplitOrigin&) = default;
};

// Coded forms. Decoding a section checks its invariant and fails with a data-corrupted
// DecodingError "Invalid retime source interval" at "durationScale"; the other two are not checked.
void encodeValue(Encoder& encoder, const CameraRetimeSection& value);
CameraRetimeSection decodeValue(const Decoder& decoder, CodingTag<CameraRetimeSection>);
void encodeValue(Encoder& encoder, const CameraSplitEasing& value);
CameraSplitEasing decodeValue(const Decoder& decoder, CodingTag<CameraSplitEasing>);
void encodeValue(Encoder& encoder, const CameraSplitOrigin& value);
CameraSplitOrigin decodeValue(const Decoder& decoder, CodingTag<CameraSplitOrigin>);

}  // namespace pivora

namespace pivora {

// The JSON data the keyframe archive stores for each record; none when the value cannot be coded.
// Reading gives none when the data does not decode. (Kept apart from Codable.h for archive code.)
std::optional<std::vector<std::uint8_t>> jsonData(const CameraRetimeSection& value);
std::optional<std::vector<std::uint8_t>> jsonData(const CameraSplitEasing& value);
std::optional<std::vector<std::uint8_t>> jsonData(const CameraSplitOrigin& value);
std::optional<CameraRetimeSection> cameraRetimeSectionFromJSONData(const std::vector<std::uint8_t>& data);
std::optional<CameraSplitEasing> cameraSplitEasingFromJSONData(const std::vector<std::uint8_t>& data);
std::optional<CameraSplitOrigin> cameraSplitOriginFromJSONData(const std::vector<std::uint8_t>& data);

}  // namespace pivora
