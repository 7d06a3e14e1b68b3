// The canvas's sound, from the application's start-up: a movie with sound put on a device's screen
// is heard while the scene plays (once the clip is unmuted in the sidebar, at its volume), not while
// the playhead is only moved, and not after playback stops. A recording sink stands in for the
// speakers and is checked against the mix of the document's sound at the same movie time.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/CanvasAudioPlayback.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/media/ScreenVideoComposition.h"
#include "platform/media/VideoWriter.h"
#include "platform/media/tests/TestVideos.h"
#include "render/OffscreenMovieRenderer.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/editors/MediaCards.h"

namespace pivora {
namespace {

using testing::runUntil;

class RecordingSink final : public AudioSink {
public:
    explicit RecordingSink(int* opened) : m_opened(opened) {}
    bool start(int, Pull p) override {
        ++*m_opened;
        pull = std::move(p);
        return true;
    }
    void stop() override { pull = nullptr; }
    Pull pull;

private:
    int* m_opened;
};

class CanvasAudioTest : public testing::AppWindowTest {
protected:
    void SetUp() override {
        AppWindowTest::SetUp();
        saved = CanvasAudioPlayback::sinkFactory();
        CanvasAudioPlayback::sinkFactory() = [this] {
            auto made = std::make_unique<RecordingSink>(&opened);
            sink = made.get();
            return made;
        };
    }
    void TearDown() override {
        AppWindowTest::TearDown();
        CanvasAudioPlayback::sinkFactory() = saved;
    }
    RecordingSink* sink = nullptr;
    int opened = 0;
    AudioPlayback::SinkFactory saved;
};

float peak(const std::vector<float>& samples) {
    float loudest = 0;
    for (float s : samples) loudest = std::max(loudest, std::abs(s));
    return loudest;
}

TEST_F(CanvasAudioTest, AnUnmutedScreenVideoIsHeardWhileTheScenePlays) {
    // A movie whose sound is a 440 Hz tone at half level throughout, on both channels.
    const std::string movie = (std::filesystem::path(testing::makeTempFolder()) / "tone.mp4").string();
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x96:rate=8:duration=4 -f lavfi -i "
                                "'aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:d=4' -c:v mpeg4 -c:a aac "
                                "-shortest '" + movie + "'";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "FFmpeg's command-line tool could not write the test movie";

    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    const auto device = shownDevicesOf(*state).front();
    ScreenContentMediaSection section(device);
    ASSERT_TRUE(section.applyMediaFiles({QString::fromStdString(movie)}));
    ASSERT_EQ(state->screenContentUnits(device->id(), std::nullopt).size(), 1u);
    auto clip = state->screenContentUnits(device->id(), std::nullopt).front();
    ASSERT_TRUE(clip.isVideoMuted()) << "a screen video starts muted";

    // Unmuted at 40 % in the sidebar's audio controls.
    state->setScreenVideoAudio(false, clip, true, 0.4f);
    ASSERT_TRUE(runUntil([&] { return state->values().audioPlaybackModel != nullptr; }));
    auto model = std::dynamic_pointer_cast<CanvasAudioPlayback>(state->values().audioPlaybackModel);
    ASSERT_TRUE(model);

    // Moving the playhead plays nothing, and opens no output.
    state->setSceneTime(1.0);
    testing::drainMainQueue();
    EXPECT_FALSE(model->playback().isPlaying());
    EXPECT_EQ(opened, 0);

    // Playing: the output gets the document's mix from the scene time on.
    state->setAnimationState(PivoraState::AnimationStates::playback);
    ASSERT_TRUE(model->playback().isPlaying());
    ASSERT_EQ(opened, 1);
    ASSERT_TRUE(sink && sink->pull);
    EXPECT_NEAR(model->playback().position(), 1.0, 0.5);
    // The scene's clock runs on meanwhile and may move the sound to it again; a stretch taken across
    // such a move is taken again.
    const auto sources = movieAudioSources(state->audioTimelineSources());
    std::vector<float> heard(4800 * 2);
    std::vector<float> expected;
    bool matched = false;  // runUntil asks once more after the last turn
    ASSERT_TRUE(runUntil([&] {
        if (matched) return true;
        const double from = model->playback().position();
        if (model->playback().queuedFrames() < 4800) return false;
        sink->pull(heard.data(), 4800);
        expected = mixedStretchedAudio(sources, from, 0.1);
        if (expected.size() != heard.size()) return false;
        for (size_t i = 0; i < heard.size(); ++i)
            if (std::abs(heard[i] - expected[i]) > 1e-5) return false;
        return matched = true;
    })) << "the output gets the mix of the movie time it plays";
    EXPECT_NEAR(peak(heard), 0.5f * 0.4f, 0.05f) << "the tone at the clip's volume";

    // Muted again in the sidebar: silence from the next queued sound on, while the movie's tone
    // (4 s long) would still play.
    state->setScreenVideoAudio(true, clip, true, 0.4f);
    bool silent = false;
    ASSERT_TRUE(runUntil([&] {
        if (silent) return true;
        const double from = model->playback().position();
        if (model->playback().queuedFrames() < 4800) return false;
        std::vector<float> next(4800 * 2);
        sink->pull(next.data(), 4800);
        return silent = peak(next) == 0.f && from < 3.5;
    }));

    // Pausing stops the sound and lets go of the output.
    state->setAnimationState(PivoraState::AnimationStates::paused);
    EXPECT_FALSE(model->playback().isPlaying());
    EXPECT_FALSE(sink->pull);
}

}  // namespace
}  // namespace pivora
