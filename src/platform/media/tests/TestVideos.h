// Small movies made by the tests themselves: every frame one flat colour, so a decoded picture
// tells which frame it is; optionally with the frame's index burned in as black and white blocks
// (which survive any codec and any frame order), at irregular times, with B-frames, or with alpha.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pivora::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

enum class TestCodec {
    mpeg4,       // MPEG-4 Part 2, no B-frames
    h264,        // x264, with bFrames B-frames (the MP4 muxer then writes an edit list for the delay)
    prores4444,  // ProRes 4444 with an alpha channel (use a .mov path)
};

struct TestVideoSpec {
    std::string path;          // .mp4 or .mkv
    int width = 64;
    int height = 48;
    int frameCount = 16;
    int framesPerSecond = 8;
    int gopSize = 4;           // a key frame every gopSize frames
    double rotateDegrees = 0;  // clockwise display rotation written into the track
    TestCodec codec = TestCodec::mpeg4;
    int bFrames = 0;
    // Presentation time of each frame in milliseconds (variable frame rate); empty: constant rate.
    std::vector<int64_t> frameTimesMs = {};
    // Burns the frame index into the top half as eight blocks (4 x 2, bit 0 top left, white = 1).
    bool counter = false;
    // Fills the bottom half with moving fine detail that costs as much to decode as camera footage
    // (for benchmarks), instead of the flat colour.
    bool detailed = false;
    int encoderThreads = 1;
    // With prores4444: alpha 255 in the top half, kBottomAlpha in the bottom half.
    static constexpr int kBottomAlpha = 96;
};

// The colour of frame i (distinct and far apart for the first 16 frames).
Rgb frameColor(int index);

// The frame index burned into a decoded RGBA picture, read at the block centres; quarterTurns is
// the clockwise turn the picture went through since it was written (1 for a portrait clip shown
// upright). -1 when a block is neither clearly black nor clearly white.
int readFrameCounter(const uint8_t* rgba, int width, int height, int bytesPerLine, int quarterTurns = 0);
// The alpha at the centre of the bottom half (in the written orientation).
int readBottomAlpha(const uint8_t* rgba, int width, int height, int bytesPerLine);

// Writes the movie (MPEG-4 Part 2 video); throws std::runtime_error when FFmpeg refuses.
void writeTestVideo(const TestVideoSpec& spec);

// A fresh empty folder for one test's files, removed with its contents when the process exits.
std::string makeTempFolder();

}  // namespace pivora::testing
