#include "platform/media/detail/VideoDecoder.h"

#include "platform/foundation/Error.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/detail/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pivora::media_detail {

MediaTime mediaTimeFromSeconds(double seconds) { return MediaTime::fromSeconds(seconds, 90000); }

namespace {

// A picture for the scaler to write into. Its vector code stores whole blocks, which for widths
// that are not a multiple of the block run past the last pixel of the last row: the pixels get
// spare bytes after them (the rows stay packed as any picture of this format).
QImage scalerTarget(int width, int height) {
    constexpr size_t spare = 1024;
    const size_t stride = size_t(width) * 4;
    auto* pixels = static_cast<uchar*>(std::malloc(stride * size_t(height) + spare));
    if (!pixels) return QImage();
    return QImage(pixels, width, height, qsizetype(stride), QImage::Format_RGBA8888, [](void* p) { std::free(p); }, pixels);
}

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// How far past a seek point a key frame is looked for before giving up (a broken index).
constexpr int kKeyFrameSearchPackets = 512;

std::shared_ptr<AVFrame> makeFrame() { return std::shared_ptr<AVFrame>(av_frame_alloc(), FrameDeleter{}); }

}  // namespace

int decoderThreadCount(int width, int height) {
    // Small pictures decode fastest on one thread: frame threads cost more in hand-over and in
    // pictures held back than they save, and a document may play many small clips at once. Larger
    // ones let FFmpeg size its own pool for the machine (0 = its choice).
    const double pixels = static_cast<double>(std::max(width, 0)) * std::max(height, 0);
    return pixels > 0 && pixels <= 640.0 * 480.0 ? 1 : 0;
}

struct VideoDecoder::Impl {
    std::string path;
    FormatContextPtr format;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
    std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
    std::unique_ptr<AVPacket, PacketDeleter> heldKeyFrame{av_packet_alloc()};
    AVStream* stream = nullptr;
    int streamIndex = -1;
    double frameDuration = 1.0 / 30.0;
    bool inputEnded = false;    // demuxer exhausted, decoder being drained
    bool decoderDrained = false;
    int rejectedPackets = 0;
    SwsContext* scaler = nullptr;
    // The last picture handed out, reused when nobody else holds it any more (a walk through a
    // movie then writes every frame into the same pages instead of faulting in fresh ones).
    std::shared_ptr<QImage> recycled;

    ~Impl() {
        sws_freeContext(scaler);
    }

    std::string decodeFailure() const {
        return "The video in \"" + displayName(path) +
               "\" could not be decoded; the file may be damaged or cut short. Choose another copy of the movie.";
    }
};

VideoDecoder::VideoDecoder(const MediaAsset& asset) : impl_(std::make_unique<Impl>()) {
    impl_->path = asset.path();
    impl_->format = openMediaFile(asset.path());
    AVFormatContext* format = impl_->format.get();
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    // The asset describes the first video track; decode that one so sizes and rotation agree.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* s = format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            index = static_cast<int>(i);
            decoder = avcodec_find_decoder(s->codecpar->codec_id);
            break;
        }
    }
    if (index < 0 || format->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        throw Error("The file \"" + displayName(asset.path()) + "\" has no video track. Choose a movie file instead.");
    }
    if (!decoder) {
        throw Error("The video in \"" + displayName(asset.path()) +
                    "\" is in a format Pivora cannot decode. Convert it to H.264 or HEVC and try again.");
    }
    // A header may claim any size; pictures beyond what a screen can show are refused before the
    // decoder allocates anything for them.
    const int width = format->streams[index]->codecpar->width, height = format->streams[index]->codecpar->height;
    if (width > kMaximumVideoSide || height > kMaximumVideoSide ||
        static_cast<double>(width) * height > kMaximumVideoPixels) {
        throw Error("The video in \"" + displayName(asset.path()) + "\" claims a picture of " + std::to_string(width) +
                    " × " + std::to_string(height) + " pixels, larger than Pivora can show. Choose a video of at most 8K.");
    }
    impl_->streamIndex = index;
    impl_->stream = format->streams[index];
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
    }
    impl_->codec.reset(avcodec_alloc_context3(decoder));
    if (!impl_->codec || avcodec_parameters_to_context(impl_->codec.get(), impl_->stream->codecpar) < 0) {
        throw Error(impl_->decodeFailure());
    }
    impl_->codec->pkt_timebase = impl_->stream->time_base;
    impl_->codec->max_pixels = static_cast<int64_t>(kMaximumVideoPixels);
    impl_->codec->thread_count = decoderThreadCount(impl_->stream->codecpar->width, impl_->stream->codecpar->height);
    if (avcodec_open2(impl_->codec.get(), decoder, nullptr) < 0) {
        throw Error("The video in \"" + displayName(asset.path()) +
                    "\" is in a format Pivora cannot decode. Convert it to H.264 or HEVC and try again.");
    }
    if (asset.nominalFrameRate() > 0) impl_->frameDuration = 1.0 / asset.nominalFrameRate();
}

VideoDecoder::~VideoDecoder() = default;

double VideoDecoder::nominalFrameDuration() const { return impl_->frameDuration; }

void VideoDecoder::seek(double seconds) {
    Impl& d = *impl_;
    AVFormatContext* format = d.format.get();
    const int64_t start = d.stream->start_time != AV_NOPTS_VALUE ? d.stream->start_time : 0;
    int64_t target = start;
    if (seconds > 0) {
        double fromFileStart = seconds;
        if (format->start_time != AV_NOPTS_VALUE) fromFileStart += format->start_time / static_cast<double>(AV_TIME_BASE);
        target = std::max(start, static_cast<int64_t>(std::floor(fromFileStart / av_q2d(d.stream->time_base))));
    }
    // The key frame at or before the target; failing that (an index that does not reach back so far,
    // or a container that seeks only by its own rules), the start of the stream, then of the file.
    int result = av_seek_frame(format, d.streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0) result = avformat_seek_file(format, d.streamIndex, INT64_MIN, target, target, 0);
    if (result < 0) result = av_seek_frame(format, d.streamIndex, start, AVSEEK_FLAG_BACKWARD);
    if (result < 0) result = avformat_seek_file(format, -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
    if (result < 0) throw Error(d.decodeFailure());
    avcodec_flush_buffers(d.codec.get());
    d.inputEnded = false;
    d.decoderDrained = false;
}

std::optional<double> VideoDecoder::readKeyFrame(double seconds) {
    Impl& d = *impl_;
    seek(seconds);
    av_packet_unref(d.heldKeyFrame.get());
    for (int packets = 0; packets < kKeyFrameSearchPackets; ++packets) {
        if (av_read_frame(d.format.get(), d.packet.get()) < 0) return std::nullopt;
        const bool usable = d.packet->stream_index == d.streamIndex && (d.packet->flags & AV_PKT_FLAG_KEY) &&
                            d.packet->pts != AV_NOPTS_VALUE;
        if (usable) {
            av_packet_move_ref(d.heldKeyFrame.get(), d.packet.get());
            return streamSeconds(d.format.get(), d.stream, d.heldKeyFrame->pts);
        }
        av_packet_unref(d.packet.get());
    }
    return std::nullopt;
}

DecodedPicture VideoDecoder::decodeHeldKeyFrame() {
    Impl& d = *impl_;
    if (!d.heldKeyFrame->data) return {};
    // One packet, then end of input: the decoder hands the picture over at once instead of waiting
    // for its frame threads to fill with pictures nobody asked for.
    d.codec->skip_loop_filter = AVDISCARD_ALL;
    avcodec_send_packet(d.codec.get(), d.heldKeyFrame.get());
    av_packet_unref(d.heldKeyFrame.get());
    avcodec_send_packet(d.codec.get(), nullptr);
    auto frame = makeFrame();
    DecodedPicture picture;
    if (avcodec_receive_frame(d.codec.get(), frame.get()) == 0) {
        int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        picture.start = ts == AV_NOPTS_VALUE ? 0 : streamSeconds(d.format.get(), d.stream, ts);
        picture.duration = frame->pkt_duration > 0 ? frame->pkt_duration * av_q2d(d.stream->time_base) : d.frameDuration;
        picture.keyFrame = true;
        picture.frame = std::move(frame);
    }
    avcodec_flush_buffers(d.codec.get());
    d.codec->skip_loop_filter = AVDISCARD_DEFAULT;
    d.inputEnded = false;
    d.decoderDrained = false;
    return picture;
}

DecodedPicture VideoDecoder::decodeNext() {
    Impl& d = *impl_;
    auto frame = makeFrame();
    while (!d.decoderDrained) {
        int received = avcodec_receive_frame(d.codec.get(), frame.get());
        if (received == 0) {
            int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            DecodedPicture picture;
            picture.start = ts == AV_NOPTS_VALUE ? 0 : streamSeconds(d.format.get(), d.stream, ts);
            picture.duration = frame->pkt_duration > 0 ? frame->pkt_duration * av_q2d(d.stream->time_base) : d.frameDuration;
            picture.keyFrame = frame->key_frame != 0;
            picture.frame = std::move(frame);
            return picture;
        }
        if (received == AVERROR_EOF) {
            d.decoderDrained = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) throw Error(d.decodeFailure());
        if (d.inputEnded) {
            d.decoderDrained = true;  // draining produced nothing more
            break;
        }
        int read = av_read_frame(d.format.get(), d.packet.get());
        if (read < 0) {
            if (read != AVERROR_EOF && d.format->pb && d.format->pb->error < 0) throw Error(d.decodeFailure());
            // End of input (a file cut short ends here too): flush the pictures still in the decoder.
            d.inputEnded = true;
            avcodec_send_packet(d.codec.get(), nullptr);
            continue;
        }
        if (d.packet->stream_index == d.streamIndex) {
            if (avcodec_send_packet(d.codec.get(), d.packet.get()) < 0) ++d.rejectedPackets;
        }
        av_packet_unref(d.packet.get());
    }
    return {};
}

VideoFrame VideoDecoder::convert(const DecodedPicture& picture, double duration, double rotationDegrees,
                                 Size maxSize, bool opaque) {
    Impl& d = *impl_;
    const AVFrame* frame = picture.frame.get();
    int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0) throw Error(d.decodeFailure());

    // The limit applies to the picture as it will be shown, so a quarter-turned picture is scaled
    // against the limit's sides swapped.
    bool quarterTurned = std::fabs(std::fabs(std::fmod(rotationDegrees, 180.0)) - 90.0) < 1e-6;
    Size limit = quarterTurned ? Size{maxSize.height, maxSize.width} : maxSize;
    int outWidth = width, outHeight = height;
    if (!limit.isEmpty()) {
        double scale = std::min({1.0, limit.width / width, limit.height / height});
        outWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
        outHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    }

    const auto sourceFormat = static_cast<AVPixelFormat>(frame->format);
    int colorspace = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    if (frame->colorspace == AVCOL_SPC_BT2020_NCL || frame->colorspace == AVCOL_SPC_BT2020_CL) colorspace = SWS_CS_BT2020;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    d.scaler = sws_getCachedContext(d.scaler, width, height, sourceFormat, outWidth, outHeight, AV_PIX_FMT_RGBA,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!d.scaler) throw Error(d.decodeFailure());
    sws_setColorspaceDetails(d.scaler, sws_getCoefficients(colorspace), fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             0, 1 << 16, 1 << 16);

    QImage image;
    if (d.recycled && d.recycled.use_count() == 1 && d.recycled->width() == outWidth && d.recycled->height() == outHeight) {
        image = std::move(*d.recycled);  // sole owner: its pixels are free to overwrite
    } else {
        image = scalerTarget(outWidth, outHeight);
    }
    d.recycled.reset();
    if (image.isNull()) throw Error(d.decodeFailure());
    uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    const uchar* scaled = destination[0];
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(d.scaler, frame->data, frame->linesize, 0, height, destination, strides);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(sourceFormat);
    if (opaque && descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA)) {
        // Same bytes, alpha forced to full: the picture as shown on an opaque screen.
        image = image.convertToFormat(QImage::Format_RGBX8888);
        image.reinterpretAsFormat(QImage::Format_RGBA8888);
    }
    if (rotationDegrees != 0) {
        image = image.transformed(QTransform().rotate(rotationDegrees), Qt::SmoothTransformation);
        if (image.format() != QImage::Format_RGBA8888) image = image.convertToFormat(QImage::Format_RGBA8888);
    }

    VideoFrame result;
    result.time = mediaTimeFromSeconds(picture.start);
    result.duration = mediaTimeFromSeconds(duration);
    result.width = image.width();
    result.height = image.height();
    auto shared = std::make_shared<QImage>(std::move(image));
    // Only a picture the scaler wrote into has the spare bytes it needs next time.
    if (rotationDegrees == 0 && shared->constBits() == scaled) d.recycled = shared;
    result.image = std::move(shared);
    return result;
}

}  // namespace pivora::media_detail
