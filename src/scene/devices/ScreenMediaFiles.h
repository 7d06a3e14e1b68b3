// What a file dropped or pasted onto a screen is, and the screen content it becomes. A file is
// judged by its type (its name first, then its first bytes) and by the exact lower-case extensions
// screens have always accepted; turning it into content reads it, so a file that only claims to be
// a picture or a movie is refused with a sentence instead of ending up as a blank screen.
#pragma once

#include "model/screens/DeviceScreenContentType.h"

#include <optional>
#include <string>

namespace pivora {

// A picture the picture reader opens (PNG, JPEG, TIFF, WebP, AVIF, GIF by type), or a name ending
// exactly in "png", "jpg" or "jpeg".
bool isImageFile(const std::string& path);
// A movie or sound type the media layer opens, or a name ending exactly in "mp4", "mov" or "avi".
bool isMovieFile(const std::string& path);
// The file's type is GIF.
bool isGIFFile(const std::string& path);
// A GIF plays on a screen like a movie; other files: a movie, a GIF, or a picture.
bool isScreenMediaFile(const std::string& path);

// "file://" and the path with the characters a URL cannot carry escaped, and back.
std::string fileURLForPath(const std::string& path);

// The screen content of a file: a movie (and a GIF) as video content after checking that it opens
// and shows pictures, a picture as image content with the file's name and its size. Throws
// pivora::Error with one sentence for a folder, a missing or unreadable file, a damaged or cut-short
// movie, a file that is not a picture after all, or a picture too large to read.
DeviceScreenContentType screenContentForFile(const std::string& path, bool generateColors);
// The same, or none (logged) for a file that is no screen media or cannot be read; a picture is
// marked as belonging to the artboard when `withArtboard` says so.
std::optional<DeviceScreenContentType> screenContentForFileIfReadable(const std::string& path, bool generateColors,
                                                                      bool withArtboard);

// Checks that a movie opens and has a picture track; throws pivora::Error with a sentence when not.
void checkMovieFile(const std::string& path);

}  // namespace pivora
