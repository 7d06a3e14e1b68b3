// Movies written by VideoWriter, read back with ffprobe and ffmpeg: codec, pixel format (alpha kept
// by ProRes 4444), exact frame rate and frame count, duration, BT.709 tags, the colour of sampled
// frames, the rate control handed to the encoder, and no file left behind by a refusal, a
// failure or a cancel. (The decoder reports ProRes 4444 as 12-bit 4:4:4 with alpha.)
#include "MovieProbe.h"
#include "TestVideos.h"

#include "platform/foundation/Error.h"
#include "platform/media/VideoWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pivora {
namespace {

namespace fs = std::filesystem;
using testing::decodeFrame;
using testing::frameColor;
using testing::probeStream;

std::vector<std::uint8_t> colourFrame(int width, int height, int index, std::uint8_t alpha = 255) {
    const auto c = frameColor(index);
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t p = 0; p < rgba.size(); p += 4) {
        rgba[p] = std::uint8_t(c.r);
        rgba[p + 1] = std::uint8_t(c.g);
        rgba[p + 2] = std::uint8_t(c.b);
        rgba[p + 3] = alpha;
    }
    return rgba;
}

bool near(int a, int b, int tolerance = 12) { return std::abs(a - b) <= tolerance; }

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

struct WriteCase {
    const char* name;
    VideoWriterCodec codec;
    VideoWriterContainer container;
    int num, den, frames;
    bool silentAudio;
    const char* codecName;
    const char* pixelFormat;
    const char* tag;
    double duration;
};

TEST(VideoWriter, WritesExactMoviesThatReadBackFrameByFrame) {
    const WriteCase cases[] = {
        {"h264.mov", VideoWriterCodec::h264, VideoWriterContainer::mov, 30, 1, 12, false, "h264", "yuv420p", "avc1", 0.4},
        {"hevc.mp4", VideoWriterCodec::hevc, VideoWriterContainer::mp4, 30000, 1001, 10, false, "hevc", "yuv420p", "hvc1",
         10 * 1001 / 30000.0},
        {"prores.mov", VideoWriterCodec::proRes4444, VideoWriterContainer::mov, 24, 1, 10, false, "prores",
         "yuva444p12le", "ap4h", 10 / 24.0},
        {"audio.mp4", VideoWriterCodec::h264, VideoWriterContainer::mp4, 25, 1, 10, true, "h264", "yuv420p", "avc1", 0.4},
    };
    const fs::path folder = testing::makeTempFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoWriterSettings settings;
        settings.width = 64;
        settings.height = 48;
        settings.frameRateNumerator = c.num;
        settings.frameRateDenominator = c.den;
        settings.codec = c.codec;
        settings.container = c.container;
        settings.silentAudio = c.silentAudio;
        if (c.codec != VideoWriterCodec::proRes4444) settings.averageBitRate = 400000;
        const bool alpha = c.codec == VideoWriterCodec::proRes4444;
        const fs::path destination = folder / c.name;
        VideoWriter writer(destination, settings);
        for (int i = 0; i < c.frames; ++i) writer.append(colourFrame(64, 48, i, alpha ? 100 : 255));
        EXPECT_EQ(writer.finish(), destination);
        EXPECT_EQ(writer.framesEncoded(), c.frames);

        auto facts = probeStream(destination.string());
        EXPECT_EQ(facts["codec_name"], c.codecName);
        EXPECT_EQ(facts["pix_fmt"], c.pixelFormat);
        EXPECT_EQ(facts["codec_tag_string"], c.tag);
        EXPECT_EQ(facts["r_frame_rate"], std::to_string(c.num) + "/" + std::to_string(c.den));
        EXPECT_EQ(facts["nb_read_frames"], std::to_string(c.frames));
        EXPECT_EQ(facts["width"], "64");
        EXPECT_EQ(facts["height"], "48");
        EXPECT_EQ(facts["color_primaries"], "bt709");
        EXPECT_EQ(facts["color_transfer"], "bt709");
        EXPECT_EQ(facts["color_space"], "bt709");
        EXPECT_NEAR(std::stod(facts["format.duration"]), c.duration, c.silentAudio ? 0.03 : 0.002);
        EXPECT_EQ(probeStream(destination.string(), "a")["codec_name"], c.silentAudio ? "aac" : "");

        for (int index : {0, c.frames / 2, c.frames - 1}) {
            const auto pixels = decodeFrame(destination.string(), index);
            ASSERT_EQ(pixels.size(), std::size_t(64 * 48 * 4)) << "frame " << index;
            const std::uint8_t* centre = pixels.data() + (24 * 64 + 32) * 4;
            const auto expected = frameColor(index);
            EXPECT_TRUE(near(centre[0], expected.r) && near(centre[1], expected.g) && near(centre[2], expected.b))
                << "frame " << index << " decoded as " << int(centre[0]) << "," << int(centre[1]) << ","
                << int(centre[2]);
            if (alpha) {
                EXPECT_TRUE(near(centre[3], 100, 2)) << "alpha " << int(centre[3]);
            }
        }
    }
    // Only the finished movies are in the folder: no temporary file stayed.
    EXPECT_EQ(filesIn(folder).size(), std::size(cases));
}

TEST(VideoWriter, HandsTheEncoderAnAverageRateWithACeilingOneAndAHalfTimesIt) {
    const fs::path folder = testing::makeTempFolder();
    VideoWriterSettings settings;
    settings.width = 64;
    settings.height = 64;
    settings.averageBitRate = 200000;
    VideoWriter writer(folder / "rate.mov", settings);
    for (int i = 0; i < 5; ++i) writer.append(colourFrame(64, 64, i));
    writer.finish();
    std::ifstream file(folder / "rate.mov", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The encoder records its options in the stream (rates in kb/s).
    EXPECT_NE(bytes.find("rc=abr"), std::string::npos);
    EXPECT_NE(bytes.find("bitrate=200 "), std::string::npos);
    EXPECT_NE(bytes.find("vbv_maxrate=300 "), std::string::npos);
    EXPECT_NE(bytes.find("keyint=30 "), std::string::npos);
}

TEST(VideoWriter, RefusesSettingsItCannotWriteBeforeMakingAFile) {
    struct Case {
        VideoWriterCodec codec;
        VideoWriterContainer container;
        int width, num;
        const char* sentence;
    } cases[] = {
        {VideoWriterCodec::hevcWithAlpha, VideoWriterContainer::mov, 64, 30, "Choose ProRes 4444"},
        {VideoWriterCodec::proRes4444, VideoWriterContainer::mp4, 64, 30, "Choose the MOV file type"},
        {VideoWriterCodec::h264, VideoWriterContainer::mov, 1, 30, "cannot be written"},
        {VideoWriterCodec::h264, VideoWriterContainer::mov, 64, 0, "frame rate"},
    };
    const fs::path folder = testing::makeTempFolder();
    for (const auto& c : cases) {
        VideoWriterSettings settings;
        settings.width = c.width;
        settings.height = 64;
        settings.codec = c.codec;
        settings.container = c.container;
        settings.frameRateNumerator = c.num;
        try {
            VideoWriter writer(folder / "refused.mov", settings);
            ADD_FAILURE() << "accepted: " << c.sentence;
        } catch (const Error& e) {
            EXPECT_NE(e.message().find(c.sentence), std::string::npos) << e.message();
        }
    }
    EXPECT_TRUE(filesIn(folder).empty());
}

TEST(VideoWriter, AFolderThatCannotBeWrittenFailsWithTheWritersSentence) {
    VideoWriterSettings settings;
    settings.width = 64;
    settings.height = 64;
    try {
        VideoWriter writer("/proc/no-such-folder/movie.mov", settings);
        ADD_FAILURE() << "a movie was opened in a missing folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().rfind("Movie writer could not start: ", 0), 0u) << e.message();
    }
}

TEST(VideoWriter, CancellingOrDroppingAnUnfinishedMovieLeavesNoFile) {
    const fs::path folder = testing::makeTempFolder();
    VideoWriterSettings settings;
    settings.width = 64;
    settings.height = 64;
    {
        VideoWriter writer(folder / "cancelled.mov", settings);
        for (int i = 0; i < 6; ++i) writer.append(colourFrame(64, 64, i));
        EXPECT_TRUE(fs::exists(writer.temporaryPath()));
        writer.cancel();
        EXPECT_THROW(writer.append(colourFrame(64, 64, 6)), Error);
    }
    {
        VideoWriter writer(folder / "dropped.mov", settings);
        for (int i = 0; i < 6; ++i) writer.append(colourFrame(64, 64, i));
    }
    EXPECT_TRUE(filesIn(folder).empty());
}

TEST(VideoWriter, AFrameTooSmallForTheMovieFailsTheExport) {
    const fs::path folder = testing::makeTempFolder();
    VideoWriterSettings settings;
    settings.width = 64;
    settings.height = 64;
    VideoWriter writer(folder / "short.mov", settings);
    writer.append(std::vector<std::uint8_t>(16));
    try {
        writer.finish();
        ADD_FAILURE() << "a movie with a broken frame was finished";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().rfind("Could not append a video frame: ", 0), 0u) << e.message();
    }
    EXPECT_TRUE(filesIn(folder).empty());
}

// A 440 Hz tone of `seconds` at 44.1 kHz, written by FFmpeg's own generator.
fs::path writeTone(const fs::path& file, int seconds) {
    std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) + " -ar 44100 " +
                 testing::quoted(file.string()))
                    .c_str());
    return file;
}

// A movie's sound as one channel of 48 kHz samples.
std::vector<float> monoSamples(const fs::path& movie) {
    const std::string raw =
        testing::runCapturing("ffmpeg -v error -i " + testing::quoted(movie.string()) + " -f f32le -ac 1 -ar 48000 - 2>/dev/null");
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

// Root mean square of the first channel between two times of a movie's sound.
double loudness(const std::vector<float>& samples, double from, double to) {
    double sum = 0;
    std::size_t count = 0;
    for (auto n = std::size_t(from * 48000); n < std::size_t(to * 48000) && n < samples.size(); ++n, ++count)
        sum += double(samples[n]) * samples[n];
    return count ? std::sqrt(sum / double(count)) : 0;
}

TEST(VideoWriter, MixesSoundFilesAtTheirPlaceOnTheTimeline) {
    const fs::path folder = testing::makeTempFolder();
    const auto tone = writeTone(folder / "tone file.wav", 2);
    ASSERT_TRUE(fs::exists(tone));
    VideoWriterSettings settings;
    settings.width = 64;
    settings.height = 64;
    settings.duration = 2;
    // 0.5 s of the tone, from 1 s into the file, placed at 0.5 s; a missing file is left out.
    settings.audioSources = {{"file://" + folder.string() + "/tone%20file.wav", 0.5, 0.5, 1.0, 1.0f},
                             {(folder / "missing.wav").string(), 0, 2, 0, 1.0f}};
    VideoWriter writer(folder / "sound.mp4", settings);
    for (int i = 0; i < 60; ++i) writer.append(colourFrame(64, 64, i));
    writer.finish();
    EXPECT_EQ(probeStream((folder / "sound.mp4").string(), "a")["codec_name"], "aac");
    EXPECT_EQ(probeStream((folder / "sound.mp4").string())["nb_read_frames"], "60");
    const std::vector<float> samples = monoSamples(folder / "sound.mp4");
    EXPECT_LT(loudness(samples, 0.05, 0.4), 0.01) << "silent before the clip";
    // The generated tone peaks at 1/8 of full scale: its root mean square is 0.125 / √2.
    EXPECT_NEAR(loudness(samples, 0.6, 0.9), 0.125 / std::sqrt(2.0), 0.01) << "the tone plays in its place";
    EXPECT_LT(loudness(samples, 1.1, 1.4), 0.01) << "silent after the clip";
}

TEST(VideoWriter, RetimedSoundPlaysAtItsSpeed) {
    const fs::path folder = testing::makeTempFolder();
    const auto tone = writeTone(folder / "tone.wav", 3);
    ASSERT_TRUE(fs::exists(tone));
    VideoWriterSettings settings;
    settings.width = 64;
    settings.height = 64;
    settings.duration = 2;
    // 0...0.5 s plays the tone twice as fast (an octave up); 1...1.5 s at half speed (an octave down).
    settings.audioSources = {{tone.string(), 0, 0.5, 0, 1.0f, 2.0}, {tone.string(), 1, 0.5, 1, 1.0f, 0.5}};
    VideoWriter writer(folder / "speed.mp4", settings);
    for (int i = 0; i < 60; ++i) writer.append(colourFrame(64, 64, i));
    writer.finish();
    const std::vector<float> samples = monoSamples(folder / "speed.mp4");
    // Rising zero crossings per second give the frequency.
    auto frequency = [&](double from, double to) {
        int crossings = 0;
        for (auto n = std::size_t(from * 48000) + 1; n < std::size_t(to * 48000) && n < samples.size(); ++n)
            if (samples[n - 1] < 0 && samples[n] >= 0) ++crossings;
        return crossings / (to - from);
    };
    EXPECT_NEAR(frequency(0.1, 0.4), 880, 20);
    EXPECT_NEAR(frequency(1.1, 1.4), 220, 20);
    EXPECT_LT(loudness(samples, 0.6, 0.9), 0.01) << "a stretch ends where its length says";
}

TEST(VideoWriter, FrameRatesBecomeExactFractions) {
    const std::pair<double, std::pair<int, int>> cases[] = {
        {30, {30, 1}}, {29.97, {30000, 1001}}, {23.976, {24000, 1001}}, {59.94, {60000, 1001}}, {12.5, {25, 2}},
        {0, {0, 1}}};
    for (const auto& [fps, expected] : cases) EXPECT_EQ(exactFrameRate(fps), expected) << fps;
}

}  // namespace
}  // namespace pivora
