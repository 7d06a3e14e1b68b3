// VideoWriter encodes a movie file from RGBA frames: H.264 or HEVC in MP4 or QuickTime, or ProRes 4444
// (alpha kept) in QuickTime, tagged BT.709, at an exact rational frame rate (frame i at i / rate).
// H.264 and HEVC run at an average bit rate with a rate ceiling of 1.5 times that rate.
//
// Encoding runs on the writer's own thread: append() hands a frame over and returns while earlier
// frames are still being encoded, so whoever draws the frames draws the next one meanwhile. The
// file is written under a hidden temporary name beside the destination and renamed to the
// destination only by a successful finish(); cancel(), a failure or destroying the writer without
// finishing removes the temporary file and stops the thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

enum class VideoWriterCodec { h264, hevc, hevcWithAlpha, proRes4444 };
enum class VideoWriterContainer { mp4, mov };

struct AudioMixSource {
    std::string path;       // the sound file (or a movie with sound)
    double start = 0;       // seconds on the movie's timeline
    double duration = 0;    // seconds played
    double inOffset = 0;    // seconds into the file that play at `start`
    float volume = 1;
    // Seconds of the file per second of the movie: above 1 a retimed stretch plays faster, below 1
    // slower (the pitch follows the speed).
    double speed = 1;
};

// The file a sound source names: its path, or the path of a "file://" address.
std::string mediaFilePathOf(const std::string& pathOrURL);

struct VideoWriterSettings {
    int width = 0;
    int height = 0;
    // Frames per second as an exact fraction: 30/1, 30000/1001.
    int frameRateNumerator = 30;
    int frameRateDenominator = 1;
    VideoWriterCodec codec = VideoWriterCodec::h264;
    VideoWriterContainer container = VideoWriterContainer::mov;
    // Average bits per second for H.264 and HEVC; none lets the encoder choose its quality.
    std::optional<std::int64_t> averageBitRate;
    // Give the movie a silent AAC track (for stores that want an audio track in every movie).
    bool silentAudio = false;
    // Sound files mixed into an AAC track (48 kHz stereo) over the movie's length, the last half
    // second fading to silence. A file that cannot be read is left out of the mix.
    std::vector<AudioMixSource> audioSources;
    // The movie's length in seconds, which the mix covers.
    double duration = 0;
    // Frames handed over but not yet encoded, at most (the pipeline's depth).
    int queueDepth = 3;
    // Called on the encoder thread after each frame is encoded, with the frame's index.
    std::function<void(std::int64_t)> frameEncoded;
};

// The frame rate as the nearest exact fraction: 29.97 → 30000/1001, 23.976 → 24000/1001, 30 → 30/1.
std::pair<int, int> exactFrameRate(double fps);

// The sentence for settings that cannot be written, or none. Checked by the writer before it opens
// the file, so that nothing is rendered for a movie that could not be made.
std::optional<std::string> videoWriterSettingsProblem(const VideoWriterSettings& settings);

class VideoWriter {
public:
    // Opens the temporary file and starts the encoder thread. Throws pivora::Error with a sentence.
    VideoWriter(std::filesystem::path destination, VideoWriterSettings settings);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Hands over the next frame: width × height pixels of RGBA8 (straight alpha, sRGB, rows top to
    // bottom, no padding). Blocks while the queue is full. Throws pivora::Error when encoding failed.
    void append(std::vector<std::uint8_t> rgba);
    // Encodes what is queued, completes the file and moves it to the destination. Throws pivora::Error.
    std::filesystem::path finish();
    // Stops the encoder and deletes the temporary file; nothing appears under the destination.
    void cancel();

    const VideoWriterSettings& settings() const;
    std::int64_t framesEncoded() const;
    // Seconds the encoder thread spent waiting for frames, and spent encoding them.
    double encoderWaitSeconds() const;
    double encoderBusySeconds() const;
    // The temporary file written until finish() (for tests of the clean-up).
    const std::filesystem::path& temporaryPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pivora
