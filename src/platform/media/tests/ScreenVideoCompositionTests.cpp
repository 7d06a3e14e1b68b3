// A screen's preview composition: which clips share one composition, which source frame shows at a
// movie time (read from the counter burned into each frame), and the sound of retimed stretches:
// in step with the pictures and at the pitch of the file.
#include "MovieProbe.h"
#include "TestVideos.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/ScreenVideoComposition.h"
#include "platform/media/ScreenVideoExportReader.h"
#include "platform/media/VideoWriter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace pivora {
namespace {

using Piece = ScreenVideoCompositionPiece;

std::shared_ptr<const MediaAsset> counterVideo(const std::string& folder, const std::string& name, int width = 64,
                                               double rotate = 0) {
    testing::TestVideoSpec video;
    video.path = folder + "/" + name + ".mp4";
    video.width = width;
    video.frameCount = 32;
    video.framesPerSecond = 8;
    video.counter = true;
    video.rotateDegrees = rotate;
    testing::writeTestVideo(video);
    return MediaAsset::open(video.path);
}

ScreenVideoCompositionSource source(std::string id, double start, std::shared_ptr<const MediaAsset> asset,
                                    std::vector<Piece> pieces, bool timed = true) {
    return {std::move(id), start, std::move(asset), [pieces](double, double) { return pieces; }, timed};
}

class ScreenCompositionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new std::string(testing::makeTempFolder());
        first = new std::shared_ptr<const MediaAsset>(counterVideo(*folder, "first"));
        second = new std::shared_ptr<const MediaAsset>(counterVideo(*folder, "second"));
        wider = new std::shared_ptr<const MediaAsset>(counterVideo(*folder, "wider", 96));
        turned = new std::shared_ptr<const MediaAsset>(counterVideo(*folder, "turned", 64, 90));
    }
    static inline std::string* folder = nullptr;
    static inline std::shared_ptr<const MediaAsset>* first = nullptr;
    static inline std::shared_ptr<const MediaAsset>* second = nullptr;
    static inline std::shared_ptr<const MediaAsset>* wider = nullptr;
    static inline std::shared_ptr<const MediaAsset>* turned = nullptr;
};

TEST_F(ScreenCompositionTest, ClipsOfOneSizeShareOneCompositionAndOthersGetTheirOwn) {
    // Two clips at 0 s and 5 s, given in either order: one composition, the second clip's piece at 5 s.
    for (bool reversed : {false, true}) {
        std::vector<ScreenVideoCompositionSource> sources = {source("a", 0, *first, {{0, 2, 0, 2}}),
                                                             source("b", 5, *second, {{1, 2, 0, 2}})};
        if (reversed) std::swap(sources[0], sources[1]);
        const auto map = ScreenVideoComposition::buildPreviewCompositions(sources);
        ASSERT_EQ(map.size(), 2u);
        EXPECT_EQ(map.at("a"), map.at("b"));
        const auto& placements = map.at("a")->placements();
        ASSERT_EQ(placements.size(), 2u);
        EXPECT_EQ(placements[0].unitID, "a");
        EXPECT_DOUBLE_EQ(placements[1].compositionStart, 5);
    }
    // One clip without a timing of its own plays on its own player; with one, it is composed.
    EXPECT_TRUE(ScreenVideoComposition::buildPreviewCompositions({source("a", 0, *first, {{0, 2, 0, 2}}, false)}).empty());
    EXPECT_EQ(ScreenVideoComposition::buildPreviewCompositions({source("a", 0, *first, {{0, 2, 0, 2}})}).size(), 1u);
    EXPECT_TRUE(ScreenVideoComposition::buildPreviewCompositions({}).empty());

    // Sizes differ: no joint composition; each timed clip gets its own, the others none.
    const auto split = ScreenVideoComposition::buildPreviewCompositions(
        {source("a", 0, *first, {{0, 2, 0, 2}}), source("w", 3, *wider, {{0, 2, 0, 2}}),
         source("u", 6, *second, {{0, 2, 0, 2}}, false)});
    ASSERT_EQ(split.size(), 2u);
    EXPECT_NE(split.at("a"), split.at("w"));
    EXPECT_FALSE(split.count("u"));
    // A quarter-turned clip of the same stored size cannot share one either.
    const auto turnedSplit = ScreenVideoComposition::buildPreviewCompositions(
        {source("a", 0, *first, {{0, 2, 0, 2}}), source("t", 3, *turned, {{0, 2, 0, 2}})});
    ASSERT_EQ(turnedSplit.size(), 2u);
    EXPECT_NE(turnedSplit.at("a"), turnedSplit.at("t"));

    // Pieces shorter than one tick are left out; a source without video is passed over.
    const auto sparse = ScreenVideoComposition::rebuild(
        {source("a", 0, *first, {{0, 1, 0, 1}, {1, 1e-9, 1, 1e-9}}), source("none", 2, nullptr, {{0, 1, 0, 1}})});
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->placements().size(), 1u);
}

TEST_F(ScreenCompositionTest, EachMovieTimeShowsTheExpectedSourceFrame) {
    // Clip a: 0...1 s of its file at normal speed, then 1...2 s stretched to 2 s (half speed).
    // Clip b starts at 4 s: 2...3 s of its file played twice as fast (0.5 s).
    const auto composition = ScreenVideoComposition::rebuild(
        {source("a", 0, *first, {{0, 1, 0, 1}, {1, 1, 1, 2}}), source("b", 4, *second, {{2, 1, 0, 0.5}})});
    ASSERT_TRUE(composition);
    ScreenVideoExportReader readerA(*first, false), readerB(*second, false);
    struct Case {
        double time;
        std::optional<int> frame;  // at 8 frames per second; none between clips
        const char* unit;
        double rate;
    };
    const Case cases[] = {
        {0.0, 0, "a", 1},     {0.51, 4, "a", 1},  {1.0, 8, "a", 0.5},   {1.5, 10, "a", 0.5}, {2.99, 15, "a", 0.5},
        {3.2, std::nullopt, "", 0}, {4.0, 16, "b", 2}, {4.25, 20, "b", 2}, {4.49, 23, "b", 2}, {4.5, std::nullopt, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const auto location = composition->locate(c.time);
        ASSERT_EQ(location.has_value(), c.frame.has_value());
        if (!location) continue;
        EXPECT_EQ(location->unitID, c.unit);
        EXPECT_DOUBLE_EQ(location->rate, c.rate);
        auto& reader = location->unitID == "a" ? readerA : readerB;
        const VideoFrame frame = reader.frame(location->sourceTime);
        ASSERT_TRUE(frame);
        const QImage& image = *frame.image;
        EXPECT_EQ(testing::readFrameCounter(image.constBits(), image.width(), image.height(), int(image.bytesPerLine())),
                  *c.frame);
    }
}

// A movie whose sound is silent for its first second and then a 440 Hz tone.
std::string toneMovie(const std::string& folder) {
    const std::string path = folder + "/tone.mp4";
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=8:duration=4 -f lavfi -i "
        "'aevalsrc=if(gte(t\\,1)\\,0.5*sin(2*PI*440*t)\\,0):s=48000:d=4' -c:v mpeg4 -c:a aac -shortest " +
        testing::quoted(path);
    if (std::system(command.c_str()) != 0) return {};
    return path;
}

// Rising zero crossings per second over [from, to) of interleaved stereo at 48 kHz.
double frequency(const std::vector<float>& samples, double from, double to) {
    int crossings = 0;
    for (size_t n = size_t(from * 48000) + 1; n < size_t(to * 48000) && n * 2 < samples.size(); ++n)
        if (samples[(n - 1) * 2] < 0 && samples[n * 2] >= 0) ++crossings;
    return crossings / (to - from);
}

// Where the tone begins: the first frame louder than a quiet level.
double onset(const std::vector<float>& samples) {
    for (size_t n = 0; n * 2 < samples.size(); ++n)
        if (std::abs(samples[n * 2]) > 0.1f) return double(n) / 48000;
    return -1;
}

// The loudest left sample over [from, to) of interleaved stereo at 48 kHz.
float peak(const std::vector<float>& samples, double from, double to) {
    float loudest = 0;
    for (size_t n = size_t(from * 48000); n < size_t(to * 48000) && n * 2 < samples.size(); ++n)
        loudest = std::max(loudest, std::abs(samples[n * 2]));
    return loudest;
}

TEST(ScreenCompositionSound, RetimedStretchesKeepThePitchAndStayInStepWithThePictures) {
    const std::string folder = testing::makeTempFolder();
    const std::string path = toneMovie(folder);
    if (path.empty()) GTEST_SKIP() << "FFmpeg's command-line tool could not write the test movie";
    const auto asset = MediaAsset::open(path);
    ASSERT_TRUE(asset->hasAudio());

    struct Case {
        const char* name;
        double outputDuration;  // for the file's first 3 s
        double expectedOnset;   // where the tone begins in the output
    };
    for (const Case& c : {Case{"as recorded", 3, 1}, Case{"twice as fast", 1.5, 0.5}, Case{"half as fast", 6, 2}}) {
        SCOPED_TRACE(c.name);
        const auto composition = ScreenVideoComposition::rebuild({source("a", 0, asset, {{0, 3, 0, c.outputDuration}})});
        ASSERT_TRUE(composition);
        const auto samples = composition->audio(0, c.outputDuration);
        EXPECT_EQ(samples.size(), size_t(std::llround(c.outputDuration * 48000)) * 2);
        EXPECT_NEAR(onset(samples), c.expectedOnset, 0.05) << "the sound stays in step with the pictures";
        EXPECT_NEAR(frequency(samples, c.expectedOnset + 0.1, c.outputDuration - 0.1), 440, 12) << "the pitch is kept";
    }

    // A window of the composition: silence before the clip, the clip's sound where it plays.
    const auto later = ScreenVideoComposition::rebuild({source("a", 1, asset, {{1, 2, 0, 1}})});
    ASSERT_TRUE(later);
    const auto window = later->audio(0.5, 2.0);
    EXPECT_EQ(window.size(), size_t(2.0 * 48000) * 2);
    EXPECT_NEAR(onset(window), 0.5, 0.05);
    EXPECT_NEAR(frequency(window, 0.6, 1.4), 440, 12);
    EXPECT_EQ(onset(std::vector<float>(window.begin() + 48000 * 2 * 16 / 10, window.end())), -1) << "silent after";
}

// The sound the canvas plays: sources named by address, each at its speed and volume, added up.
TEST(ScreenCompositionSound, AMixPlaysEachSourceAtItsSpeedAndVolume) {
    const std::string folder = testing::makeTempFolder();
    const std::string path = toneMovie(folder);
    if (path.empty()) GTEST_SKIP() << "FFmpeg's command-line tool could not write the test movie";
    // The file's first 2 s twice as fast from 1 s on: alone at full volume, then at half volume
    // beside a muted copy and a missing file.
    const AudioMixSource fast{"file://" + path, 1, 1, 0, 1.0f, 2};
    AudioMixSource halfFast = fast;
    halfFast.volume = 0.5f;
    const auto full = mixedStretchedAudio({fast}, 0, 3);
    const auto mix = mixedStretchedAudio({halfFast, {"file://" + path, 0, 3, 0, 0.0f, 1}, {folder + "/gone.mp4", 0, 3, 0, 1.0f, 1}}, 0, 3);
    ASSERT_EQ(mix.size(), size_t(3 * 48000) * 2);
    ASSERT_EQ(full.size(), mix.size());
    EXPECT_NEAR(onset(full), 1.5, 0.05) << "the file's tone at 1 s, twice as fast from 1 s on";
    EXPECT_GT(peak(full, 1.55, 1.95), 0.15f);
    EXPECT_NEAR(frequency(full, 1.6, 1.95), 440, 25) << "the pitch is kept";
    for (size_t i = 0; i < mix.size(); ++i) ASSERT_NEAR(mix[i], 0.5f * full[i], 1e-6) << "sample " << i;
    EXPECT_LT(peak(full, 0, 1.45), 0.01) << "silent before the tone";
    EXPECT_LT(peak(full, 2.05, 3), 0.01) << "silent after the source";
}

// Played stretch by stretch, a faster source sounds as it does stretched whole: no seam where one
// stretch meets the next.
TEST(ScreenCompositionSound, AMixPlayedInStretchesHasNoSeams) {
    const std::string folder = testing::makeTempFolder();
    const std::string path = toneMovie(folder);
    if (path.empty()) GTEST_SKIP() << "FFmpeg's command-line tool could not write the test movie";
    const StretchedAudioMix mix({{"file://" + path, 1, 1, 0, 0.5f, 2}});
    std::vector<float> played;
    for (int step = 0; step < 15; ++step) {
        const auto stretch = mix.render(step * 0.2, 0.2, 48000);
        ASSERT_EQ(stretch.size(), size_t(0.2 * 48000) * 2);
        played.insert(played.end(), stretch.begin(), stretch.end());
    }
    const auto whole = stretchedAudio(path, 0, 2, 1);
    for (size_t n = 0; n < played.size() / 2; ++n) {
        const float expected = n >= 48000 && n < 96000 ? 0.5f * whole[(n - 48000) * 2] : 0.f;
        ASSERT_NEAR(played[n * 2], expected, 1e-6) << "frame " << n;
    }
    EXPECT_GT(peak(played, 1.6, 1.9), 0.1f) << "the tone is there";
}

TEST(ScreenCompositionSound, AFileThatCannotBeOpenedIsAnError) {
    EXPECT_ANY_THROW(stretchedAudio("/nonexistent/movie.mp4", 0, 1, 2));
    // Nothing to stretch gives silence of the asked length.
    EXPECT_EQ(stretchedAudio("/nonexistent/movie.mp4", 0, 0, 1).size(), 48000u * 2);
}

}  // namespace
}  // namespace pivora
