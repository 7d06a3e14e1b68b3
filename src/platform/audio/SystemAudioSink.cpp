// The system's sound output through Qt Multimedia, in pull mode: the output asks for samples as it
// needs them, on the thread that started it.
#include "platform/audio/AudioSink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pivora {

namespace {

class PullDevice final : public QIODevice {
public:
    PullDevice(AudioSink::Pull pull, bool asInt16) : m_pull(std::move(pull)), m_asInt16(asInt16) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (1 << 20) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 frameBytes = m_asInt16 ? 2 * qint64(sizeof(int16_t)) : 2 * qint64(sizeof(float));
        const size_t frames = size_t(maxSize / frameBytes);
        if (frames == 0) return 0;
        if (!m_asInt16) {
            m_pull(reinterpret_cast<float*>(data), frames);
            return qint64(frames) * frameBytes;
        }
        m_buffer.resize(frames * 2);
        m_pull(m_buffer.data(), frames);
        auto* out = reinterpret_cast<int16_t*>(data);
        for (size_t i = 0; i < m_buffer.size(); ++i)
            out[i] = int16_t(std::lround(std::clamp(m_buffer[i], -1.f, 1.f) * 32767.f));
        return qint64(frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioSink::Pull m_pull;
    bool m_asInt16;
    std::vector<float> m_buffer;
};

class SystemAudioSink final : public AudioSink {
public:
    explicit SystemAudioSink(QAudioDevice output) : m_output(std::move(output)) {}
    ~SystemAudioSink() override { stop(); }

    bool start(int sampleRate, Pull pull) override {
        stop();
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        bool asInt16 = false;
        if (!m_output.isFormatSupported(format)) {
            format.setSampleFormat(QAudioFormat::Int16);
            asInt16 = true;
            if (!m_output.isFormatSupported(format)) return false;
        }
        m_device = std::make_unique<PullDevice>(std::move(pull), asInt16);
        m_device->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(m_output, format);
        m_sink->start(m_device.get());
        if (m_sink->error() != QAudio::NoError) {
            stop();
            return false;
        }
        return true;
    }

    void stop() override {
        if (m_sink) {
            m_sink->stop();
            m_sink.reset();
        }
        if (m_device) {
            m_device->close();
            m_device.reset();
        }
    }

private:
    QAudioDevice m_output;
    std::unique_ptr<PullDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
};

}  // namespace

std::unique_ptr<AudioSink> makeSystemAudioSink() {
    if (!QCoreApplication::instance()) return nullptr;
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) return nullptr;
    return std::make_unique<SystemAudioSink>(output);
}

}  // namespace pivora
