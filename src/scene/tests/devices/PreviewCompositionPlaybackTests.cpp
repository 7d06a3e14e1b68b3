// A device screen's clips previewed through their composition: from the application's own screen
// wiring (the stored units reach the device's timeline through the state hooks), what the screen's
// material shows at a movie time is the source frame its exact export frame shows, across a
// retimed section, a cut between two clips, a gap and a clip's end; playing moves one player on the
// movie's clock at rate 1.
#include "ScreenTestSupport.h"

#include "platform/media/ScreenVideoComposition.h"
#include "platform/media/VideoPlayer.h"
#include "platform/media/tests/TestVideos.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "scene/devices/DeviceScreenContentTimeline.h"
#include "state/services/StateHooks.h"
#include "document/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace pivora;

namespace pivora {
void installDeviceStateHooks();
}

namespace {

using Mode = DeviceScreenContentPresentationMode;

int counterOf(const ImageData& image) {
    return pivora::testing::readFrameCounter(image.bytes.data(), image.width, image.height, image.width * 4);
}

DeviceScreenContentUnit videoClip(const std::string& url, const std::string& deviceID, double start, double duration,
                                  std::optional<ScreenVideoTiming> timing) {
    DeviceScreenContentUnit u;
    u.deviceID = deviceID;
    u.content = DeviceScreenContentType::video(url);
    u.start = start;
    u.duration = duration;
    u.videoTiming = std::move(timing);
    return u;
}

// What the screen's material draws now: the frame its video source hands the renderer.
std::shared_ptr<const ImageData> drawnFrame(const screentest::ScreenFixture& f) {
    const auto contents = f.screen()->diffuse()->contents();
    if (auto image = std::get_if<std::shared_ptr<const ImageData>>(&contents)) return *image;
    if (auto source = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents); source && *source)
        return (*source)->frameAt(0);
    return nullptr;
}

TEST(PreviewCompositionPlayback, TheScreenShowsTheExportFrameOfEachMovieTime) {
    const std::string folder = pivora::testing::makeTempFolder();
    const std::string video = folder + "/counter.mp4";  // 40 frames at 8 fps: frame i at i/8 s
    pivora::testing::writeTestVideo({.path = video, .frameCount = 40, .framesPerSecond = 8, .gopSize = 8, .counter = true});
    installDeviceStateHooks();
    screentest::ScreenFixture f;
    const std::string url = "file://" + video;
    // 0...2 s plays source 1...3 s; a gap; 3...6 s plays source 0...2 s with 0.5...1.5 s of it at half
    // speed; 6...7 s plays source 2...3 s of the same file straight after it (a cut to another clip).
    const auto early = videoClip(url, f.device->id(), 0, 2, ScreenVideoTiming::make(1, 2, {}));
    const auto retimed = videoClip(url, f.device->id(), 3, 3, ScreenVideoTiming::make(0, 2, {{0.25, 0.75, 2}}));
    const auto after = videoClip(url, f.device->id(), 6, 1, ScreenVideoTiming::make(2, 1, {}));
    f.editDeviceState([&](DeviceState& s) { s.screenContentAnimationUnits = {early, retimed, after}; });
    StateHooks::shared().reloadScreenContentTimelines(*f.state, f.device->id());
    auto timeline = f.device->primaryScreenContentTimeline();
    ASSERT_TRUE(timeline);

    f.state->applyScreenContents({f.device}, 0.5, Mode::previewScrubbing);
    ASSERT_TRUE(pivora::testing::runUntil([&] { return timeline->previewCompositionPlayer(early.id) != nullptr; }, 20000));
    const auto composition = timeline->previewCompositionPlayer(early.id);
    EXPECT_EQ(timeline->previewCompositionPlayer(retimed.id), composition) << "clips of one size share one composition";
    EXPECT_EQ(timeline->previewCompositionPlayer(after.id), composition);
    EXPECT_TRUE(composition->isMuted());

    struct Probe {
        double time;
        int frame;
        bool composed;  // shown through the composition (else a held frame on the clip's own player)
    };
    const Probe probes[] = {
        {0, 8, true},     {0.5, 12, true},  {1.99, 23, true},
        {2.5, 23, false},                   // the gap holds the last frame of the early clip
        {3.25, 2, true},                    // source 0.25 s, before the section
        {3.5, 4, true},   {4.0, 6, true},   {4.4, 7, true},  // half speed: source 0.5 + (t - 3.5) / 2
        {5.6, 12, true},                    // after the section: source 1.5 + 0.1
        {6.0, 16, true},  {6.5, 20, true},  // the next clip, source 2 + (t - 6)
        {4.0, 6, true},                     // back into the retimed clip
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.time);
        f.state->applyScreenContents({f.device}, p.time, Mode::previewScrubbing);
        ASSERT_TRUE(f.device->videoPlayer);
        EXPECT_EQ(f.device->videoPlayer == composition, p.composed);
        if (p.composed) {
            EXPECT_EQ(composition->currentTime(), MediaTime::fromSeconds(p.time, 600000));
        }
        ASSERT_TRUE(f.device->videoPlayer->waitForCurrentFrame(10));
        const auto drawn = drawnFrame(f);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(counterOf(*drawn), p.frame);
        EXPECT_FALSE(f.device->videoPlayer->isPlaying());
    }
    // The export frame of each of those times is the same source frame.
    for (const auto& p : probes) {
        SCOPED_TRACE(p.time);
        timeline->update(p.time, Mode::exportFrame);
        const auto shown = f.diffuseImage();
        ASSERT_TRUE(shown);
        // Export frames come inside a one-texel border; the counter sits inside it.
        const auto inner = ImageData::rgba8(shown->width - 2, shown->height - 2, [&] {
            std::vector<uint8_t> bytes;
            for (int y = 1; y < shown->height - 1; ++y)
                bytes.insert(bytes.end(), shown->bytes.begin() + (size_t(y) * shown->width + 1) * 4,
                             shown->bytes.begin() + (size_t(y) * shown->width + shown->width - 1) * 4);
            return bytes;
        }());
        EXPECT_EQ(counterOf(*inner), p.frame);
    }
    timeline->releaseExportReaders();

    // Playing: the composition's one player runs at rate 1 on the movie's clock through the half-speed
    // section and on into the next clip without being installed again.
    f.state->applyScreenContents({f.device}, 3.6, Mode::previewPlaying);
    ASSERT_EQ(f.device->videoPlayer, composition);
    EXPECT_DOUBLE_EQ(composition->rate(), 1);
    f.state->applyScreenContents({f.device}, 6.2, Mode::previewPlaying);
    EXPECT_EQ(f.device->videoPlayer, composition);
    EXPECT_DOUBLE_EQ(composition->rate(), 1);
    f.state->applyScreenContents({f.device}, 2.5, Mode::previewScrubbing);
    EXPECT_FALSE(composition->isPlaying()) << "a hold pauses the composition";
}

TEST(PreviewCompositionPlayback, NewTimingsReplaceTheCompositionAndALoneUntimedClipPlaysOnItsOwn) {
    const std::string folder = pivora::testing::makeTempFolder();
    const std::string video = folder + "/counter.mp4";
    pivora::testing::writeTestVideo({.path = video, .frameCount = 40, .framesPerSecond = 8, .gopSize = 8, .counter = true});
    installDeviceStateHooks();
    screentest::ScreenFixture f;
    const std::string url = "file://" + video;
    auto clip = videoClip(url, f.device->id(), 0, 4, std::nullopt);
    f.editDeviceState([&](DeviceState& s) { s.screenContentAnimationUnits = {clip}; });
    StateHooks::shared().reloadScreenContentTimelines(*f.state, f.device->id());
    auto timeline = f.device->primaryScreenContentTimeline();
    f.state->applyScreenContents({f.device}, 1, Mode::previewScrubbing);
    screentest::drainMainQueue();
    EXPECT_FALSE(timeline->previewCompositionPlayer(clip.id)) << "one clip without a timing of its own";
    const auto own = f.device->videoPlayer;
    ASSERT_TRUE(own);

    // Trimming it gives it a timing: a composition is built and shown; a second retiming replaces it.
    for (double sourceStart : {1.0, 2.0}) {
        SCOPED_TRACE(sourceStart);
        std::weak_ptr<VideoPlayer> before = timeline->previewCompositionPlayer(clip.id);
        clip.videoTiming = ScreenVideoTiming::make(sourceStart, 4, {});
        f.editDeviceState([&](DeviceState& s) { s.screenContentAnimationUnits = {clip}; });
        StateHooks::shared().reloadScreenContentTimelines(*f.state, f.device->id());
        ASSERT_TRUE(pivora::testing::runUntil(
            [&] {
                auto now = timeline->previewCompositionPlayer(clip.id);
                return now && now != before.lock() && f.device->videoPlayer == now;
            },
            20000))
            << "installed and presented again once built";
        EXPECT_TRUE(before.expired()) << "nothing keeps the replaced composition's player and its decoders";
        ASSERT_TRUE(f.device->videoPlayer->waitForCurrentFrame(10));
        const auto drawn = drawnFrame(f);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(counterOf(*drawn), int(sourceStart * 8) + 8);
    }
}

// Splitting a clip in two, or joining the two again, leaves the movie as it was: the installed
// composition keeps playing both parts, without a new build.
TEST(PreviewCompositionPlayback, ASplitOrAJoinKeepsTheComposition) {
    const std::string folder = pivora::testing::makeTempFolder();
    const std::string video = folder + "/counter.mp4";
    pivora::testing::writeTestVideo({.path = video, .frameCount = 40, .framesPerSecond = 8, .gopSize = 8, .counter = true});
    installDeviceStateHooks();
    screentest::ScreenFixture f;
    const auto clip = videoClip("file://" + video, f.device->id(), 0, 4, ScreenVideoTiming::make(1, 4, {}));
    auto show = [&](const std::vector<DeviceScreenContentUnit>& units) {
        f.editDeviceState([&](DeviceState& s) { s.screenContentAnimationUnits = units; });
        StateHooks::shared().reloadScreenContentTimelines(*f.state, f.device->id());
    };
    show({clip});
    auto timeline = f.device->primaryScreenContentTimeline();
    ASSERT_TRUE(pivora::testing::runUntil([&] { return timeline->previewCompositionPlayer(clip.id) != nullptr; }, 20000));
    const auto player = timeline->previewCompositionPlayer(clip.id);

    const auto parts = clip.split(2.0);
    ASSERT_TRUE(parts);
    show({parts->first, parts->second});
    screentest::drainMainQueue();
    EXPECT_EQ(timeline->previewCompositionPlayer(parts->first.id), player);
    EXPECT_EQ(timeline->previewCompositionPlayer(parts->second.id), player) << "the new tail plays on the same player";
    f.state->applyScreenContents({f.device}, 3.0, Mode::previewScrubbing);
    ASSERT_EQ(f.device->videoPlayer, player);
    ASSERT_TRUE(player->waitForCurrentFrame(10));
    const auto drawn = drawnFrame(f);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(counterOf(*drawn), 32);  // source 1 + 3 s

    show({clip});  // joined again
    screentest::drainMainQueue();
    EXPECT_EQ(timeline->previewCompositionPlayer(clip.id), player);
    EXPECT_FALSE(timeline->previewCompositionPlayer(parts->second.id));

    // Any other edit builds a new composition.
    auto moved = clip;
    moved.start = 0.5;
    show({moved});
    ASSERT_TRUE(pivora::testing::runUntil(
        [&] {
            auto now = timeline->previewCompositionPlayer(clip.id);
            return now && now != player;
        },
        20000));
}

}  // namespace
