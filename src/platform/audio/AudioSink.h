// Where the application's sound goes: an output that pulls interleaved stereo float samples on its
// own schedule. The system's output is made only when something first plays, so that starting the
// application never waits for the sound device; a machine without one plays silently.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace pivora {

class AudioSink {
public:
    // Fills exactly `frames` frames (left/right pairs) at `out`.
    using Pull = std::function<void(float* out, size_t frames)>;

    virtual ~AudioSink() = default;
    // Starts pulling at sampleRate; false when there is no output to play on (nothing is pulled).
    virtual bool start(int sampleRate, Pull pull) = 0;
    // Stops pulling; start may be called again.
    virtual void stop() = 0;
};

// The system's default sound output (call on the main thread); null when the system has none.
std::unique_ptr<AudioSink> makeSystemAudioSink();

}  // namespace pivora
