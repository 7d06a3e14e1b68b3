// Small movies made by the tests themselves: every frame one flat colour, so a decoded picture
// tells which frame it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pivora::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct TestVideoSpec {
    std::string path;          // .mp4 or .mkv
    int width = 64;
    int height = 48;
    int frameCount = 16;
    int framesPerSecond = 8;
    int gopSize = 4;           // a key frame every gopSize frames
    double rotateDegrees = 0;  // clockwise display rotation written into the track
};

// The colour of frame i (distinct and far apart for the first 16 frames).
Rgb frameColor(int index);

// Writes the movie (MPEG-4 Part 2 video); throws std::runtime_error when FFmpeg refuses.
void writeTestVideo(const TestVideoSpec& spec);

// A fresh empty folder for one test's files.
std::string makeTempFolder();

}  // namespace pivora::testing
