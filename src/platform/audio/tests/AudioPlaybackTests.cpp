// The sound output: what the sink is handed from a play time on, after a move, with a new mix and
// after a stop, and silence without a sound device. A recording sink stands in for the speakers.
#include "platform/audio/AudioPlayback.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace pivora {
namespace {

constexpr int kRate = 1000;

// Pulls only when the test asks, like an output that needs the next stretch.
class RecordingSink final : public AudioSink {
public:
    bool opens = true;
    int starts = 0, stops = 0;
    Pull pull;
    bool start(int sampleRate, Pull p) override {
        EXPECT_EQ(sampleRate, kRate);
        ++starts;
        if (!opens) return false;
        pull = std::move(p);
        return true;
    }
    void stop() override {
        ++stops;
        pull = nullptr;
    }
};

// Each frame carries its movie time (times scale) on the left and its negative on the right.
AudioPlayback::Mix rampMix(float scale) {
    return [scale](double from, double duration, int rate) {
        std::vector<float> samples;
        for (int i = 0; i < int(std::lround(duration * rate)); ++i) {
            samples.push_back(float((from + double(i) / rate) * scale));
            samples.push_back(-float((from + double(i) / rate) * scale));
        }
        return samples;
    };
}

bool waitForQueued(const AudioPlayback& playback, size_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (playback.queuedFrames() < frames) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<float> take(RecordingSink& sink, size_t frames) {
    std::vector<float> out(frames * 2, 7.f);
    sink.pull(out.data(), frames);
    return out;
}

void expectRamp(const std::vector<float>& samples, double from, float scale) {
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        ASSERT_NEAR(samples[i * 2], (from + double(i) / kRate) * scale, 1e-3) << "frame " << i;
        ASSERT_NEAR(samples[i * 2 + 1], -(from + double(i) / kRate) * scale, 1e-3) << "frame " << i;
    }
}

TEST(AudioPlayback, TheSinkGetsTheMixFromThePlayTimeAndFollowsMovesMixesAndStops) {
    RecordingSink* sink = nullptr;
    int made = 0;
    AudioPlayback playback(
        [&] {
            ++made;
            auto fresh = std::make_unique<RecordingSink>();
            sink = fresh.get();
            return fresh;
        },
        kRate);
    playback.setMix(rampMix(1));
    EXPECT_EQ(made, 0) << "no output is opened before anything plays";

    playback.play(2.0);
    ASSERT_EQ(made, 1);
    ASSERT_TRUE(sink->pull);
    ASSERT_TRUE(waitForQueued(playback, 450));
    expectRamp(take(*sink, 300), 2.0, 1);
    expectRamp(take(*sink, 150), 2.3, 1);  // on from where the last pull ended
    EXPECT_NEAR(playback.position(), 2.45, 1e-9);

    // A move drops what was queued: the next frames are those of the new time.
    playback.play(5.0);
    EXPECT_EQ(made, 1) << "the output is opened once";
    ASSERT_TRUE(waitForQueued(playback, 100));
    expectRamp(take(*sink, 100), 5.0, 1);

    // A new mix (a volume turned down) is heard from the current position on.
    playback.setMix(rampMix(0.5f));
    ASSERT_TRUE(waitForQueued(playback, 100));
    expectRamp(take(*sink, 100), 5.1, 0.5f);

    // Stopped: the output is let go; playing again opens it again.
    playback.stop();
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(sink->stops, 1);
    EXPECT_FALSE(sink->pull);
    playback.play(1.0);
    EXPECT_EQ(sink->starts, 2);
    ASSERT_TRUE(waitForQueued(playback, 50));
    expectRamp(take(*sink, 50), 1.0, 0.5f);
}

TEST(AudioPlayback, ARenderingThatFallsBehindIsSkippedAndNoDeviceMeansSilence) {
    RecordingSink* sink = nullptr;
    AudioPlayback playback(
        [&] {
            auto fresh = std::make_unique<RecordingSink>();
            sink = fresh.get();
            return fresh;
        },
        kRate);
    playback.play(0);  // no mix yet: the output gets silence, and time goes on
    const auto silent = take(*sink, 100);
    EXPECT_EQ(silent, std::vector<float>(200, 0.f));
    EXPECT_NEAR(playback.position(), 0.1, 1e-9);
    playback.setMix(rampMix(1));
    ASSERT_TRUE(waitForQueued(playback, 100));
    expectRamp(take(*sink, 100), 0.1, 1);

    // No device, or one that will not open: playing goes on silently, without an error.
    for (bool deviceExists : {false, true}) {
        SCOPED_TRACE(deviceExists);
        AudioPlayback quiet(
            [&]() -> std::unique_ptr<AudioSink> {
                if (!deviceExists) return nullptr;
                auto broken = std::make_unique<RecordingSink>();
                broken->opens = false;
                return broken;
            },
            kRate);
        quiet.setMix(rampMix(1));
        EXPECT_TRUE(quiet.hasOutput());
        quiet.play(3);
        EXPECT_FALSE(quiet.hasOutput());
        EXPECT_TRUE(quiet.isPlaying());
        quiet.stop();
        EXPECT_FALSE(quiet.isPlaying());
    }
}

// The system's output on this machine: opened when there is a device; without one (as on a build
// server) playing goes on silently instead of failing.
TEST(AudioPlayback, TheSystemOutputPlaysWhereThereIsOneAndIsSilentWhereThereIsNone) {
    static int argc = 1;
    static char name[] = "pivora_platform_audio_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    const bool deviceExists = !QMediaDevices::defaultAudioOutput().isNull();
    AudioPlayback playback([] { return makeSystemAudioSink(); });
    playback.setMix(rampMix(0));
    playback.play(0);
    EXPECT_TRUE(playback.isPlaying());
    if (!deviceExists) {
        EXPECT_FALSE(playback.hasOutput());
    }
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    playback.stop();
    EXPECT_FALSE(playback.isPlaying());
}

}  // namespace
}  // namespace pivora
