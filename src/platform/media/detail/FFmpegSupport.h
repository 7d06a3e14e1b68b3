// Private to the media layer's .cpp files: opening a file with FFmpeg under the rules the whole layer
// keeps, and the error sentences it reports.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>

namespace pivora::media_detail {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

// The file's name for messages.
std::string displayName(const std::string& path);

// Opens path as a local media file with its stream information read. Only the file protocol is
// allowed, so a path can never turn into a network address or a nested pseudo-protocol, and files
// that FFmpeg reads only as pictures or text (still images, ANSI art) are refused as not media.
// Throws pivora::Error with the sentence for a missing, unreadable or non-media file.
FormatContextPtr openMediaFile(const std::string& path);

// Seconds of a stream timestamp, from the start of the file.
double streamSeconds(const AVFormatContext* context, const AVStream* stream, int64_t timestamp);

}  // namespace pivora::media_detail
