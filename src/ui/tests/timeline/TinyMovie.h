// A few frames of flat colour written as an MPEG-4 movie, so that preview tests can tell from a
// decoded picture which part of the movie it came from.
#pragma once

#include <filesystem>

namespace pivora::testing {

// Writes `frames` frames at 10 per second, 32 x 24 pixels: red for the first half, blue after.
// Throws std::runtime_error when the encoder refuses.
void writeTinyMovie(const std::filesystem::path& path, int frames = 10);

}  // namespace pivora::testing
