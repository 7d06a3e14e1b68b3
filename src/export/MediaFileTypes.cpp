#include "export/MediaFileTypes.h"

#include <QImageReader>

namespace pivora {

Util& Util::shared() {
    static Util instance;
    return instance;
}

const std::vector<std::string>& Util::audiovisualTypes() {
    // The containers the media layer demuxes for movies and sound.
    static const std::vector<std::string> types{"mov", "mp4", "m4v", "avi", "mkv", "webm", "mpg", "mpeg", "3gp",
                                                "mp3", "m4a", "aac", "wav", "aif", "aiff", "caf", "flac", "ogg"};
    return types;
}

const std::vector<std::string>& Util::imageTypes() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> out;
        for (const QByteArray& format : QImageReader::supportedImageFormats()) out.push_back(format.toStdString());
        return out;
    }();
    return types;
}

const std::vector<std::string>& Util::audioFileTypes() {
    static const std::vector<std::string> types = audiovisualTypes();
    return types;
}

}  // namespace pivora
