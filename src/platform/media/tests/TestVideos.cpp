#include "TestVideos.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>
#include <utility>

namespace pivora::testing {

namespace {

void check(int result, const char* what) {
    if (result < 0) throw std::runtime_error(std::string("test video: ") + what + " failed");
}

// RGB to limited-range BT.601 YCbCr, as the decoder assumes for untagged SD video.
void toYuv(Rgb c, uint8_t& y, uint8_t& u, uint8_t& v) {
    double Y = 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255.0;
    double U = 128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255.0;
    double V = 128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255.0;
    y = static_cast<uint8_t>(Y + 0.5);
    u = static_cast<uint8_t>(U + 0.5);
    v = static_cast<uint8_t>(V + 0.5);
}

// Packet durations by presentation time (in the codec's time base), for variable frame rates whose
// encoder does not know how long a frame lasts.
using Durations = std::map<int64_t, int64_t>;

void writePackets(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVFrame* frame,
                  const Durations& durations = {}) {
    check(avcodec_send_frame(codec, frame), "send frame");
    AVPacket* packet = av_packet_alloc();
    while (true) {
        int result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        check(result, "receive packet");
        if (auto it = durations.find(packet->pts); it != durations.end()) packet->duration = it->second;
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        check(av_interleaved_write_frame(format, packet), "write packet");
    }
    av_packet_free(&packet);
}

}  // namespace

Rgb frameColor(int index) {
    static const Rgb colors[16] = {
        {230, 30, 30},   {30, 200, 30},   {30, 30, 230},   {230, 230, 30},  {30, 220, 220}, {220, 30, 220},
        {240, 240, 240}, {20, 20, 20},    {240, 140, 20},  {120, 40, 200}, {20, 120, 60},  {200, 120, 160},
        {100, 100, 100}, {160, 200, 60},  {60, 90, 160},   {140, 70, 30},
    };
    return colors[index % 16];
}

namespace {

// Where block `bit` of the counter sits in a width x height picture, as its centre.
void counterBlockCentre(int bit, int width, int height, int& x, int& y) {
    const int column = bit % 4, row = bit / 4;
    x = (2 * column + 1) * width / 8;
    y = (2 * row + 1) * height / 8;
}

bool inCounterBlock(int x, int y, int width, int height, int& bit) {
    if (y >= height / 2) return false;
    const int column = std::min(3, x * 4 / width), row = std::min(1, y * 4 / height);
    bit = row * 4 + column;
    return true;
}

}  // namespace

void writeTestVideo(const TestVideoSpec& spec) {
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, nullptr, spec.path.c_str()), "open muxer");
    const AVCodec* encoder = nullptr;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    switch (spec.codec) {
    case TestCodec::mpeg4: encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4); break;
    case TestCodec::h264: encoder = avcodec_find_encoder_by_name("libx264"); break;
    case TestCodec::prores4444:
        encoder = avcodec_find_encoder_by_name("prores_ks");
        pixelFormat = AV_PIX_FMT_YUVA444P10LE;
        break;
    }
    if (!encoder) throw std::runtime_error("test video: encoder missing");
    const bool variable = !spec.frameTimesMs.empty();
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = spec.width;
    codec->height = spec.height;
    codec->pix_fmt = pixelFormat;
    codec->time_base = variable ? AVRational{1, 1000} : AVRational{1, spec.framesPerSecond};
    codec->framerate = {spec.framesPerSecond, 1};
    codec->gop_size = spec.gopSize;
    codec->max_b_frames = spec.codec == TestCodec::h264 ? spec.bFrames : 0;
    if (spec.codec == TestCodec::mpeg4) codec->qmin = codec->qmax = 2;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // Every frame is a new colour; without this the encoder would make each one a key frame.
    if (spec.codec == TestCodec::mpeg4) av_dict_set(&options, "sc_threshold", "1000000000", 0);
    if (spec.codec == TestCodec::h264) {
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "crf", "12", 0);
        av_dict_set(&options, "x264-params",
                    (std::string("scenecut=0:bframes=") + std::to_string(spec.bFrames) + ":b-adapt=0").c_str(), 0);
        codec->thread_count = spec.encoderThreads;
    }
    if (spec.codec == TestCodec::prores4444) {
        av_dict_set(&options, "profile", "4444", 0);
        av_dict_set(&options, "alpha_bits", "16", 0);
    }
    int opened = avcodec_open2(codec, encoder, &options);
    av_dict_free(&options);
    check(opened, "open encoder");
    check(avcodec_parameters_from_context(stream->codecpar, codec), "copy parameters");
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = variable ? AVRational{0, 1} : codec->framerate;
    if (spec.rotateDegrees != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        // A clockwise turn, as phones write portrait clips (b = 1 in the track matrix for 90°).
        av_display_rotation_set(matrix, spec.rotateDegrees);
    }
    check(avio_open(&format->pb, spec.path.c_str(), AVIO_FLAG_WRITE), "open file");
    check(avformat_write_header(format, nullptr), "write header");

    Durations durations;
    for (size_t i = 0; variable && i < spec.frameTimesMs.size(); ++i) {
        const size_t n = spec.frameTimesMs.size();
        durations[spec.frameTimesMs[i]] = i + 1 < n ? spec.frameTimesMs[i + 1] - spec.frameTimesMs[i]
                                                    : (n > 1 ? spec.frameTimesMs[i] - spec.frameTimesMs[i - 1] : 100);
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = codec->pix_fmt;
    frame->width = spec.width;
    frame->height = spec.height;
    check(av_frame_get_buffer(frame, 0), "frame buffer");
    const bool tenBit = pixelFormat == AV_PIX_FMT_YUVA444P10LE;
    const int chromaWidth = tenBit ? spec.width : spec.width / 2, chromaHeight = tenBit ? spec.height : spec.height / 2;
    auto put = [&](int plane, int x, int y, int value) {
        if (tenBit) reinterpret_cast<uint16_t*>(frame->data[plane] + y * frame->linesize[plane])[x] = static_cast<uint16_t>(value << 2);
        else frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(value);
    };
    for (int i = 0; i < spec.frameCount; ++i) {
        check(av_frame_make_writable(frame), "frame writable");
        uint8_t y, u, v;
        toYuv(frameColor(i), y, u, v);
        for (int row = 0; row < spec.height; ++row)
            for (int x = 0; x < spec.width; ++x) {
                int bit = 0, luma = y;
                if (spec.counter && inCounterBlock(x, row, spec.width, spec.height, bit)) luma = (i >> bit) & 1 ? 235 : 16;
                else if (spec.detailed) {
                    // A drifting texture plus grain: every macroblock changes from frame to frame.
                    uint32_t h = static_cast<uint32_t>((x + 3 * i) * 73856093u) ^ static_cast<uint32_t>((row + i) * 19349663u);
                    h ^= h >> 13;
                    luma = 40 + ((x + row + 4 * i) & 127) + static_cast<int>(h & 31);
                }
                put(0, x, row, luma);
                if (tenBit) put(3, x, row, row < spec.height / 2 ? 255 : TestVideoSpec::kBottomAlpha);
            }
        for (int row = 0; row < chromaHeight; ++row)
            for (int x = 0; x < chromaWidth; ++x) {
                const int fullY = tenBit ? row : row * 2, fullX = tenBit ? x : x * 2;
                int bit = 0;
                const bool neutral = spec.counter && inCounterBlock(fullX, fullY, spec.width, spec.height, bit);
                put(1, x, row, neutral ? 128 : u);
                put(2, x, row, neutral ? 128 : v);
            }
        frame->pts = variable ? spec.frameTimesMs[static_cast<size_t>(i)] : i;
        writePackets(codec, format, stream, frame, durations);
    }
    writePackets(codec, format, stream, nullptr, durations);
    check(av_write_trailer(format), "write trailer");
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

int readFrameCounter(const uint8_t* rgba, int width, int height, int bytesPerLine, int quarterTurns) {
    const int turns = ((quarterTurns % 4) + 4) % 4;
    // The picture as written was W x H; after an odd number of turns the given one is H x W.
    const int writtenWidth = turns % 2 ? height : width, writtenHeight = turns % 2 ? width : height;
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        int x = 0, y = 0;
        counterBlockCentre(bit, writtenWidth, writtenHeight, x, y);
        int px = x, py = y;  // turned clockwise `turns` times
        for (int t = 0, w = writtenWidth, h = writtenHeight; t < turns; ++t) {
            const int nx = h - 1 - py, ny = px;
            px = nx;
            py = ny;
            std::swap(w, h);
        }
        const uint8_t* p = rgba + py * bytesPerLine + px * 4;
        const int luma = (p[0] + p[1] + p[2]) / 3;
        if (luma > 170) value |= 1 << bit;
        else if (luma > 85) return -1;
    }
    return value;
}

int readBottomAlpha(const uint8_t* rgba, int width, int height, int bytesPerLine) {
    return rgba[(3 * height / 4) * bytesPerLine + (width / 2) * 4 + 3];
}

namespace {

// Folders handed out in this process; all are removed when it exits, so runs leave nothing behind.
std::mutex& madeFoldersLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& madeFolders() {
    static auto* folders = new std::vector<std::string>();
    return *folders;
}

void removeMadeFolders() {
    std::lock_guard guard(madeFoldersLock());
    for (const auto& folder : madeFolders()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    madeFolders().clear();
}

}  // namespace

std::string makeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pivora-media-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("test video: no temporary folder");
    std::lock_guard guard(madeFoldersLock());
    if (madeFolders().empty()) {
        static const bool registered = std::atexit(removeMadeFolders) == 0;
        (void)registered;
    }
    madeFolders().push_back(pattern);
    return pattern;
}

}  // namespace pivora::testing
