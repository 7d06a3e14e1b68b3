// Plays a mix of sounds from a movie time on: a thread renders the mix a little ahead of the output
// into a queue, and the sink pulls from that queue. Moving the start, changing the mix or stopping
// drops what was queued, so the output follows at once. Without an output (no sound device, or it
// failed to open) everything still works and nothing is heard.
#pragma once

#include "platform/audio/AudioSink.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pivora {

class AudioPlayback {
public:
    // Interleaved stereo float for the movie time [from, from + duration): round(duration * rate)
    // frames. Called on the playback's own thread.
    using Mix = std::function<std::vector<float>(double from, double duration, int sampleRate)>;
    using SinkFactory = std::function<std::unique_ptr<AudioSink>()>;

    // The sink is made at the first `play`, on the calling thread.
    explicit AudioPlayback(SinkFactory makeSink, int sampleRate = 48000);
    ~AudioPlayback();
    AudioPlayback(const AudioPlayback&) = delete;
    AudioPlayback& operator=(const AudioPlayback&) = delete;

    // What plays; while playing, the new mix is heard from the current position on.
    void setMix(Mix mix);
    // Starts, or moves, the sound at a movie time.
    void play(double from);
    void stop();
    bool isPlaying() const;
    // The movie time of the next frame the output takes.
    double position() const;
    // Frames rendered and waiting for the output.
    size_t queuedFrames() const;
    // False once the output could not be opened (the sound is then dropped).
    bool hasOutput() const;
    int sampleRate() const { return m_sampleRate; }

private:
    void pull(float* out, size_t frames);
    void run();
    void restartQueue(double from);  // lock held

    const SinkFactory m_makeSink;
    const int m_sampleRate;
    std::unique_ptr<AudioSink> m_sink;
    bool m_sinkRunning = false;
    bool m_sinkFailed = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<const Mix> m_mix;
    std::deque<float> m_queue;
    double m_queuedUntil = 0;  // movie time just after the last queued frame
    double m_playFrom = 0;
    int64_t m_consumedFrames = 0;
    int64_t m_generation = 0;
    bool m_playing = false;
    bool m_quit = false;
    std::thread m_thread;
};

}  // namespace pivora
