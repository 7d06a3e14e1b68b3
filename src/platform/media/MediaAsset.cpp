#include "platform/media/MediaAsset.h"

#include "platform/foundation/Error.h"
#include "platform/media/detail/FFmpegSupport.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <unistd.h>

namespace pivora {
namespace media_detail {

std::string displayName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

namespace {

// Demuxers that would happily "open" a text file or a still picture as a one-stream video. A media
// asset is a movie or a sound file; pictures go through the image layer. GIFs are the exception:
// screens play them like movies.
bool isStillOrTextDemuxer(const char* name) {
    static const std::set<std::string> refused = {"tty", "image2", "image2pipe", "apng", "txt"};
    std::string n = name ? name : "";
    if (refused.count(n)) return true;
    return n.size() > 5 && n.compare(n.size() - 5, 5, "_pipe") == 0;
}

std::string notMediaSentence(const std::string& path) {
    return "The file \"" + displayName(path) +
           "\" is not a video or audio file that Pivora can play. Choose a movie file instead.";
}

}  // namespace

FormatContextPtr openMediaFile(const std::string& path) {
    // FFmpeg's own chatter about damaged files would fill standard error while scrubbing; what
    // matters reaches the caller as an error or a shorter movie.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (path.empty() || !std::filesystem::exists(status)) {
        throw Error("The media file \"" + displayName(path) +
                    "\" could not be found. Check that it is still in its folder, or choose it again.");
    }
    if (std::filesystem::is_directory(status)) throw Error(notMediaSentence(path));
    if (::access(path.c_str(), R_OK) != 0) {
        throw Error("The media file \"" + displayName(path) +
                    "\" could not be read. Check that you have permission to open it.");
    }

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    // The "file:" prefix keeps a name such as "concat:a|b" or "http:..." a plain file name.
    std::string url = "file:" + path;
    int result = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) throw Error(notMediaSentence(path));
    FormatContextPtr context(raw);
    if (isStillOrTextDemuxer(context->iformat ? context->iformat->name : nullptr)) {
        throw Error(notMediaSentence(path));
    }
    if (avformat_find_stream_info(context.get(), nullptr) < 0) throw Error(notMediaSentence(path));
    bool anyMedia = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVMediaType type = context->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && (context->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) anyMedia = true;
    }
    if (!anyMedia) throw Error(notMediaSentence(path));
    return context;
}

double streamSeconds(const AVFormatContext* context, const AVStream* stream, int64_t timestamp) {
    double seconds = timestamp * av_q2d(stream->time_base);
    if (context->start_time != AV_NOPTS_VALUE) seconds -= context->start_time / static_cast<double>(AV_TIME_BASE);
    return seconds;
}

}  // namespace media_detail

namespace {

using namespace media_detail;

int firstVideoStream(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Folds any angle into (-180, 180], and a hair from zero into exactly zero.
double normalisedDegrees(double degrees) {
    if (!std::isfinite(degrees)) return 0;
    degrees = std::fmod(degrees, 360.0);
    if (degrees <= -180.0) degrees += 360.0;
    if (degrees > 180.0) degrees -= 360.0;
    if (std::fabs(degrees) < 1e-9) degrees = 0;
    return degrees;
}

double rotationOf(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data && size >= 9 * sizeof(int32_t)) {
        // FFmpeg reports the counter-clockwise angle; the screen set-up wants atan2(b, a) of the
        // track transform, which is the clockwise one.
        return normalisedDegrees(-av_display_rotation_get(reinterpret_cast<const int32_t*>(data)));
    }
    if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        char* end = nullptr;
        double value = std::strtod(tag->value, &end);
        if (end != tag->value) return normalisedDegrees(value);
    }
    return 0;
}

// Longest end of any packet, read through the whole file.
double measuredDurationSeconds(AVFormatContext* context) {
    double longest = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        const AVStream* stream = context->streams[packet->stream_index];
        AVMediaType type = stream->codecpar->codec_type;
        int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && ts != AV_NOPTS_VALUE) {
            double end = streamSeconds(context, stream, ts + std::max<int64_t>(packet->duration, 0));
            longest = std::max(longest, end);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return longest;
}

}  // namespace

std::shared_ptr<const MediaAsset> MediaAsset::open(const std::string& path, Options options) {
    FormatContextPtr context = openMediaFile(path);
    std::shared_ptr<MediaAsset> asset(new MediaAsset());
    asset->path_ = path;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) asset->hasAudio_ = true;
    }
    int videoIndex = firstVideoStream(context.get());
    if (videoIndex >= 0) {
        const AVStream* stream = context->streams[videoIndex];
        asset->hasVideo_ = true;
        asset->naturalSize_ = {static_cast<double>(stream->codecpar->width), static_cast<double>(stream->codecpar->height)};
        asset->rotationDegrees_ = rotationOf(stream);
        AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                           : stream->r_frame_rate;
        asset->frameRate_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        asset->videoStart_ = stream->start_time != AV_NOPTS_VALUE ? streamSeconds(context.get(), stream, stream->start_time) : nan;
        asset->videoEnd_ = stream->start_time != AV_NOPTS_VALUE && stream->duration != AV_NOPTS_VALUE && stream->duration > 0
                               ? streamSeconds(context.get(), stream, stream->start_time + stream->duration)
                               : nan;
    }

    double seconds = 0;
    if (options.preferPreciseDurationAndTiming) {
        seconds = measuredDurationSeconds(context.get());
    }
    if (seconds <= 0 && context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        asset->duration_ = {context->duration, AV_TIME_BASE};
    } else if (seconds > 0) {
        asset->duration_ = {static_cast<int64_t>(std::llround(seconds * AV_TIME_BASE)), AV_TIME_BASE};
    } else {
        // Neither the header nor a quick look says: measure once rather than report zero length.
        seconds = options.preferPreciseDurationAndTiming ? 0 : measuredDurationSeconds(context.get());
        asset->duration_ = {static_cast<int64_t>(std::llround(seconds * AV_TIME_BASE)), AV_TIME_BASE};
    }
    return asset;
}

int MediaAsset::preferredQuarterTurns() const {
    int turns = static_cast<int>(std::lround(rotationDegrees_ / 90.0));
    return ((turns % 4) + 4) % 4;
}

Size MediaAsset::presentationSize() const {
    double radians = rotationDegrees_ * M_PI / 180.0;
    double c = std::cos(radians), s = std::sin(radians);
    double w = naturalSize_.width, h = naturalSize_.height;
    // The bounding box of the turned picture, as a transformed size's absolute sides.
    Size turned{std::fabs(w * c - h * s), std::fabs(w * s + h * c)};
    if (preferredQuarterTurns() % 2 == 1 && std::fabs(std::fabs(rotationDegrees_) - 90.0) < 1e-6) {
        turned = {h, w};  // exact for quarter turns, free of cos(90°) rounding
    } else if (std::fmod(std::fabs(rotationDegrees_), 180.0) == 0) {
        turned = {w, h};
    }
    return turned;
}

const std::vector<std::string>& audiovisualFileExtensions() {
    static const std::vector<std::string> extensions = [] {
        // Extension, and the FFmpeg reader that opens it.
        static const std::pair<const char*, const char*> known[] = {
            {"mp4", "mov"},  {"m4v", "mov"},   {"mov", "mov"},       {"qt", "mov"},        {"3gp", "mov"},
            {"m4a", "mov"},  {"mkv", "matroska"}, {"webm", "matroska"}, {"avi", "avi"},   {"mpg", "mpeg"},
            {"mpeg", "mpeg"}, {"ts", "mpegts"}, {"m2ts", "mpegts"},   {"mts", "mpegts"},    {"mp3", "mp3"},
            {"aac", "aac"},  {"wav", "wav"},   {"aif", "aiff"},      {"aiff", "aiff"},     {"caf", "caf"},
            {"flac", "flac"}, {"ogg", "ogg"},  {"ogv", "ogg"},       {"opus", "ogg"},
        };
        std::vector<std::string> found;
        for (const auto& [extension, reader] : known) {
            if (av_find_input_format(reader)) found.emplace_back(extension);
        }
        return found;
    }();
    return extensions;
}

std::optional<double> mediaDurationSeconds(const std::string& path) {
    try {
        auto asset = MediaAsset::open(path, MediaAssetOptions{true});
        double seconds = asset->duration().seconds();
        if (seconds > 0 && std::isfinite(seconds)) return seconds;
    } catch (const Error&) {
        // An unreadable file simply has no duration to offer; callers treat "none" as "no offer".
    }
    return std::nullopt;
}

}  // namespace pivora
