// The preview composition of one device screen: the videos of the screen's clips laid at their
// places on the movie's time line, each retimed stretch scaled to its output length, so that one
// clock (the movie time) tells which source frame shows and which sound plays. Between clips the
// composition holds nothing.
//
// Pictures: `locate` gives the file, the time in it and the playback rate for a movie time. Sound:
// `audio` gives the composition's samples for a stretch of movie time, each piece's sound stretched
// or squeezed to its output length through FFmpeg's `atempo` filter, so a faster section plays its
// sound faster at the same pitch, and silence where nothing plays.
//
// Building reads each file's headers (and, for sound, decodes it), so it runs off the main thread.
// A built composition is immutable and may be shared by any number of threads.
#pragma once

#include "platform/foundation/Geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class MediaAsset;
struct AudioMixSource;

// One stretch of a clip: the source range [sourceStart, sourceStart + sourceDuration) plays over
// [outputStart, outputStart + outputDuration), the output relative to the clip's start.
struct ScreenVideoCompositionPiece {
    double sourceStart = 0;
    double sourceDuration = 0;
    double outputStart = 0;
    double outputDuration = 0;
};

struct ScreenVideoCompositionSource {
    std::string unitID;
    double start = 0;  // where the clip starts on the movie
    std::shared_ptr<const MediaAsset> asset;
    // The clip's stretches for the file's playable source range (start, end in seconds).
    std::function<std::vector<ScreenVideoCompositionPiece>(double sourceStart, double sourceEnd)> pieces;
    // Whether the clip carries a timing of its own (trimmed or retimed); a lone clip without one
    // plays on its own player instead.
    bool hasStoredTiming = false;
};

class ScreenVideoComposition {
public:
    // A piece as it lies in the composition, in movie time.
    struct Placement {
        std::string unitID;
        std::shared_ptr<const MediaAsset> asset;
        double compositionStart = 0;
        double compositionDuration = 0;
        double sourceStart = 0;
        double sourceDuration = 0;
    };
    struct Location {
        std::shared_ptr<const MediaAsset> asset;
        std::string unitID;
        double sourceTime = 0;
        double rate = 1;  // source seconds per movie second
    };

    // One composition of every source (sorted by start); none when a source's picture size or
    // rotation differs from the first one's, or when nothing could be placed. Sources without video
    // or without a playable range are left out.
    static std::shared_ptr<const ScreenVideoComposition> rebuild(const std::vector<ScreenVideoCompositionSource>& sources);
    // One composition for all the sources, else one per source with a stored timing; the result maps
    // each composed clip's id to its composition. Empty for no sources and for one clip without a
    // stored timing.
    static std::map<std::string, std::shared_ptr<const ScreenVideoComposition>>
    buildPreviewCompositions(const std::vector<ScreenVideoCompositionSource>& sources);

    const std::vector<Placement>& placements() const { return m_placements; }
    bool contains(const std::string& unitID) const;
    // The source frame at a movie time; none between clips.
    std::optional<Location> locate(double time) const;
    // The end of the last piece.
    double duration() const;

    // Stereo sound, interleaved left/right 32-bit float samples at sampleRate, for the movie time
    // [from, from + duration): exactly round(duration * sampleRate) frames. Files without sound and
    // times without a piece are silent. Blocks while it decodes.
    std::vector<float> audio(double from, double duration, int sampleRate = 48000) const;

private:
    std::vector<Placement> m_placements;
};

// The sound of [sourceStart, sourceStart + sourceDuration) of the file at path, stretched or squeezed
// to outputDuration with its pitch kept: interleaved stereo float at sampleRate, exactly
// round(outputDuration * sampleRate) frames (silence where the file has no sound). Throws
// pivora::Error for a file that cannot be opened.
std::vector<float> stretchedAudio(const std::string& path, double sourceStart, double sourceDuration,
                                  double outputDuration, int sampleRate = 48000);

// The mix of the sources' sounds over the movie time [from, from + duration): each source's file
// plays from its in-offset at its speed with the pitch kept, scaled by its volume; the sources are
// added up. Interleaved stereo float at sampleRate, exactly round(duration * sampleRate) frames;
// files that cannot be opened or have no sound are silent. Blocks while it decodes.
std::vector<float> mixedStretchedAudio(const std::vector<AudioMixSource>& sources, double from, double duration,
                                       int sampleRate = 48000);

// The same mix for a player that asks for it stretch by stretch: a source played faster or slower
// is stretched whole the first time it is heard and kept (up to a byte limit), so the stretches fit
// together without a seam; other sources are decoded for each stretch. Any thread.
class StretchedAudioMix {
public:
    explicit StretchedAudioMix(std::vector<AudioMixSource> sources, size_t keptBytes = 64u << 20);
    ~StretchedAudioMix();
    std::vector<float> render(double from, double duration, int sampleRate) const;

private:
    struct Kept;
    std::vector<AudioMixSource> m_sources;
    std::unique_ptr<Kept> m_kept;
};

}  // namespace pivora
