// Decoding and encoding of pictures: PNG and JPEG through Qt, TIFF through libtiff, WebP through
// libwebp, AVIF through libavif and GIF through giflib. Decoding honours the EXIF orientation of
// JPEG files and throws pivora::Error for bytes that are not a picture or are cut short. Encoders
// never throw: they report failure as an empty or false result (callers write export files and
// previews from them and decide themselves how to tell the user).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace pivora {

enum class ImageFormat { png, jpeg, tiff, webp, avif, gif };

// The format whose signature the bytes start with, or none.
std::optional<ImageFormat> sniffImageFormat(const std::vector<std::uint8_t>& bytes);

// Decodes a picture (the first frame of an animated GIF or WebP). Throws pivora::Error.
QImage decodeImage(const std::vector<std::uint8_t>& bytes);
QImage readImageFile(const std::string& path);

// Encodes a picture; quality 0...1 is used by the lossy formats (JPEG, WebP, AVIF). TIFF keeps
// 16-bit and floating-point pictures at 16 bits per sample. Empty on failure.
std::optional<std::vector<std::uint8_t>> encodeImage(const QImage& image, ImageFormat format, double quality = 1.0);

// PNG bytes, or none for a picture without pixels.
std::optional<std::vector<std::uint8_t>> pngData(const QImage& image);
// Writes the encoded picture to a file (atomically); false when encoding or writing fails, with
// a debug line saying which.
bool writePNG(const QImage& image, const std::string& path);
bool writePNGData(const QImage& image, const std::string& path);
bool writeJPEG(const QImage& image, const std::string& path, double quality);
bool writeWebP(const QImage& image, const std::string& path, double quality);
bool writeAVIF(const QImage& image, const std::string& path, double quality);
bool writeImage(const QImage& image, const std::string& path, ImageFormat format, double quality = 1.0);

// "data:image/png;base64,..." or "data:image/jpeg;base64,..." (the Base64 text alone when
// bareBase64). Only PNG and JPEG are offered; other formats give none.
std::optional<std::string> base64DataURL(const QImage& image, double compressionFactor, ImageFormat format,
                                         bool bareBase64 = false);

// The picture redrawn into a bitmap of the given pixel size (truncated to whole pixels); none for
// a size below one pixel.
std::optional<QImage> resized(const QImage& image, double width, double height);

}  // namespace pivora
