// Writing a rendered still in the format of its still settings: PNG, JPEG, GIF, TIFF, WebP or AVIF.
// The file's extension is replaced by the format's own, an existing file is replaced, and the write
// is atomic. JPEG, WebP and AVIF use the settings' compression factor as their quality.
#pragma once

#include "export/SnapshotConfig.h"

#include <filesystem>

class QImage;

namespace pivora {

enum class ImageFormat;

ImageFormat imageFormat(SnapshotFormat format);

// Returns the file written. Throws pivora::Error with a sentence for the user when the picture is
// empty, cannot be encoded or the file cannot be written.
std::filesystem::path encodeSnapshotImage(const QImage& image, const std::filesystem::path& destination,
                                          const SnapshotConfig& config);

}  // namespace pivora
