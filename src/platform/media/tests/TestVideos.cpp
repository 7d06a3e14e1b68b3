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

void writePackets(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "send frame");
    AVPacket* packet = av_packet_alloc();
    while (true) {
        int result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        check(result, "receive packet");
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

void writeTestVideo(const TestVideoSpec& spec) {
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, nullptr, spec.path.c_str()), "open muxer");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) throw std::runtime_error("test video: no MPEG-4 encoder");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = spec.width;
    codec->height = spec.height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = {1, spec.framesPerSecond};
    codec->framerate = {spec.framesPerSecond, 1};
    codec->gop_size = spec.gopSize;
    codec->max_b_frames = 0;
    codec->qmin = codec->qmax = 2;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Every frame is a new colour; without this the encoder would make each one a key frame.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "sc_threshold", "1000000000", 0);
    int opened = avcodec_open2(codec, encoder, &options);
    av_dict_free(&options);
    check(opened, "open encoder");
    check(avcodec_parameters_from_context(stream->codecpar, codec), "copy parameters");
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    if (spec.rotateDegrees != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        // A clockwise turn, as phones write portrait clips (b = 1 in the track matrix for 90°).
        av_display_rotation_set(matrix, spec.rotateDegrees);
    }
    check(avio_open(&format->pb, spec.path.c_str(), AVIO_FLAG_WRITE), "open file");
    check(avformat_write_header(format, nullptr), "write header");

    AVFrame* frame = av_frame_alloc();
    frame->format = codec->pix_fmt;
    frame->width = spec.width;
    frame->height = spec.height;
    check(av_frame_get_buffer(frame, 0), "frame buffer");
    for (int i = 0; i < spec.frameCount; ++i) {
        check(av_frame_make_writable(frame), "frame writable");
        uint8_t y, u, v;
        toYuv(frameColor(i), y, u, v);
        for (int row = 0; row < spec.height; ++row) std::fill_n(frame->data[0] + row * frame->linesize[0], spec.width, y);
        for (int row = 0; row < spec.height / 2; ++row) {
            std::fill_n(frame->data[1] + row * frame->linesize[1], spec.width / 2, u);
            std::fill_n(frame->data[2] + row * frame->linesize[2], spec.width / 2, v);
        }
        frame->pts = i;
        writePackets(codec, format, stream, frame);
    }
    writePackets(codec, format, stream, nullptr);
    check(av_write_trailer(format), "write trailer");
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

std::string makeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pivora-media-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("test video: no temporary folder");
    return pattern;
}

}  // namespace pivora::testing
