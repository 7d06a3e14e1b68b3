#include "platform/media/ScreenVideoComposition.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/VideoWriter.h"
#include "platform/media/detail/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

namespace pivora {

namespace {

// Composition times are kept on the same fine grid as the clips' timings.
constexpr double kTicksPerSecond = 600000;
int64_t ticks(double seconds) { return std::llround(seconds * kTicksPerSecond); }

int64_t frameCount(double seconds, int sampleRate) { return std::max<int64_t>(0, std::llround(seconds * sampleRate)); }

// The source's sound from sourceStart on, as interleaved stereo float at sampleRate: exactly
// `frames` frames, silence where the file has none.
std::vector<float> decodeAudio(const std::string& path, double sourceStart, int64_t frames, int sampleRate) {
    std::vector<float> samples(size_t(frames) * 2, 0.f);
    auto input = media_detail::openMediaFile(path);
    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec || frames == 0) return samples;
    AVStream* stream = input->streams[streamIndex];
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* decoded = av_frame_alloc();
    struct CleanUp {
        AVCodecContext*& decoder;
        SwrContext*& resampler;
        AVPacket*& packet;
        AVFrame*& decoded;
        ~CleanUp() {
            av_frame_free(&decoded);
            av_packet_free(&packet);
            swr_free(&resampler);
            avcodec_free_context(&decoder);
        }
    } cleanUp{decoder, resampler, packet, decoded};
    if (!decoder || avcodec_parameters_to_context(decoder, stream->codecpar) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)
        return samples;
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, sampleRate, &decoder->ch_layout, decoder->sample_fmt,
                            decoder->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0)
        return samples;
    if (sourceStart > 0)
        av_seek_frame(input.get(), streamIndex, int64_t(sourceStart / av_q2d(stream->time_base)), AVSEEK_FLAG_BACKWARD);

    std::vector<float> chunk;
    bool positioned = false;
    int64_t at = 0;  // the output frame the next resampled frame lands on
    auto take = [&](AVFrame* frame) {
        if (!positioned && frame && frame->pts != AV_NOPTS_VALUE) {
            const double frameTime = media_detail::streamSeconds(input.get(), stream, frame->pts);
            at = std::llround((frameTime - sourceStart) * sampleRate);
            positioned = true;
        }
        const int capacity = swr_get_out_samples(resampler, frame ? frame->nb_samples : 0);
        if (capacity <= 0) return;
        chunk.resize(size_t(capacity) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.data())};
        const int produced = swr_convert(resampler, out, capacity,
                                         frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                         frame ? frame->nb_samples : 0);
        for (int n = 0; n < produced; ++n, ++at) {
            if (at < 0 || at >= frames) continue;
            samples[size_t(at) * 2] = chunk[size_t(n) * 2];
            samples[size_t(at) * 2 + 1] = chunk[size_t(n) * 2 + 1];
        }
    };
    while (at < frames && av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder, packet) >= 0) {
            while (avcodec_receive_frame(decoder, decoded) >= 0) {
                take(decoded);
                av_frame_unref(decoded);
            }
        }
        av_packet_unref(packet);
    }
    take(nullptr);
    return samples;
}

// The `atempo` chain for a tempo: each filter takes 0.5 ... 100, so slower tempos chain halvings.
std::string tempoChain(double tempo) {
    std::ostringstream chain;
    chain.imbue(std::locale::classic());
    chain.precision(12);
    bool first = true;
    auto add = [&](double t) {
        chain << (first ? "" : ",") << "atempo=" << t;
        first = false;
    };
    while (tempo < 0.5) {
        add(0.5);
        tempo /= 0.5;
    }
    while (tempo > 100) {
        add(100);
        tempo /= 100;
    }
    add(tempo);
    return chain.str();
}

// Interleaved stereo float through `atempo`: the same sound at the same pitch, `tempo` times as fast.
std::vector<float> applyTempo(const std::vector<float>& input, double tempo, int sampleRate) {
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    AVFrame* frame = av_frame_alloc();
    struct CleanUp {
        AVFilterGraph*& graph;
        AVFilterInOut*& outputs;
        AVFilterInOut*& inputs;
        AVFrame*& frame;
        ~CleanUp() {
            av_frame_free(&frame);
            avfilter_inout_free(&inputs);
            avfilter_inout_free(&outputs);
            avfilter_graph_free(&graph);
        }
    } cleanUp{graph, outputs, inputs, frame};
    if (!graph || !outputs || !inputs || !frame) throw Error("Could not stretch the sound: out of memory.");
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    const std::string sourceArguments = "time_base=1/" + std::to_string(sampleRate) + ":sample_rate=" +
                                        std::to_string(sampleRate) + ":sample_fmt=flt:channel_layout=stereo";
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in", sourceArguments.c_str(), nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph) < 0)
        throw Error("Could not stretch the sound: the time-stretch filter is missing.");
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
    av_opt_set_int_list(sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    const std::string chain = tempoChain(tempo);
    if (avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr) < 0 ||
        avfilter_graph_config(graph, nullptr) < 0)
        throw Error("Could not stretch the sound: the time-stretch filter is missing.");

    std::vector<float> output;
    output.reserve(size_t(double(input.size()) / tempo) + 4096);
    auto drain = [&] {
        while (av_buffersink_get_frame(sink, frame) >= 0) {
            const float* data = reinterpret_cast<const float*>(frame->data[0]);
            output.insert(output.end(), data, data + size_t(frame->nb_samples) * 2);
            av_frame_unref(frame);
        }
    };
    constexpr int kChunk = 4096;
    const int64_t total = int64_t(input.size() / 2);
    for (int64_t offset = 0; offset < total; offset += kChunk) {
        const int count = int(std::min<int64_t>(kChunk, total - offset));
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = sampleRate;
        av_channel_layout_default(&frame->ch_layout, 2);
        frame->nb_samples = count;
        frame->pts = offset;
        if (av_frame_get_buffer(frame, 0) < 0) throw Error("Could not stretch the sound: out of memory.");
        std::memcpy(frame->data[0], input.data() + size_t(offset) * 2, size_t(count) * 2 * sizeof(float));
        if (av_buffersrc_add_frame(source, frame) < 0) throw Error("Could not stretch the sound.");
        drain();
    }
    if (av_buffersrc_add_frame(source, nullptr) >= 0) drain();
    return output;
}

}  // namespace

std::vector<float> stretchedAudio(const std::string& path, double sourceStart, double sourceDuration,
                                  double outputDuration, int sampleRate) {
    const int64_t outputFrames = frameCount(outputDuration, sampleRate);
    if (!(sourceDuration > 0) || !(outputDuration > 0) || sampleRate <= 0) return std::vector<float>(size_t(outputFrames) * 2, 0.f);
    std::vector<float> samples = decodeAudio(path, sourceStart, frameCount(sourceDuration, sampleRate), sampleRate);
    const double tempo = sourceDuration / outputDuration;
    if (std::abs(tempo - 1) > 1e-9) samples = applyTempo(samples, tempo, sampleRate);
    // The filter's output length is right to within its window; the piece's length is exact.
    samples.resize(size_t(outputFrames) * 2, 0.f);
    return samples;
}

std::shared_ptr<const ScreenVideoComposition>
ScreenVideoComposition::rebuild(const std::vector<ScreenVideoCompositionSource>& sources) {
    std::vector<const ScreenVideoCompositionSource*> ordered;
    for (const auto& source : sources) ordered.push_back(&source);
    std::stable_sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->start < b->start; });

    auto composition = std::shared_ptr<ScreenVideoComposition>(new ScreenVideoComposition());
    std::optional<std::pair<Size, double>> reference;  // natural size and rotation of the first track
    for (const auto* source : ordered) {
        const auto& asset = source->asset;
        if (!asset || !asset->hasVideo()) continue;
        const std::pair<Size, double> track{asset->naturalSize(), asset->preferredRotationDegrees()};
        if (!reference) reference = track;
        else if (track.first.width != reference->first.width || track.first.height != reference->first.height ||
                 track.second != reference->second)
            return nullptr;
        const double start = asset->videoTrackStart(), end = asset->videoTrackEnd();
        if (!std::isfinite(start) || !std::isfinite(end) || !(end > start) || !source->pieces) continue;
        for (const auto& piece : source->pieces(start, end)) {
            if (ticks(piece.sourceDuration) <= 0 || ticks(piece.outputDuration) <= 0) continue;
            composition->m_placements.push_back({source->unitID, asset, source->start + piece.outputStart,
                                                 piece.outputDuration, piece.sourceStart, piece.sourceDuration});
        }
    }
    if (composition->m_placements.empty()) return nullptr;
    return composition;
}

std::map<std::string, std::shared_ptr<const ScreenVideoComposition>>
ScreenVideoComposition::buildPreviewCompositions(const std::vector<ScreenVideoCompositionSource>& sources) {
    std::map<std::string, std::shared_ptr<const ScreenVideoComposition>> result;
    if (sources.empty() || (sources.size() == 1 && !sources.front().hasStoredTiming)) return result;
    auto byUnit = [&](const std::shared_ptr<const ScreenVideoComposition>& composition) {
        for (const auto& placement : composition->placements()) result.try_emplace(placement.unitID, composition);
    };
    if (auto whole = rebuild(sources)) {
        byUnit(whole);
        return result;
    }
    // Clips that cannot share one composition (other sizes or turns) each get their own.
    for (const auto& source : sources)
        if (source.hasStoredTiming)
            if (auto single = rebuild({source})) byUnit(single);
    return result;
}

bool ScreenVideoComposition::contains(const std::string& unitID) const {
    return std::any_of(m_placements.begin(), m_placements.end(), [&](const Placement& p) { return p.unitID == unitID; });
}

std::optional<ScreenVideoComposition::Location> ScreenVideoComposition::locate(double time) const {
    // A later piece starting at the end of an earlier one wins at that instant.
    const Placement* found = nullptr;
    for (const auto& p : m_placements)
        if (ticks(time) >= ticks(p.compositionStart) && ticks(time) < ticks(p.compositionStart + p.compositionDuration))
            found = &p;
    if (!found) return std::nullopt;
    const double rate = found->sourceDuration / found->compositionDuration;
    return Location{found->asset, found->unitID, found->sourceStart + (time - found->compositionStart) * rate, rate};
}

double ScreenVideoComposition::duration() const {
    double end = 0;
    for (const auto& p : m_placements) end = std::max(end, p.compositionStart + p.compositionDuration);
    return end;
}

std::vector<float> ScreenVideoComposition::audio(double from, double duration, int sampleRate) const {
    std::vector<AudioMixSource> sources;
    for (const auto& p : m_placements)
        if (p.asset && p.asset->hasAudio())
            sources.push_back({p.asset->path(), p.compositionStart, p.compositionDuration, p.sourceStart, 1.0f,
                               p.sourceDuration / p.compositionDuration});
    return mixedStretchedAudio(sources, from, duration, sampleRate);
}

std::vector<float> mixedStretchedAudio(const std::vector<AudioMixSource>& sources, double from, double duration,
                                       int sampleRate) {
    return StretchedAudioMix(sources, 0).render(from, duration, sampleRate);
}

struct StretchedAudioMix::Kept {
    size_t limit = 0;
    std::mutex mutex;
    size_t used = 0;
    // Whole stretched sources by index and sample rate; null where one did not fit.
    std::map<std::pair<size_t, int>, std::shared_ptr<const std::vector<float>>> whole;
};

StretchedAudioMix::StretchedAudioMix(std::vector<AudioMixSource> sources, size_t keptBytes)
    : m_sources(std::move(sources)), m_kept(std::make_unique<Kept>()) {
    m_kept->limit = keptBytes;
}

StretchedAudioMix::~StretchedAudioMix() = default;

std::vector<float> StretchedAudioMix::render(double from, double duration, int sampleRate) const {
    const int64_t frames = frameCount(duration, sampleRate);
    std::vector<float> mix(size_t(frames) * 2, 0.f);
    const int64_t first = std::llround(from * sampleRate);
    for (size_t index = 0; index < m_sources.size(); ++index) {
        const auto& source = m_sources[index];
        if (!(source.speed > 0) || !(source.volume > 0)) continue;
        const int64_t sourceFirst = std::llround(source.start * sampleRate);
        const int64_t sourceFrames = frameCount(source.duration, sampleRate);
        const int64_t lo = std::max(first, sourceFirst), hi = std::min(first + frames, sourceFirst + sourceFrames);
        if (lo >= hi) continue;
        const std::string path = mediaFilePathOf(source.path);
        // A source played at another speed: the whole of it, stretched once.
        std::shared_ptr<const std::vector<float>> whole;
        const size_t wholeBytes = size_t(sourceFrames) * 2 * sizeof(float);
        if (std::abs(source.speed - 1) > 1e-9 && m_kept->limit > 0) {
            std::lock_guard lock(m_kept->mutex);
            const auto key = std::make_pair(index, sampleRate);
            auto found = m_kept->whole.find(key);
            if (found == m_kept->whole.end() && m_kept->used + wholeBytes <= m_kept->limit) {
                try {
                    whole = std::make_shared<const std::vector<float>>(stretchedAudio(
                        path, source.inOffset, source.duration * source.speed, source.duration, sampleRate));
                    m_kept->used += wholeBytes;
                } catch (const Error& error) {
                    logDebug(std::string("audio: no sound for ") + path + ": " + error.what());
                    whole = std::make_shared<const std::vector<float>>(size_t(sourceFrames) * 2, 0.f);
                }
                m_kept->whole.emplace(key, whole);
            } else if (found != m_kept->whole.end()) {
                whole = found->second;
            }
        }
        float* out = mix.data() + (lo - first) * 2;
        const size_t count = size_t(hi - lo) * 2;
        if (whole) {
            const float* in = whole->data() + (lo - sourceFirst) * 2;
            for (size_t i = 0; i < count && size_t(lo - sourceFirst) * 2 + i < whole->size(); ++i)
                out[i] += in[i] * source.volume;
            continue;
        }
        // The part of the source inside the window, stretched as the whole source is.
        const double outputOffset = double(lo - sourceFirst) / sampleRate;
        const double outputLength = double(hi - lo) / sampleRate;
        std::vector<float> piece;
        try {
            piece = stretchedAudio(path, source.inOffset + outputOffset * source.speed, outputLength * source.speed,
                                   outputLength, sampleRate);
        } catch (const Error& error) {
            logDebug(std::string("audio: no sound for ") + path + ": " + error.what());
            continue;
        }
        for (size_t i = 0; i < piece.size() && i < count; ++i) out[i] += piece[i] * source.volume;
    }
    return mix;
}

}  // namespace pivora
