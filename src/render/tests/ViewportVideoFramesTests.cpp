// Screen videos in the rendered view's snapshots: frames are made off the main thread and the
// snapshot waits for them instead of failing; memory pressure is reported once per shortage.
#include "TestVideos.h"

#include "document/tests/TestSupport.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/ScreenVideoComposition.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scenegraph/ImageData.h"
#include "render/MemoryPressure.h"
#include "render/ViewportVideoFrames.h"
#include "scene/devices/DeviceScreenSupport.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace pivora {
namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "pivora_render_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

std::shared_ptr<PlayerFrameSource> screenVideo(const std::string& folder, const std::string& name) {
    testing::TestVideoSpec spec;
    spec.path = folder + "/" + name;
    testing::writeTestVideo(spec);
    auto player = VideoPlayer::make(MediaAsset::open(spec.path));
    return std::make_shared<PlayerFrameSource>(player, Size{64, 48});
}

// The colour at the centre of a frame, as the test video's frame index.
int frameIndexOf(const ImageData& image) {
    const auto* p = image.bytes.data() + (std::size_t(image.height / 2) * image.width + image.width / 2) * 4;
    for (int i = 0; i < 16; ++i) {
        const auto c = testing::frameColor(i);
        if (std::abs(c.r - p[0]) < 24 && std::abs(c.g - p[1]) < 24 && std::abs(c.b - p[2]) < 24) return i;
    }
    return -1;
}

TEST(ViewportVideoFrames, AFirstRequestIsPendingThenItsFrameIsKeptUntilThePlayerMoves) {
    ensureApplication();
    const std::string folder = testing::makeTempFolder();
    auto source = screenVideo(folder, "screen.mp4");
    double clock = 100;
    ViewportVideoFrames frames([&] { return clock; });

    frames.beginCapture();
    EXPECT_FALSE(frames.frame(source, 0)) << "nothing while the frame is made";
    EXPECT_EQ(frames.requestCount(), 1);
    ASSERT_TRUE(testing::runUntil([&] { return frames.needsRefresh(); }, 5000)) << "the answer marks a refresh";
    frames.beginCapture();
    auto first = frames.frame(source, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(frameIndexOf(*first), 0);
    EXPECT_FALSE(frames.needsRefresh()) << "a paused player needs nothing new";
    EXPECT_EQ(frames.frame(source, 0), first) << "the same frame again, without a new request";
    EXPECT_EQ(frames.requestCount(), 1);

    // A seek asks for the new time; the answer for it replaces the old frame.
    source->player()->seek(MediaTime::fromSeconds(1.0));
    EXPECT_TRUE(frames.needsRefresh());
    frames.beginCapture();
    EXPECT_FALSE(frames.frame(source, 0));
    EXPECT_EQ(frames.requestCount(), 2);
    ASSERT_TRUE(testing::runUntil([&] { return frames.needsRefresh(); }, 5000));
    auto moved = frames.frame(source, 0);
    ASSERT_TRUE(moved);
    EXPECT_EQ(frameIndexOf(*moved), 8);

    // A capture that no longer meets the player drops it; a reset drops everything.
    auto other = screenVideo(folder, "other.mp4");
    frames.beginCapture();
    frames.frame(other, 0);
    frames.pruneUnused();
    EXPECT_EQ(frames.entryCount(), 1u);
    frames.reset();
    EXPECT_EQ(frames.entryCount(), 0u);
    testing::drainMainQueue();
}

TEST(ViewportVideoFrames, OvertakenAnswersAreIgnoredAndAnEmptyPlayerNeverYields) {
    ensureApplication();
    const std::string folder = testing::makeTempFolder();
    auto source = screenVideo(folder, "screen.mp4");
    double clock = 100;
    ViewportVideoFrames frames([&] { return clock; });
    frames.beginCapture();
    EXPECT_FALSE(frames.frame(source, 0));
    // Reset before the answer arrives: it must not come back as a frame.
    frames.reset();
    testing::runUntil([] { return false; }, 300);
    frames.beginCapture();
    EXPECT_FALSE(frames.frame(source, 0)) << "a fresh entry starts its own request";
    EXPECT_EQ(frames.requestCount(), 2);

    // A player with no item yields nothing, ever, and never asks for a refresh.
    auto empty = std::make_shared<PlayerFrameSource>(VideoPlayer::make(), Size{64, 48});
    ViewportVideoFrames idle([&] { return clock; });
    idle.beginCapture();
    EXPECT_FALSE(idle.frame(empty, 0));
    EXPECT_EQ(idle.requestCount(), 0);
    EXPECT_FALSE(idle.needsRefresh());
    testing::drainMainQueue();
}

// A screen previewed through its composition: the canvas draws the source frame the composition
// places at the player's movie time, and nothing between clips.
TEST(ViewportVideoFrames, ACompositionPlayerShowsTheSourceFrameOfItsMovieTime) {
    ensureApplication();
    const std::string folder = testing::makeTempFolder();
    auto file = screenVideo(folder, "screen.mp4")->player()->currentItem();  // 16 frames at 8 fps
    // Source 1...2 s plays at half speed over 3...5 s of the movie.
    ScreenVideoCompositionSource clip{"clip", 3, file, [](double, double) {
                                          return std::vector<ScreenVideoCompositionPiece>{{1, 1, 0, 2}};
                                      }, true};
    auto player = VideoPlayer::make();
    player->replaceCurrentComposition(ScreenVideoComposition::rebuild({clip}));
    auto source = std::make_shared<PlayerFrameSource>(player, Size{64, 48});
    ViewportVideoFrames frames;
    const struct {
        double movieTime;
        int frame;  // -1: nothing
    } probes[] = {{4, 12}, {3, 8}, {4.9, 15}, {1, -1}};
    for (const auto& p : probes) {
        SCOPED_TRACE(p.movieTime);
        player->seek(MediaTime::fromSeconds(p.movieTime));
        frames.beginCapture();
        frames.frame(source, 0);
        if (p.frame < 0) {
            testing::runUntil([] { return false; }, 200);
            EXPECT_FALSE(frames.frame(source, 0));
            continue;
        }
        ASSERT_TRUE(testing::runUntil([&] { return frames.frame(source, 0) != nullptr; }, 5000));
        EXPECT_EQ(frameIndexOf(*frames.frame(source, 0)), p.frame);
    }
    testing::drainMainQueue();
}

TEST(MemoryPressure, TheHandlerRunsOnceEachTimeMemoryBecomesShort) {
    ensureApplication();
    struct Case {
        MemoryReading reading;
        bool isShort;
    } cases[] = {
        {{16LL << 30, 8LL << 30, std::nullopt}, false},
        {{16LL << 30, 700LL << 20, std::nullopt}, true},   // under 5 %
        {{2LL << 30, 200LL << 20, std::nullopt}, true},    // under 256 MiB
        {{16LL << 30, 8LL << 30, 0.25}, true},             // stalled a quarter of the time
        {{16LL << 30, 8LL << 30, 0.05}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(memoryIsShort(c.reading), c.isShort);

    MemoryReading now{16LL << 30, 8LL << 30, std::nullopt};
    int calls = 0;
    MemoryPressureSource source([&] { ++calls; }, [&] { return std::optional<MemoryReading>(now); }, 100000);
    source.poll();
    EXPECT_EQ(calls, 0);
    now.availableBytes = 100LL << 20;
    source.poll();
    source.poll();
    EXPECT_EQ(calls, 1) << "once per shortage";
    now.availableBytes = 8LL << 30;
    source.poll();
    now.availableBytes = 100LL << 20;
    source.poll();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(readSystemMemory()) << "this machine's figures can be read";
}

}  // namespace
}  // namespace pivora
