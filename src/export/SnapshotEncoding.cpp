#include "export/SnapshotEncoding.h"

#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"

#include <QImage>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cctype>

namespace pivora {

ImageFormat imageFormat(SnapshotFormat format) {
    switch (format) {
    case SnapshotFormat::jpeg: return ImageFormat::jpeg;
    case SnapshotFormat::png: return ImageFormat::png;
    case SnapshotFormat::gif: return ImageFormat::gif;
    case SnapshotFormat::tiff: return ImageFormat::tiff;
    case SnapshotFormat::webp: return ImageFormat::webp;
    case SnapshotFormat::avif: return ImageFormat::avif;
    }
    return ImageFormat::png;
}

std::filesystem::path encodeSnapshotImage(const QImage& image, const std::filesystem::path& destination,
                                          const SnapshotConfig& config) {
    std::filesystem::path output = destination;
    output.replace_extension(fileExtension(config.format));
    std::string formatName = fileExtension(config.format);
    std::transform(formatName.begin(), formatName.end(), formatName.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    if (image.isNull()) throw Error("The rendered image is empty, so no " + formatName + " file was written. Render it again.");
    const auto data = encodeImage(image, imageFormat(config.format), config.jpegCompressionFactor);
    if (!data || data->empty())
        throw Error("The image could not be encoded as " + formatName + ". Choose another image format and export again.");
    QSaveFile out(QString::fromStdString(output.string()));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(data->data()), static_cast<qint64>(data->size())) !=
            static_cast<qint64>(data->size()) ||
        !out.commit()) {
        out.cancelWriting();
        throw Error("The image could not be written to " + output.string() +
                    ". Check that the folder exists and can be written to, then export again.");
    }
    return output;
}

}  // namespace pivora
