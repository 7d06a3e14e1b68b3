#include "platform/audio/AudioPlayback.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace pivora {

namespace {

// Rendered per step, and kept queued ahead of the output: enough to ride out a slow decode, short
// enough that a changed volume or a stop is heard promptly.
constexpr double kBlockSeconds = 0.2;
constexpr double kAheadSeconds = 0.6;

}  // namespace

AudioPlayback::AudioPlayback(SinkFactory makeSink, int sampleRate) : m_makeSink(std::move(makeSink)), m_sampleRate(sampleRate) {}

AudioPlayback::~AudioPlayback() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_sink && m_sinkRunning) m_sink->stop();  // it pulls from this object
    m_sink.reset();
}

void AudioPlayback::restartQueue(double from) {
    ++m_generation;
    m_queue.clear();
    m_queuedUntil = from;
    m_playFrom = from;
    m_consumedFrames = 0;
}

void AudioPlayback::setMix(Mix mix) {
    {
        std::lock_guard lock(m_mutex);
        m_mix = mix ? std::make_shared<const Mix>(std::move(mix)) : nullptr;
        if (m_playing) restartQueue(m_playFrom + double(m_consumedFrames) / m_sampleRate);
    }
    m_wake.notify_all();
}

void AudioPlayback::play(double from) {
    {
        std::lock_guard lock(m_mutex);
        restartQueue(std::isfinite(from) ? from : 0);
        m_playing = true;
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
    // The output is opened the first time anything plays, never at start-up.
    if (!m_sink && !m_sinkFailed) {
        if (m_makeSink) m_sink = m_makeSink();
        if (!m_sink) {
            m_sinkFailed = true;
            logDebug("audio: no sound output; playing silently");
        }
    }
    if (m_sink && !m_sinkRunning) {
        m_sinkRunning = m_sink->start(m_sampleRate, [this](float* out, size_t frames) { pull(out, frames); });
        if (!m_sinkRunning) {
            m_sinkFailed = true;
            m_sink.reset();
            logDebug("audio: the sound output could not be opened; playing silently");
        }
    }
}

void AudioPlayback::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_playing) return;
        m_playing = false;
        ++m_generation;
        m_queue.clear();
    }
    if (m_sink && m_sinkRunning) {
        m_sink->stop();
        m_sinkRunning = false;
    }
}

bool AudioPlayback::isPlaying() const {
    std::lock_guard lock(m_mutex);
    return m_playing;
}

double AudioPlayback::position() const {
    std::lock_guard lock(m_mutex);
    return m_playFrom + double(m_consumedFrames) / m_sampleRate;
}

size_t AudioPlayback::queuedFrames() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size() / 2;
}

bool AudioPlayback::hasOutput() const { return !m_sinkFailed; }

void AudioPlayback::pull(float* out, size_t frames) {
    {
        std::lock_guard lock(m_mutex);
        const size_t wanted = frames * 2;
        const size_t taken = m_playing ? std::min(wanted, m_queue.size()) : 0;
        std::copy(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(taken), out);
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(taken));
        std::fill(out + taken, out + wanted, 0.f);
        if (m_playing) {
            m_consumedFrames += int64_t(frames);
            // Rendering fell behind the output: what is late is skipped, so the sound stays on time.
            const double now = m_playFrom + double(m_consumedFrames) / m_sampleRate;
            if (m_queue.empty() && m_queuedUntil < now) {
                ++m_generation;
                m_queuedUntil = now;
            }
        }
    }
    m_wake.notify_all();
}

void AudioPlayback::run() {
    const size_t blockFrames = size_t(std::llround(kBlockSeconds * m_sampleRate));
    const size_t aheadSamples = size_t(std::llround(kAheadSeconds * m_sampleRate)) * 2;
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_playing || !m_mix || m_queue.size() >= aheadSamples) {
            m_wake.wait(lock);
            continue;
        }
        const int64_t generation = m_generation;
        const double from = m_queuedUntil;
        const auto mix = m_mix;
        lock.unlock();
        std::vector<float> block;
        try {
            block = (*mix)(from, double(blockFrames) / m_sampleRate, m_sampleRate);
        } catch (const std::exception& error) {
            logDebug("audio: the mix failed:", error.what());
        }
        block.resize(blockFrames * 2, 0.f);
        lock.lock();
        if (generation != m_generation) continue;  // moved, stopped or remixed meanwhile
        m_queue.insert(m_queue.end(), block.begin(), block.end());
        m_queuedUntil = from + double(blockFrames) / m_sampleRate;
    }
}

}  // namespace pivora
