#include "scene/devices/ScreenMediaFiles.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "platform/media/MediaAsset.h"

#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>

namespace pivora {

namespace {

// The file's type as the desktop's type database names it: by its name, and by its first bytes
// when the name says nothing.
QMimeType mimeTypeOf(const std::string& path) {
    static const QMimeDatabase database;
    return database.mimeTypeForFile(QString::fromStdString(path));
}

std::string extensionOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).suffix().toStdString();
}

std::string displayName(const std::string& path) {
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    return name.isEmpty() ? path : name.toStdString();
}

bool isReadablePictureType(const QMimeType& type) {
    static const char* const names[] = {"image/png",  "image/jpeg", "image/tiff",
                                        "image/webp", "image/avif", "image/gif"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* name) { return type.inherits(name); });
}

bool isAudiovisualType(const QMimeType& type) {
    if (type.name().startsWith("video/") || type.name().startsWith("audio/")) return true;
    for (const QString& parent : type.allAncestors())
        if (parent.startsWith("video/") || parent.startsWith("audio/")) return true;
    return false;
}

}  // namespace

bool isImageFile(const std::string& path) {
    if (isReadablePictureType(mimeTypeOf(path))) return true;
    const std::string ext = extensionOf(path);
    return ext == "png" || ext == "jpg" || ext == "jpeg";
}

bool isMovieFile(const std::string& path) {
    if (isAudiovisualType(mimeTypeOf(path))) return true;
    const std::string ext = extensionOf(path);
    return ext == "mp4" || ext == "mov" || ext == "avi";
}

bool isGIFFile(const std::string& path) { return mimeTypeOf(path).inherits("image/gif"); }

bool isScreenMediaFile(const std::string& path) {
    return isMovieFile(path) || isGIFFile(path) || isImageFile(path);
}

std::string fileURLForPath(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

void checkMovieFile(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir())
        throw Error("\"" + displayName(path) + "\" is a folder. Drop or paste a movie, a GIF or a picture file.");
    std::shared_ptr<const MediaAsset> asset;
    try {
        asset = MediaAsset::open(path);
    } catch (const Error&) {
        throw Error("The movie \"" + displayName(path) +
                    "\" could not be read. It may be damaged or cut short; export it again and try once more.");
    }
    if (!asset->hasVideo())
        throw Error("\"" + displayName(path) + "\" has no pictures to show on a screen. Choose a movie or a picture.");
}

DeviceScreenContentType screenContentForFile(const std::string& path, bool generateColors) {
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir())
        throw Error("\"" + displayName(path) + "\" is a folder. Drop or paste a movie, a GIF or a picture file.");
    if (!info.exists()) throw Error("The file \"" + displayName(path) + "\" could not be found.");
    if (isMovieFile(path) || isGIFFile(path)) {
        checkMovieFile(path);
        return DeviceScreenContentType::video(fileURLForPath(path));
    }
    if (!isImageFile(path))
        throw Error("\"" + displayName(path) + "\" is not a picture or a movie. Use a PNG, JPEG, GIF, MP4 or MOV file.");
    QImage image;
    try {
        image = readImageFile(path);
    } catch (const Error& error) {
        // The reader names folders and oversized files itself; anything else is no picture at all.
        const std::string sentence = error.what();
        if (sentence.find("larger than") != std::string::npos || sentence.find("is not a picture file") != std::string::npos)
            throw;
        throw Error("\"" + displayName(path) + "\" is not a readable picture. It may be damaged or not a picture at all.");
    }
    const Size size{static_cast<double>(image.width()), static_cast<double>(image.height())};
    return DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(
        makeImageRef(image), info.fileName().toStdString(), generateColors, false, size));
}

std::optional<DeviceScreenContentType> screenContentForFileIfReadable(const std::string& path, bool generateColors,
                                                                      bool withArtboard) {
    if (!isScreenMediaFile(path)) return std::nullopt;
    try {
        auto content = screenContentForFile(path, generateColors);
        if (auto* image = std::get_if<DeviceScreenContentType::ImageContent>(&content.value)) image->withArtboard = withArtboard;
        return content;
    } catch (const std::exception& error) {
        logDebug("Skipping a file that cannot go on a screen:", std::string(error.what()));
        return std::nullopt;
    }
}

}  // namespace pivora
