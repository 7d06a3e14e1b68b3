#include "TinyMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <stdexcept>
#include <string>

namespace pivora::testing {

namespace {

void check(int result, const char* what) {
    if (result < 0) throw std::runtime_error(std::string("tiny movie: ") + what);
}

void drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, const AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "send frame");
    AVPacket* packet = av_packet_alloc();
    for (;;) {
        const int result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        check(result, "receive packet");
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        check(av_interleaved_write_frame(format, packet), "write packet");
    }
    av_packet_free(&packet);
}

}  // namespace

void writeTinyMovie(const std::filesystem::path& path, int frames) {
    constexpr int width = 32, height = 24, rate = 10;
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()), "open muxer");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) throw std::runtime_error("tiny movie: no MPEG-4 encoder");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = {1, rate};
    codec->framerate = {rate, 1};
    codec->gop_size = 5;
    codec->max_b_frames = 0;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(codec, encoder, nullptr), "open encoder");
    check(avcodec_parameters_from_context(stream->codecpar, codec), "copy parameters");
    stream->time_base = codec->time_base;
    check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
    check(avformat_write_header(format, nullptr), "write header");

    AVFrame* frame = av_frame_alloc();
    frame->format = codec->pix_fmt;
    frame->width = width;
    frame->height = height;
    check(av_frame_get_buffer(frame, 0), "frame buffer");
    for (int i = 0; i < frames; ++i) {
        check(av_frame_make_writable(frame), "frame writable");
        // Limited-range BT.601: pure red (81, 90, 240), pure blue (41, 240, 110).
        const bool red = i < frames / 2;
        const uint8_t y = red ? 81 : 41, u = red ? 90 : 240, v = red ? 240 : 110;
        for (int row = 0; row < height; ++row) std::fill_n(frame->data[0] + row * frame->linesize[0], width, y);
        for (int row = 0; row < height / 2; ++row) {
            std::fill_n(frame->data[1] + row * frame->linesize[1], width / 2, u);
            std::fill_n(frame->data[2] + row * frame->linesize[2], width / 2, v);
        }
        frame->pts = i;
        drain(codec, format, stream, frame);
    }
    drain(codec, format, stream, nullptr);
    check(av_write_trailer(format), "write trailer");
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

}  // namespace pivora::testing
