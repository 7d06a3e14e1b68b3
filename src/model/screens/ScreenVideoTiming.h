// ScreenVideoTiming: which stretch of a source video a screen clip (or an audio clip) plays and which
// parts of it are slowed down or sped up. It is the one timing format of screen videos: screen
// content units keep it in `videoTiming`, audio clips in `sourceTiming`. Sections are fractions of
// the source interval; parts no section covers play at normal speed. Plain values.
//
// A timing is only ever built from values that pass `isValid`; decoding checks the same rule.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

// Media times of screen videos are counted in ticks of 1/600000 s.
constexpr int kScreenVideoTimescale = 600000;
constexpr double kScreenVideoTick = 1.0 / kScreenVideoTimescale;

struct ScreenVideoRetimeSection {
    double lower = 0;          // fractions of the timing's source interval
    double upper = 1;
    double durationScale = 1;  // output seconds per source second inside the section

    // All finite, 0 <= lower < upper <= 1, durationScale > 0.
    static bool satisfiesInvariant(double lower, double upper, double durationScale);
    // The section, or none for values that break the invariant.
    static std::optional<ScreenVideoRetimeSection> make(double lower, double upper, double durationScale);

    friend bool operator==(const ScreenVideoRetimeSection&, const ScreenVideoRetimeSection&) = default;
};

struct ScreenVideoTiming {
    // One linear piece of the output-to-source mapping. Source times are absolute (they include
    // the timing's sourceStart); output times count from the unit's start.
    struct Segment {
        double sourceStart = 0;
        double sourceDuration = 0;
        double outputStart = 0;
        double outputDuration = 0;
        double rate() const { return sourceDuration / outputDuration; }  // source seconds per output second
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    // What to show at an output time against the playable source range of the media.
    struct SourcePosition {
        double sourceTime = 0;
        double rate = 0;       // 0 whenever outside
        bool outside = true;   // the output time lies outside the playable content
    };

    double sourceStart = 0;     // seconds in the source
    double sourceDuration = 0;  // seconds of source played
    std::vector<ScreenVideoRetimeSection> sections;

    // The timing, or none when the combination fails isValid.
    static std::optional<ScreenVideoTiming> make(double sourceStart, double sourceDuration,
                                                 std::vector<ScreenVideoRetimeSection> sections);

    // The pieces covering the whole output, in order; pieces of no length are left out.
    std::vector<Segment> segments() const;
    // The pieces clipped to the absolute source range lo...hi, each keeping its place on the output axis.
    std::vector<Segment> segments(double lo, double hi) const;
    // Source time at an output time clamped into 0...outputDuration (not a number counts as 0).
    double contentSourceTime(double output) const;
    // As contentSourceTime inside the content; before it and after it the source runs on at rate 1.
    double extendedSourceTime(double output) const;
    // Output time of a source time clamped into the played source interval.
    double outputTime(double source) const;
    // The latest time strictly before end on the 1/600000 s grid, not below notBefore: where the
    // last frame of a stretch ending at `end` is shown.
    static double lastFrameTime(double end, double notBefore);
    // The source time to show, the playback rate and whether the output time is outside the
    // playable source range lower...upper.
    SourcePosition sourceTime(double output, double lower, double upper) const;

    // Editing algebra: each gives none when the result would not be a valid timing.
    // Just the output range a...b; a range reaching before 0 or past the end extends the source
    // interval at rate 1 (never before source time 0).
    std::optional<ScreenVideoTiming> trimmed(double a, double b) const;
    // This timing followed by `right`, which must continue it in the source.
    std::optional<ScreenVideoTiming> joined(const ScreenVideoTiming& right) const;
    std::optional<ScreenVideoTiming> removingSection(std::ptrdiff_t index) const;
    std::optional<ScreenVideoTiming> replacingSection(std::ptrdiff_t index, const ScreenVideoRetimeSection& section) const;
    // The scale of the one section when exactly one spans the whole source interval.
    std::optional<double> wholeIntervalScale() const;
    // No section, or one spanning the whole source interval: the clip plays at one speed.
    bool isUniform() const { return sections.empty() || wholeIntervalScale().has_value(); }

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
