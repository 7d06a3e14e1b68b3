#include "platform/media/VideoWriter.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pivora {

namespace {

using Clock = std::chrono::steady_clock;

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text[0] ? std::string(text) : std::string("unknown error");
}

// H.264 and HEVC are written 4:2:0, which needs even sides; an odd last row or column is left out.
bool subsampled(VideoWriterCodec codec) { return codec != VideoWriterCodec::proRes4444; }

std::filesystem::path temporaryPathFor(const std::filesystem::path& destination) {
    static std::atomic<int> counter{0};
    const std::string name = "." + destination.filename().string() + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".part";
    return destination.parent_path() / name;
}

}  // namespace

std::pair<int, int> exactFrameRate(double fps) {
    if (!(fps > 0) || !std::isfinite(fps)) return {0, 1};
    const double whole = std::round(fps);
    if (std::fabs(fps - whole) < 1e-9) return {int(whole), 1};
    // The NTSC rates: n × 1000/1001.
    const double ntsc = std::round(fps * 1.001);
    if (std::fabs(fps - ntsc * 1000.0 / 1001.0) < 0.005) return {int(ntsc) * 1000, 1001};
    const AVRational r = av_d2q(fps, 1000000);
    return {r.num, r.den};
}

std::optional<std::string> videoWriterSettingsProblem(const VideoWriterSettings& s) {
    if (s.codec == VideoWriterCodec::hevcWithAlpha)
        return std::string("HEVC with transparency cannot be written on this computer. Choose ProRes 4444, which keeps "
                           "the transparent background, or HEVC without transparency.");
    if (s.codec == VideoWriterCodec::proRes4444 && s.container != VideoWriterContainer::mov)
        return std::string("ProRes 4444 movies are written as QuickTime (.mov) files. Choose the MOV file type and try "
                           "again.");
    const int minimum = subsampled(s.codec) ? 2 : 1;
    if (s.width < minimum || s.height < minimum || s.width > 16384 || s.height > 16384)
        return "Movie size " + std::to_string(s.width) + "×" + std::to_string(s.height) +
               " cannot be written. Choose a size between 2 and 16384 pixels on each side.";
    if (s.frameRateNumerator <= 0 || s.frameRateDenominator <= 0)
        return std::string("The movie's frame rate must be above zero. Choose a frame rate and try again.");
    if (s.averageBitRate && *s.averageBitRate <= 0)
        return std::string("The movie's bit rate must be above zero. Choose a higher quality and try again.");
    return std::nullopt;
}

struct VideoWriter::Impl {
    std::filesystem::path destination;
    std::filesystem::path temporary;
    VideoWriterSettings settings;
    int encodedWidth = 0, encodedHeight = 0;

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    std::int64_t audioSamplesWritten = 0;
    std::vector<float> mix[2];  // the mixed sound, one buffer per channel, when there are sources
    bool mixed = false;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<std::uint8_t>> queue;
    bool finishing = false;
    bool cancelled = false;
    bool done = false;
    bool closed = false;
    std::optional<std::string> error;
    std::thread thread;

    std::atomic<std::int64_t> framesEncoded{0};
    std::atomic<double> waitSeconds{0};
    std::atomic<double> busySeconds{0};

    void open();
    void openAudio();
    void run();
    void encode(const std::vector<std::uint8_t>& rgba, std::int64_t index);
    void drain(AVCodecContext* codec, AVStream* stream, AVFrame* input, const char* prefix);
    void writeAudioUntil(double seconds, bool last);
    void mixAudio();
    void addToMix(const AudioMixSource& source);
    void complete();
    void release();
    void removeTemporary();
};

void VideoWriter::Impl::open() {
    const bool mov = settings.container == VideoWriterContainer::mov;
    if (avformat_alloc_output_context2(&format, nullptr, mov ? "mov" : "mp4", temporary.c_str()) < 0 || !format)
        throw Error("Movie writer could not start: the " + std::string(mov ? "QuickTime" : "MP4") +
                    " container is not available.");
    const char* encoderName = settings.codec == VideoWriterCodec::h264   ? "libx264"
                              : settings.codec == VideoWriterCodec::hevc ? "libx265"
                                                                         : "prores_ks";
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        throw Error(std::string("Movie writer could not start: the ") + encoderName +
                    " encoder is not installed. Install the FFmpeg codec libraries and try again.");
    video = avcodec_alloc_context3(encoder);
    encodedWidth = subsampled(settings.codec) ? settings.width & ~1 : settings.width;
    encodedHeight = subsampled(settings.codec) ? settings.height & ~1 : settings.height;
    video->width = encodedWidth;
    video->height = encodedHeight;
    video->time_base = AVRational{settings.frameRateDenominator, settings.frameRateNumerator};
    video->framerate = AVRational{settings.frameRateNumerator, settings.frameRateDenominator};
    video->sample_aspect_ratio = AVRational{1, 1};
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    video->thread_count = 0;
    const int secondOfFrames =
        std::max(1, int(std::ceil(double(settings.frameRateNumerator) / settings.frameRateDenominator)));
    switch (settings.codec) {
    case VideoWriterCodec::h264:
    case VideoWriterCodec::hevc:
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->gop_size = secondOfFrames;
        if (settings.averageBitRate) {
            video->bit_rate = *settings.averageBitRate;
            video->rc_max_rate = std::int64_t(double(*settings.averageBitRate) * 1.5);
            video->rc_buffer_size = int(std::min<double>(double(*settings.averageBitRate) * 1.5, 2e9));
        }
        if (settings.codec == VideoWriterCodec::hevc) {
            video->codec_tag = MKTAG('h', 'v', 'c', '1');
            av_opt_set(video->priv_data, "x265-params", "log-level=error", 0);
        } else {
            av_opt_set(video->priv_data, "preset", "fast", 0);
        }
        break;
    case VideoWriterCodec::proRes4444:
        video->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
        video->profile = FF_PROFILE_PRORES_4444;
        video->codec_tag = MKTAG('a', 'p', '4', 'h');
        av_opt_set(video->priv_data, "vendor", "apl0", 0);
        break;
    case VideoWriterCodec::hevcWithAlpha: break;  // refused before opening
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(video, encoder, nullptr); rc < 0)
        throw Error("Movie writer could not start: " + ffmpegError(rc));
    videoStream = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    videoStream->r_frame_rate = video->framerate;

    if (settings.silentAudio || !settings.audioSources.empty()) openAudio();

    if (int rc = avio_open(&format->pb, temporary.c_str(), AVIO_FLAG_WRITE); rc < 0)
        throw Error("Movie writer could not start: " + ffmpegError(rc));
    if (int rc = avformat_write_header(format, nullptr); rc < 0)
        throw Error("Movie writer could not start: " + ffmpegError(rc));
    headerWritten = true;

    scaler = sws_getContext(encodedWidth, encodedHeight, AV_PIX_FMT_RGBA, encodedWidth, encodedHeight, video->pix_fmt,
                            SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!scaler) throw Error("Movie writer could not start: the frame converter could not be made.");
    // RGB in full range becomes BT.709 video range.
    sws_setColorspaceDetails(scaler, sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
    frame = av_frame_alloc();
    frame->format = video->pix_fmt;
    frame->width = encodedWidth;
    frame->height = encodedHeight;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame, 0) < 0) throw Error("Movie writer could not start: out of memory.");
    packet = av_packet_alloc();
}

void VideoWriter::Impl::openAudio() {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) throw Error("Movie audio reader could not start: the AAC encoder is not installed.");
    audio = avcodec_alloc_context3(encoder);
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = 48000;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->bit_rate = 128000;
    audio->time_base = AVRational{1, 48000};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(audio, encoder, nullptr); rc < 0)
        throw Error("Movie audio reader could not start: " + ffmpegError(rc));
    audioStream = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    audioStream->time_base = audio->time_base;
}

void VideoWriter::Impl::drain(AVCodecContext* codec, AVStream* stream, AVFrame* input, const char* prefix) {
    if (int rc = avcodec_send_frame(codec, input); rc < 0 && rc != AVERROR_EOF)
        throw Error(std::string(prefix) + ffmpegError(rc));
    while (true) {
        const int rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        if (rc < 0) throw Error(std::string(prefix) + ffmpegError(rc));
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (int wrc = av_interleaved_write_frame(format, packet); wrc < 0)
            throw Error(std::string(prefix) + ffmpegError(wrc));
    }
}

// Silent audio up to a movie time, in whole encoder frames.
void VideoWriter::Impl::writeAudioUntil(double seconds, bool last) {
    if (!audio) return;
    const std::int64_t target = std::int64_t(std::ceil(seconds * audio->sample_rate));
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (audioSamplesWritten < target) {
        AVFrame* samples = av_frame_alloc();
        samples->format = audio->sample_fmt;
        samples->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&samples->ch_layout, &audio->ch_layout);
        samples->nb_samples = frameSize;
        if (av_frame_get_buffer(samples, 0) < 0) {
            av_frame_free(&samples);
            throw Error("Could not append an audio sample: out of memory");
        }
        for (int c = 0; c < samples->ch_layout.nb_channels; ++c) {
            float* out = reinterpret_cast<float*>(samples->extended_data[c]);
            std::fill_n(out, frameSize, 0.f);
            const auto& channel = mix[std::min(c, 1)];
            for (int n = 0; n < frameSize; ++n) {
                const std::int64_t at = audioSamplesWritten + n;
                if (at < std::int64_t(channel.size())) out[n] = channel[std::size_t(at)];
            }
        }
        samples->pts = audioSamplesWritten;
        audioSamplesWritten += frameSize;
        try {
            drain(audio, audioStream, samples, "Could not append an audio sample: ");
        } catch (...) {
            av_frame_free(&samples);
            throw;
        }
        av_frame_free(&samples);
    }
    if (last) drain(audio, audioStream, nullptr, "Could not append an audio sample: ");
}

std::string mediaFilePathOf(const std::string& url) {
    if (url.rfind("file://", 0) != 0) return url;
    std::string path;
    const std::string rest = url.substr(7);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit((unsigned char)rest[i + 1]) &&
            std::isxdigit((unsigned char)rest[i + 2])) {
            path += char(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// Decodes one source, resampled to the mix's rate and layout, into its place on the timeline.
void VideoWriter::Impl::addToMix(const AudioMixSource& source) {
    constexpr int rate = 48000;
    AVFormatContext* input = nullptr;
    const std::string path = mediaFilePathOf(source.path);
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        logDebug("audio: can't make audio reader for " + path);
        return;
    }
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* input_packet = av_packet_alloc();
    AVFrame* decoded = av_frame_alloc();
    const auto cleanUp = [&] {
        av_frame_free(&decoded);
        av_packet_free(&input_packet);
        swr_free(&resampler);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    };
    const AVCodec* codec = nullptr;
    const int streamIndex = avformat_find_stream_info(input, nullptr) >= 0
                                ? av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0)
                                : -1;
    if (streamIndex < 0 || !codec) {
        logDebug("audio: no sound in " + path);
        return cleanUp();
    }
    AVStream* stream = input->streams[streamIndex];
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0) return cleanUp();
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    // A retimed stretch is resampled to fewer (faster) or more (slower) samples than its length.
    const double speed = std::isfinite(source.speed) && source.speed > 0 ? source.speed : 1;
    const int outputRate = std::max(1, int(std::lround(rate / speed)));
    if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLTP, outputRate, &decoder->ch_layout, decoder->sample_fmt,
                            decoder->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0)
        return cleanUp();
    if (source.inOffset > 0)
        av_seek_frame(input, streamIndex, std::int64_t(source.inOffset / av_q2d(stream->time_base)), AVSEEK_FLAG_BACKWARD);
    const std::int64_t first = std::int64_t(std::llround(source.start * rate));
    const std::int64_t last = std::min<std::int64_t>(std::int64_t(mix[0].size()),
                                                    std::int64_t(std::llround((source.start + source.duration) * rate)));
    std::vector<float> left(8192), right(8192);
    bool positioned = false;
    std::int64_t at = first;  // the mix sample the next resampled sample lands on
    auto take = [&](AVFrame* frame) {
        if (!positioned && frame && frame->pts != AV_NOPTS_VALUE) {
            // Where this frame's first sample sits relative to the wanted offset in the file.
            const double frameTime = double(frame->pts) * av_q2d(stream->time_base);
            at = first + std::llround((frameTime - source.inOffset) / speed * rate);
            positioned = true;
        }
        const int capacity = swr_get_out_samples(resampler, frame ? frame->nb_samples : 0);
        if (capacity > int(left.size())) {
            left.resize(std::size_t(capacity));
            right.resize(std::size_t(capacity));
        }
        std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(left.data()), reinterpret_cast<std::uint8_t*>(right.data())};
        const int produced = swr_convert(resampler, out, int(left.size()),
                                         frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                                         frame ? frame->nb_samples : 0);
        for (int n = 0; n < produced; ++n, ++at) {
            if (at < first || at >= last) continue;
            mix[0][std::size_t(at)] += left[std::size_t(n)] * source.volume;
            mix[1][std::size_t(at)] += right[std::size_t(n)] * source.volume;
        }
    };
    while (at < last && av_read_frame(input, input_packet) >= 0) {
        if (input_packet->stream_index == streamIndex && avcodec_send_packet(decoder, input_packet) >= 0) {
            while (avcodec_receive_frame(decoder, decoded) >= 0) {
                take(decoded);
                av_frame_unref(decoded);
            }
        }
        av_packet_unref(input_packet);
    }
    take(nullptr);
    cleanUp();
}

void VideoWriter::Impl::mixAudio() {
    mixed = true;
    const auto length = std::size_t(std::max(0.0, std::ceil(settings.duration * 48000)));
    mix[0].assign(length, 0.f);
    mix[1].assign(length, 0.f);
    for (const auto& source : settings.audioSources) {
        if (cancelled) return;
        if (source.duration > 0) addToMix(source);
    }
    // The last half second fades to silence; the sum is kept within full scale.
    const std::size_t fade = std::min<std::size_t>(length, 24000);
    for (auto& channel : mix) {
        for (std::size_t n = 0; n < length; ++n) {
            float gain = 1.f;
            if (n >= length - fade) gain = float(length - n) / float(fade);
            channel[n] = std::clamp(channel[n] * gain, -1.f, 1.f);
        }
    }
}

void VideoWriter::Impl::encode(const std::vector<std::uint8_t>& rgba, std::int64_t index) {
    if (rgba.size() < std::size_t(settings.width) * settings.height * 4)
        throw Error("Could not append a video frame: the frame is smaller than the movie.");
    if (av_frame_make_writable(frame) < 0) throw Error("Could not append a video frame: out of memory");
    const std::uint8_t* source[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {settings.width * 4, 0, 0, 0};
    sws_scale(scaler, source, sourceStride, 0, encodedHeight, frame->data, frame->linesize);
    frame->pts = index;
    drain(video, videoStream, frame, "Could not append a video frame: ");
    writeAudioUntil(double(index + 1) * settings.frameRateDenominator / settings.frameRateNumerator, false);
}

void VideoWriter::Impl::complete() {
    drain(video, videoStream, nullptr, "Movie writer did not finish: ");
    writeAudioUntil(double(framesEncoded.load()) * settings.frameRateDenominator / settings.frameRateNumerator, true);
    if (int rc = av_write_trailer(format); rc < 0) throw Error("Movie writer did not finish: " + ffmpegError(rc));
    if (int rc = avio_closep(&format->pb); rc < 0) throw Error("Movie writer did not finish: " + ffmpegError(rc));
}

void VideoWriter::Impl::run() {
    if (audio && !settings.audioSources.empty() && !mixed) mixAudio();
    std::int64_t index = 0;
    while (true) {
        std::vector<std::uint8_t> next;
        {
            const auto waitStart = Clock::now();
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return cancelled || finishing || !queue.empty(); });
            waitSeconds = waitSeconds + std::chrono::duration<double>(Clock::now() - waitStart).count();
            if (cancelled) return;
            if (queue.empty()) break;  // finishing, all frames encoded
            next = std::move(queue.front());
            queue.pop_front();
        }
        changed.notify_all();
        const auto busyStart = Clock::now();
        try {
            encode(next, index++);
        } catch (const Error& e) {
            std::lock_guard lock(mutex);
            error = e.message();
            changed.notify_all();
            return;
        }
        framesEncoded = index;
        if (settings.frameEncoded) settings.frameEncoded(index - 1);
        busySeconds = busySeconds + std::chrono::duration<double>(Clock::now() - busyStart).count();
    }
    try {
        complete();
    } catch (const Error& e) {
        std::lock_guard lock(mutex);
        error = e.message();
    }
    std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
}

void VideoWriter::Impl::release() {
    if (scaler) sws_freeContext(scaler);
    scaler = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
        if (format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        format = nullptr;
    }
    closed = true;
}

void VideoWriter::Impl::removeTemporary() {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
}

VideoWriter::VideoWriter(std::filesystem::path destination, VideoWriterSettings settings)
    : m_impl(std::make_unique<Impl>()) {
    if (auto problem = videoWriterSettingsProblem(settings)) throw Error(*problem);
    m_impl->destination = std::move(destination);
    m_impl->temporary = temporaryPathFor(m_impl->destination);
    m_impl->settings = settings;
    // The encoders' progress chatter stays out of the application's output; errors still show.
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    try {
        m_impl->open();
    } catch (...) {
        m_impl->release();
        m_impl->removeTemporary();
        throw;
    }
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
}

VideoWriter::~VideoWriter() {
    if (!m_impl->closed) cancel();
}

void VideoWriter::append(std::vector<std::uint8_t> rgba) {
    auto& impl = *m_impl;
    std::unique_lock lock(impl.mutex);
    if (impl.finishing || impl.cancelled || impl.closed)
        throw Error("Could not append a video frame: the movie was already finished.");
    impl.changed.wait(lock, [&] {
        return impl.error || impl.cancelled || int(impl.queue.size()) < std::max(1, impl.settings.queueDepth);
    });
    if (impl.error) throw Error(*impl.error);
    if (impl.cancelled) throw Error("Could not append a video frame: the export was cancelled.");
    impl.queue.push_back(std::move(rgba));
    lock.unlock();
    impl.changed.notify_all();
}

std::filesystem::path VideoWriter::finish() {
    auto& impl = *m_impl;
    if (impl.closed) throw Error("Movie writer did not finish: the movie was already closed.");
    {
        std::lock_guard lock(impl.mutex);
        impl.finishing = true;
    }
    impl.changed.notify_all();
    if (impl.thread.joinable()) impl.thread.join();
    std::optional<std::string> failure = impl.error;
    if (!failure && !impl.done) failure = "Movie writer did not finish: unknown error";
    impl.release();
    if (failure) {
        impl.removeTemporary();
        throw Error(*failure);
    }
    std::error_code ec;
    std::filesystem::rename(impl.temporary, impl.destination, ec);
    if (ec) {
        impl.removeTemporary();
        throw Error("Movie writer did not finish: " + ec.message());
    }
    return impl.destination;
}

void VideoWriter::cancel() {
    auto& impl = *m_impl;
    {
        std::lock_guard lock(impl.mutex);
        impl.cancelled = true;
        impl.queue.clear();
    }
    impl.changed.notify_all();
    if (impl.thread.joinable()) impl.thread.join();
    if (!impl.closed) impl.release();
    impl.removeTemporary();
}

const VideoWriterSettings& VideoWriter::settings() const { return m_impl->settings; }
std::int64_t VideoWriter::framesEncoded() const { return m_impl->framesEncoded; }
double VideoWriter::encoderWaitSeconds() const { return m_impl->waitSeconds; }
double VideoWriter::encoderBusySeconds() const { return m_impl->busySeconds; }
const std::filesystem::path& VideoWriter::temporaryPath() const { return m_impl->temporary; }

}  // namespace pivora
