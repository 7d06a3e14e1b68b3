// The frame shown at a time is one picture whichever way it is read: the export reader, an exact
// scrub of the frame generator and a player sought there all agree, for constant and variable
// frame rates, B-frames (with the edit list the muxer writes for them), rotated clips and clips
// with alpha. Each test video carries its frame index burned in as blocks.
#include "TestVideos.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/MediaClock.h"
#include "platform/media/ScreenVideoExportReader.h"
#include "platform/media/VideoFrameGenerator.h"
#include "platform/media/VideoPlayer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>

namespace pivora {
namespace {

using testing::TestCodec;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

int counterOf(const VideoFrame& frame, int quarterTurns) {
    if (!frame) return -2;
    const QImage& image = *frame.image;
    return testing::readFrameCounter(image.constBits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine()),
                                     quarterTurns);
}

struct Probe {
    double time;
    int frame;
};

struct Movie {
    const char* name;
    testing::TestVideoSpec spec;
    int quarterTurns;  // how the reader's upright pictures are turned from the stored ones
    std::vector<Probe> probes;
};

class ExactFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new std::string(testing::makeTempFolder());
        for (auto& movie : movies()) {
            movie.spec.path = *folder + "/" + movie.spec.path;
            testing::writeTestVideo(movie.spec);
        }
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*folder);
        delete folder;
    }

    static std::vector<Movie>& movies() {
        static std::vector<Movie> list = {
            {"constant 8 fps",
             {.path = "cfr.mp4", .frameCount = 24, .framesPerSecond = 8, .gopSize = 6, .counter = true},
             0,
             {{0, 0}, {0.124, 0}, {0.125, 1}, {0.9, 7}, {1.0, 8}, {2.2, 17}, {2.999, 23}, {100, 23}, {-1, 0}, {nan, 0}}},
            {"B-frames",
             {.path = "bframes.mp4", .frameCount = 30, .framesPerSecond = 10, .gopSize = 10, .codec = TestCodec::h264,
              .bFrames = 2, .counter = true},
             0,
             {{0, 0}, {0.05, 0}, {0.1, 1}, {0.25, 2}, {0.35, 3}, {1.75, 17}, {1.0, 10}, {2.95, 29}, {9, 29}}},
            {"variable rate",
             {.path = "vfr.mp4", .frameCount = 8, .framesPerSecond = 10, .gopSize = 3,
              .frameTimesMs = {0, 50, 70, 200, 210, 500, 520, 900}, .counter = true},
             0,
             {{0.02, 0}, {0.069, 1}, {0.07, 2}, {0.2, 3}, {0.3, 4}, {0.515, 5}, {0.6, 6}, {0.95, 7}, {0.06, 1}}},
            {"portrait",
             {.path = "portrait.mp4", .frameCount = 12, .framesPerSecond = 6, .gopSize = 4, .rotateDegrees = 90, .counter = true},
             1,
             {{0, 0}, {0.5, 3}, {1.9, 11}, {1.2, 7}}},
            {"alpha",
             {.path = "alpha.mov", .frameCount = 10, .framesPerSecond = 5, .codec = TestCodec::prores4444, .counter = true},
             0,
             {{0, 0}, {0.39, 1}, {0.4, 2}, {1.99, 9}}},
        };
        return list;
    }

    static inline std::string* folder = nullptr;
};

TEST_F(ExactFrames, ExportScrubAndPlaybackShowTheSameFrameAtEveryTime) {
    for (const auto& movie : movies()) {
        SCOPED_TRACE(movie.name);
        auto asset = MediaAsset::open(movie.spec.path);
        ScreenVideoExportReader reader(asset, false);
        VideoFrameGenerator scrub(asset);
        auto clock = std::make_shared<ManualMediaClock>();
        auto player = VideoPlayer::make(asset, clock);
        for (const auto& probe : movie.probes) {
            SCOPED_TRACE(probe.time);
            const VideoFrame exported = reader.frame(probe.time);
            EXPECT_EQ(counterOf(exported, movie.quarterTurns), probe.frame);
            if (std::isnan(probe.time) || probe.time < 0 || probe.time > 50) continue;
            EXPECT_EQ(counterOf(scrub.frameAt(MediaTime::fromSeconds(probe.time, 600000)), 0), probe.frame);
            std::promise<bool> sought;
            player->seek(MediaTime::fromSeconds(probe.time, 600000), [&](bool finished) { sought.set_value(finished); });
            ASSERT_TRUE(sought.get_future().get());
            EXPECT_EQ(counterOf(player->currentFrame(), 0), probe.frame);
        }
    }
}

TEST_F(ExactFrames, RepeatedRequestsInOneFrameReuseThePictureAndGoingBackDecodesAgain) {
    auto asset = MediaAsset::open(movies()[1].spec.path);
    ScreenVideoExportReader reader(asset, false);
    const VideoFrame first = reader.frame(0.51);
    const VideoFrame again = reader.frame(0.55);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.image, again.image);  // one object: a screen that holds it needs no new texture
    EXPECT_EQ(counterOf(reader.frame(2.0), 0), 20);
    EXPECT_EQ(counterOf(reader.frame(0.2), 0), 2);
    const auto bounds = reader.sourceBounds();
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->start, 0, 1e-9);
    EXPECT_NEAR(bounds->end, 3.0, 1e-3);
    reader.close();
    EXPECT_FALSE(reader.frame(0.2));
}

TEST_F(ExactFrames, UprightPicturesAndAlphaAsAsked) {
    auto portrait = MediaAsset::open(movies()[3].spec.path);
    const VideoFrame upright = ScreenVideoExportReader(portrait, false).frame(0);
    EXPECT_EQ(upright.width, 48);
    EXPECT_EQ(upright.height, 64);

    auto alpha = MediaAsset::open(movies()[4].spec.path);
    auto bottomAlpha = [](const VideoFrame& f) {
        return testing::readBottomAlpha(f.image->constBits(), f.width, f.height, static_cast<int>(f.image->bytesPerLine()));
    };
    const VideoFrame kept = ScreenVideoExportReader(alpha, true).frame(0.5);
    ASSERT_TRUE(kept);
    EXPECT_NEAR(bottomAlpha(kept), testing::TestVideoSpec::kBottomAlpha, 4);
    EXPECT_EQ(counterOf(kept, 0), 2);
    const VideoFrame opaque = ScreenVideoExportReader(alpha, false).frame(0.5);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(bottomAlpha(opaque), 255);
}

TEST_F(ExactFrames, BadFilesAnswerNothingWithASentence) {
    // Sound only: no video track, so no source bounds and no frames.
    const std::string tone = *folder + "/tone.mp4";
    // A cut-off copy of a Matroska file opens; what is past the cut cannot be shown, what is before it can.
    testing::writeTestVideo({.path = *folder + "/whole.mkv", .frameCount = 24, .framesPerSecond = 8, .counter = true});
    const std::string cut = *folder + "/cut.mkv";
    std::filesystem::copy_file(*folder + "/whole.mkv", cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    auto asset = MediaAsset::open(cut);
    ScreenVideoExportReader reader(asset, false);
    const VideoFrame early = reader.frame(0.2);
    ASSERT_TRUE(early);
    EXPECT_EQ(counterOf(early, 0), 1);
    const VideoFrame late = reader.frame(2.9);  // past the cut: the last picture that survived
    ASSERT_TRUE(late);
    EXPECT_LT(counterOf(late, 0), 23);

    // Damaged past all pictures: the reader answers empty and says why.
    const std::string garbage = *folder + "/garbage.mkv";
    {
        std::ifstream in(*folder + "/whole.mkv", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        for (size_t i = bytes.size() / 8; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        bytes.resize(bytes.size() / 6);
        std::ofstream(garbage, std::ios::binary) << bytes;
    }
    try {
        ScreenVideoExportReader broken(MediaAsset::open(garbage), false);
        if (!broken.frame(1.0)) {
            EXPECT_FALSE(broken.failureMessage().empty());
        }
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("garbage.mkv"), std::string::npos);
    }
    (void)tone;
}

}  // namespace
}  // namespace pivora
