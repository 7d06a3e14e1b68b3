// ScreenVideoTiming: which stretch of a source video a screen clip (or an audio clip) plays and which
// parts of it are slowed down or sped up. It is the one timing format of screen videos: screen
// content units keep it in `videoTiming`, audio clips in `sourceTiming`. Sections are fractions of
// the source interval; parts no section covers play at normal speed. Plain values.
//
// A timing is only ever built from values that pass `isValid`; decoding checks the same rule.
#pragma once

#include <optional>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

struct ScreenVideoRetimeSection {
    double lower = 0;          // fractions of the timing's source interval
    double upper = 1;
    double durationScale = 1;  // output seconds per source second inside the section

    // All finite, 0 <= lower < upper <= 1, durationScale > 0.
    static bool satisfiesInvariant(double lower, double upper, double durationScale);

    friend bool operator==(const ScreenVideoRetimeSection&, const ScreenVideoRetimeSection&) = default;
};

struct ScreenVideoTiming {
    double sourceStart = 0;     // seconds in the source
    double sourceDuration = 0;  // seconds of source played
    std::vector<ScreenVideoRetimeSection> sections;

    // Sections ascending without overlap (touching is fine), sourceStart finite and >= 0,
    // sourceDuration finite and > 0, a finite source end after the start, and a positive finite
    // output duration.
    static bool isValid(const std::vector<ScreenVideoRetimeSection>& sections, double sourceStart,
                        double sourceDuration);
    // The length on the timeline, evaluated in a fixed order because other operations compare it
    // exactly.
    double outputDuration() const;
    static double outputDuration(const std::vector<ScreenVideoRetimeSection>& sections, double sourceDuration);

    friend bool operator==(const ScreenVideoTiming&, const ScreenVideoTiming&) = default;
};

// Coded forms: a section as "lower", "upper", "durationScale" (checked: "Invalid screen-video retime
// section" at "durationScale"); a timing as "sourceStart" (absent: 0), "sourceDuration", "sections"
// (legacy single "section" read when "sections" is absent), checked by isValid ("Invalid
// screen-video source interval or overlapping retime sections" at "sections").
void encodeValue(Encoder& encoder, const ScreenVideoRetimeSection& value);
ScreenVideoRetimeSection decodeValue(const Decoder& decoder, CodingTag<ScreenVideoRetimeSection>);
void encodeValue(Encoder& encoder, const ScreenVideoTiming& value);
ScreenVideoTiming decodeValue(const Decoder& decoder, CodingTag<ScreenVideoTiming>);

}  // namespace pivora
