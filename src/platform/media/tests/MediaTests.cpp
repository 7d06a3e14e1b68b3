#include "TestVideos.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaClock.h"
#include "platform/media/VideoFrameGenerator.h"
#include "platform/media/VideoPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace pivora {
namespace {

using testing::frameColor;
using testing::Rgb;

// Made once for the whole suite: encoding is the slow part.
class MediaFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new std::string(testing::makeTempFolder());
        testing::writeTestVideo({file("plain.mp4")});
        testing::writeTestVideo({file("plain.mkv")});
        testing::writeTestVideo({.path = file("onekey.mp4"), .gopSize = 16});  // key frame only at the start
        testing::writeTestVideo({.path = file("portrait.mp4"), .rotateDegrees = 90});
        testing::writeTestVideo({.path = file("turned.mp4"), .rotateDegrees = 270});
        testing::writeTestVideo({.path = file("upside.mp4"), .rotateDegrees = 180});
        std::ofstream(file("notes.txt")) << "These are notes, not a movie.\n";
        writeSilence(file("tone.wav"), 8000, 12000);  // 1.5 s of sound, no pictures
        auto size = std::filesystem::file_size(file("plain.mp4"));
        std::filesystem::copy_file(file("plain.mp4"), file("cut.mp4"));
        std::filesystem::resize_file(file("cut.mp4"), size / 2);
        // Matroska keeps its index up front, so a cut copy still opens and plays what is left.
        std::filesystem::copy_file(file("plain.mkv"), file("cut.mkv"));
        std::filesystem::resize_file(file("cut.mkv"), std::filesystem::file_size(file("plain.mkv")) * 6 / 10);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*folder);
        delete folder;
        folder = nullptr;
    }
    static std::string file(const std::string& name) { return *folder + "/" + name; }

    // A mono 16-bit PCM WAV file of silence.
    static void writeSilence(const std::string& path, uint32_t rate, uint32_t samples) {
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        u32(36 + samples * 2);
        out << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        out << "data";
        u32(samples * 2);
        std::string zeros(samples * 2, '\0');
        out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }

    static inline std::string* folder = nullptr;
};

// Frame index whose colour the picture's centre shows, or -1.
int frameIndexOf(const VideoFrame& frame) {
    if (!frame) return -1;
    QColor c = frame.image->pixelColor(frame.width / 2, frame.height / 2);
    for (int i = 0; i < 16; ++i) {
        Rgb e = frameColor(i);
        if (std::abs(c.red() - e.r) <= 14 && std::abs(c.green() - e.g) <= 14 && std::abs(c.blue() - e.b) <= 14) return i;
    }
    return -1;
}

MediaTime at(double seconds) { return MediaTime::fromSeconds(seconds, 90000); }

TEST_F(MediaFiles, AssetDescribesItsVideoTrack) {
    struct Case {
        const char* name;
        double rotation;
        int quarterTurns;
        Size presentation;
    };
    const Case cases[] = {
        {"plain.mp4", 0, 0, {64, 48}},
        {"plain.mkv", 0, 0, {64, 48}},
        {"portrait.mp4", 90, 1, {48, 64}},
        {"turned.mp4", -90, 3, {48, 64}},
        {"upside.mp4", 180, 2, {64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = MediaAsset::open(file(c.name));
        EXPECT_TRUE(asset->hasVideo());
        EXPECT_FALSE(asset->hasAudio());
        EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.002);
        EXPECT_EQ(asset->naturalSize(), (Size{64, 48}));
        EXPECT_DOUBLE_EQ(asset->preferredRotationDegrees(), c.rotation);
        EXPECT_EQ(asset->preferredQuarterTurns(), c.quarterTurns);
        EXPECT_EQ(asset->presentationSize(), c.presentation);
        EXPECT_NEAR(asset->nominalFrameRate(), 8.0, 1e-9);
    }
    // An unrotated track reads exactly 0, never -0 or a hair off it.
    EXPECT_FALSE(std::signbit(MediaAsset::open(file("plain.mp4"))->preferredRotationDegrees()));
}

TEST_F(MediaFiles, FilesThatAreNoMovieAreRefusedWithASentence) {
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {file("missing.mp4"), "could not be found"},
        {file("notes.txt"), "is not a video or audio file"},
        {file("cut.mp4"), "is not a video or audio file"},
        {*folder, "is not a video or audio file"},
        {"concat:" + file("plain.mp4"), "could not be found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            MediaAsset::open(c.path);
            ADD_FAILURE() << "opened";
        } catch (const Error& error) {
            std::string message = error.message();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(message.back(), '.');
        }
        EXPECT_FALSE(mediaDurationSeconds(c.path).has_value());
    }
    const auto& extensions = audiovisualFileExtensions();
    for (const char* expected : {"mp4", "mov", "mkv", "m4a", "wav"}) {
        EXPECT_NE(std::find(extensions.begin(), extensions.end(), expected), extensions.end()) << expected;
    }
    EXPECT_EQ(std::find(extensions.begin(), extensions.end(), "txt"), extensions.end());

    auto precise = mediaDurationSeconds(file("plain.mp4"));
    ASSERT_TRUE(precise.has_value());
    EXPECT_NEAR(*precise, 2.0, 1e-6);
}

TEST_F(MediaFiles, GeneratorReturnsTheFrameShownAtEachTime) {
    // Frames last 0.125 s: a time on a boundary shows the frame that starts there.
    struct Case {
        double time;
        int frame;
    };
    const Case cases[] = {{0, 0},      {-1, 0},     {0.1249, 0}, {0.125, 1},   {0.5, 4},    {0.51, 4},
                          {1.3, 10},   {1.874, 14}, {1.875, 15}, {1.99, 15},   {2.0, 15},   {9.0, 15},
                          {0.0625, 0}, {0.9, 7},    {0.25, 2},   {1.0, 8}};
    for (const char* name : {"plain.mp4", "plain.mkv"}) {
        VideoFrameGenerator generator(MediaAsset::open(file(name)));
        std::vector<Case> order(std::begin(cases), std::end(cases));
        // Forward walks, backward jumps and repeats, in a fixed shuffled order.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        order.insert(order.end(), std::begin(cases), std::end(cases));
        for (const Case& c : order) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(c.time));
            VideoFrame frame = generator.frameAt(at(c.time));
            ASSERT_TRUE(frame);
            EXPECT_EQ(frameIndexOf(frame), c.frame);
            EXPECT_NEAR(frame.time.seconds(), c.frame * 0.125, 1e-6);
            EXPECT_EQ(frame.width, 64);
            EXPECT_EQ(frame.height, 48);
        }
    }
}

// Widths whose rows are not a whole number of the scaler's blocks: the picture's memory stays whole
// (the scaler writes past the last pixel of a row) and every frame decodes.
TEST(MediaDecoding, PicturesOfAnyWidthDecodeWithoutOverrunningTheirMemory) {
    const std::string folder = testing::makeTempFolder();
    for (const int width : {300, 202, 150, 66}) {
        SCOPED_TRACE(width);
        const std::string path = folder + "/w" + std::to_string(width) + ".mp4";
        testing::writeTestVideo({.path = path, .width = width, .height = 80, .frameCount = 8, .codec = testing::TestCodec::h264});
        for (int round = 0; round < 3; ++round) {
            VideoFrameGenerator generator(MediaAsset::open(path));
            for (int i = 0; i < 8; ++i) {
                VideoFrame frame = generator.frameAt(at(i / 8.0));
                ASSERT_TRUE(frame);
                EXPECT_EQ(frame.width, width);
                EXPECT_EQ(frameIndexOf(frame), i);
            }
        }
    }
    std::filesystem::remove_all(folder);
}

TEST_F(MediaFiles, GeneratorWalksEveryFrameInOrder) {
    VideoFrameGenerator generator(MediaAsset::open(file("plain.mp4")));
    for (int i = 0; i < 16; ++i) {
        VideoFrame frame = generator.frameAt(at(i / 8.0));
        EXPECT_EQ(frameIndexOf(frame), i);
        EXPECT_NEAR(frame.duration.seconds(), 0.125, 1e-6);
    }
}

TEST_F(MediaFiles, GeneratorKeyframeToleranceAndShaping) {
    VideoFrameGenerator generator(MediaAsset::open(file("plain.mp4")));
    generator.setTolerance(VideoFrameGenerator::Tolerance::nearestKeyframe);
    EXPECT_EQ(frameIndexOf(generator.frameAt(at(1.3))), 8);  // key frames every 4 frames
    EXPECT_EQ(frameIndexOf(generator.frameAt(at(0.4))), 0);

    generator.setTolerance(VideoFrameGenerator::Tolerance::exact);
    generator.setMaximumSize({32, 32});
    VideoFrame small = generator.frameAt(at(0.4));
    EXPECT_EQ(frameIndexOf(small), 3);
    EXPECT_EQ(small.size(), (Size{32, 24}));

    VideoFrameGenerator portrait(MediaAsset::open(file("portrait.mp4")));
    EXPECT_EQ(portrait.frameAt(at(0)).size(), (Size{64, 48}));  // stored orientation by default
    portrait.setAppliesPreferredTrackTransform(true);
    portrait.setMaximumSize({24, 100});
    VideoFrame upright = portrait.frameAt(at(0.6));
    EXPECT_EQ(upright.size(), (Size{24, 32}));
    EXPECT_EQ(frameIndexOf(upright), 4);
}

TEST_F(MediaFiles, PlayerSeeksFarFromTheLastKeyFrame) {
    auto clock = std::make_shared<ManualMediaClock>();
    auto player = VideoPlayer::make(MediaAsset::open(file("onekey.mp4")), clock);
    for (double t : {1.9, 1.2, 0.1, 1.5}) {
        player->seek(at(t));
        ASSERT_TRUE(player->waitForCurrentFrame(5)) << t;
        EXPECT_EQ(frameIndexOf(player->currentFrame()), static_cast<int>(t * 8)) << t;
    }
}

TEST_F(MediaFiles, CutShortMoviesShowWhatIsLeft) {
    VideoFrameGenerator generator(MediaAsset::open(file("cut.mkv")));
    EXPECT_EQ(frameIndexOf(generator.frameAt(at(0.3))), 2);
    int lastLeft = frameIndexOf(generator.frameAt(at(1.95)));
    EXPECT_GE(lastLeft, 3);
    EXPECT_LT(lastLeft, 15);

    auto clock = std::make_shared<ManualMediaClock>();
    auto player = VideoPlayer::make(MediaAsset::open(file("cut.mkv")), clock);
    player->seek(at(1.95));
    ASSERT_TRUE(player->waitForCurrentFrame(5));
    EXPECT_EQ(frameIndexOf(player->currentFrame()), lastLeft);
    EXPECT_EQ(player->failureMessage(), "");
}

TEST_F(MediaFiles, SoundFilesHaveNoPicturesToShow) {
    auto sound = MediaAsset::open(file("tone.wav"));
    EXPECT_TRUE(sound->hasAudio());
    EXPECT_FALSE(sound->hasVideo());
    EXPECT_NEAR(sound->duration().seconds(), 1.5, 1e-3);
    EXPECT_EQ(sound->presentationSize(), (Size{0, 0}));
    EXPECT_THROW(VideoFrameGenerator{sound}, Error);
    EXPECT_THROW(VideoFrameGenerator(nullptr), Error);
    try {
        VideoPlayer::make(sound);
        ADD_FAILURE() << "made a player";
    } catch (const Error& error) {
        EXPECT_NE(error.message().find("\"tone.wav\" has no video track"), std::string::npos) << error.message();
    }
}

class PlayerTest : public MediaFiles {
protected:
    void SetUp() override {
        clock = std::make_shared<ManualMediaClock>();
        clock->set(100);
        player = VideoPlayer::make(MediaAsset::open(file("plain.mp4")), clock);
        token = NotificationCenter::defaultCenter()->addObserver(VideoPlayer::didPlayToEndTimeNotification,
                                                                 [this](const Notification& n) {
                                                                     auto* from = n.objectAs<std::shared_ptr<VideoPlayer>>();
                                                                     if (from && from->get() == player.get()) ++ends;
                                                                 });
    }
    void TearDown() override { NotificationCenter::defaultCenter()->removeObserver(token); }

    int shownFrame() {
        EXPECT_TRUE(player->waitForCurrentFrame(5));
        return frameIndexOf(player->currentFrame());
    }

    std::shared_ptr<ManualMediaClock> clock;
    std::shared_ptr<VideoPlayer> player;
    ObserverToken token;
    int ends = 0;
};

TEST_F(PlayerTest, PositionFollowsTheClockAndTheRate) {
    EXPECT_EQ(player->rate(), 0);
    EXPECT_EQ(shownFrame(), 0);
    player->seek(at(1.0));
    EXPECT_EQ(shownFrame(), 8);
    player->play();
    clock->advance(0.3);
    EXPECT_NEAR(player->currentTime().seconds(), 1.3, 1e-4);
    EXPECT_EQ(shownFrame(), 10);
    player->setRate(2);
    clock->advance(0.2);
    EXPECT_NEAR(player->currentTime().seconds(), 1.7, 1e-4);
    EXPECT_EQ(shownFrame(), 13);
    player->pause();
    clock->advance(5);
    EXPECT_NEAR(player->currentTime().seconds(), 1.7, 1e-4);
    player->setRate(-1);
    clock->advance(0.8);
    EXPECT_EQ(shownFrame(), 7);  // backwards: 0.9 s
    clock->advance(5);
    player->update();
    EXPECT_EQ(player->currentTime().seconds(), 0);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_EQ(ends, 0);  // reaching the start backwards is not the end
    player->seek(at(50));
    EXPECT_NEAR(player->currentTime().seconds(), 2.0, 1e-9);
}

TEST_F(PlayerTest, PausesAtTheEndAndReportsItOnce) {
    int handled = 0;
    player->setDidPlayToEndHandler([&] { ++handled; });
    player->seek(at(1.5));
    player->play();
    clock->advance(0.4);
    player->update();
    EXPECT_EQ(ends, 0);
    clock->advance(0.6);
    EXPECT_EQ(shownFrame(), 15);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(player->currentTime().seconds(), 2.0, 1e-9);
    clock->advance(1);
    player->update();
    EXPECT_EQ(ends, 1);
    // Rewinding and playing through again reports again.
    player->rewind();
    EXPECT_EQ(shownFrame(), 0);
    player->play();
    clock->advance(2.5);
    player->update();
    EXPECT_EQ(ends, 2);
}

TEST_F(PlayerTest, LoopsFromTheStartWithoutStopping) {
    player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::loop);
    player->seek(at(1.875));
    player->play();
    EXPECT_EQ(shownFrame(), 15);
    clock->advance(0.375);  // 2.25 -> 0.25
    EXPECT_EQ(shownFrame(), 2);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 1);
    EXPECT_NEAR(player->currentTime().seconds(), 0.25, 1e-4);
    // Several passes, frame by frame, always show the right picture.
    for (int step = 0; step < 40; ++step) {
        clock->advance(0.125);
        double t = player->currentTime().seconds();
        EXPECT_EQ(shownFrame(), static_cast<int>(std::lround(t * 8)) % 16) << t;
    }
    EXPECT_EQ(ends, 3);
}

TEST_F(PlayerTest, StaysAtTheEndWhenTold) {
    player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::none);
    player->playFromStart();
    clock->advance(3);
    player->update();
    clock->advance(3);
    player->update();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 1);
    EXPECT_NEAR(player->currentTime().seconds(), 2.0, 1e-9);
    EXPECT_EQ(shownFrame(), 15);
}

TEST_F(PlayerTest, TellsWhenTheFrameForANewPositionIsReady) {
    std::atomic<int> ready{0};
    player->setFrameAvailableHandler([&] { ++ready; });
    // The handler runs on the decoding thread just after the picture is published.
    auto waitForCall = [&](int above) {
        for (int i = 0; i < 200 && ready.load() <= above; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ready.load();
    };
    player->seek(at(1.0));
    EXPECT_EQ(shownFrame(), 8);
    int afterSeek = waitForCall(0);
    EXPECT_GE(afterSeek, 1);
    player->seek(at(0.25));
    EXPECT_EQ(shownFrame(), 2);
    EXPECT_GT(waitForCall(afterSeek), afterSeek);
}

TEST_F(PlayerTest, SeekCompletesOnceItsPictureIsReadyAndAnswersEverySeekOnce) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, bool>> answers;  // (seek number, finished)
    auto completion = [&](int number) {
        return [&, number](bool finished) {
            std::lock_guard lock(mutex);
            answers.emplace_back(number, finished);
            changed.notify_all();
        };
    };
    auto waitForAnswers = [&](size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return answers.size() >= count; });
    };

    player->seek(at(1.5), completion(1));
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(frameIndexOf(player->currentFrame()), 12);  // the picture is there when the seek says so

    // A second seek issued before the first finished cuts it off (false), replacing the item too; which
    // of them the decoder wins is up to timing, but every seek is answered exactly once.
    player->seek(at(0.5), completion(2));
    player->seek(at(0.75), completion(3));
    ASSERT_TRUE(waitForAnswers(3));
    player->seek(at(1.0), completion(4));
    player->replaceCurrentItem(nullptr);
    ASSERT_TRUE(waitForAnswers(4));
    player->seek(at(1.0), completion(5));  // no item: answered at once
    std::lock_guard lock(mutex);
    ASSERT_EQ(answers.size(), 5u);
    std::map<int, std::vector<bool>> byNumber;
    for (auto [number, finished] : answers) byNumber[number].push_back(finished);
    // Seek 2 was either cut off by seek 3 or had already finished, and seek 4 either finished before
    // the item went or was cut off by it; each was answered once. Seeks 1, 3 and 5 finished.
    for (int number = 1; number <= 5; ++number) EXPECT_EQ(byNumber[number].size(), 1u) << number;
    EXPECT_EQ(byNumber[1], std::vector<bool>{true});
    EXPECT_EQ(byNumber[3], std::vector<bool>{true});
    EXPECT_EQ(byNumber[5], std::vector<bool>{true});
}

TEST_F(PlayerTest, ItemCanBeReplacedAndRemoved) {
    player->seek(at(1.0));
    EXPECT_EQ(shownFrame(), 8);
    player->setMuted(true);
    player->replaceCurrentItem(MediaAsset::open(file("plain.mkv")));
    EXPECT_EQ(player->currentTime().seconds(), 0);
    EXPECT_EQ(shownFrame(), 0);
    EXPECT_TRUE(player->isMuted());
    player->replaceCurrentItem(nullptr);
    EXPECT_FALSE(player->currentFrame());
    EXPECT_EQ(player->currentItem(), nullptr);
    EXPECT_FALSE(player->waitForCurrentFrame(0.01));
    EXPECT_EQ(player->failureMessage(), "");
}

TEST_F(MediaFiles, WallClockPlayerReachesItsEndOnTheMainQueue) {
    int argc = 1;
    char name[] = "media-tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto player = VideoPlayer::make(MediaAsset::open(file("plain.mp4")));
    bool ended = false;
    player->setDidPlayToEndHandler([&] { ended = true; });
    player->seek(at(1.75));
    player->setRate(2);  // the end is 0.125 s away
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(ended);
    EXPECT_LT(waited.elapsed(), 1500);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(player->currentTime().seconds(), 2.0, 1e-9);
}

TEST_F(MediaFiles, PlayersGoneMidDecodeLeaveNothingRunning) {
    auto clock = std::make_shared<ManualMediaClock>();
    auto asset = MediaAsset::open(file("plain.mp4"));
    for (int i = 0; i < 20; ++i) {
        auto player = VideoPlayer::make(asset, clock);
        player->seek(at((i % 16) / 8.0));
        player->play();
        player->currentFrame();
        if (i % 3 == 0) player->replaceCurrentItem(asset);
    }
    // Every decoder (and its thread) that held the asset is gone.
    EXPECT_EQ(asset.use_count(), 1);
}

}  // namespace
}  // namespace pivora
