// Turning frame keys into thumbnails for the filmstrip frame store. A video is read by one
// ScreenFilmstripVideoDecoder per file: a one-time metadata load (frame rate and aspect ratio) and
// four frame generators, one per decode worker, each on its own asset and its own thread, so four
// batches of one file decode in parallel. Stills are rendered on one shared serial queue. Every key
// of a batch is answered exactly once (a picture or none), then the batch is reported finished.
#pragma once

#include "platform/graphics/ImageRef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class DispatchQueue;
struct Size;

struct ScreenFilmstripMetadata {
    double framesPerSecond = 60;
    double aspectRatio = 9.0 / 19.5;  // width / height of a frame as shown
    friend bool operator==(const ScreenFilmstripMetadata&, const ScreenFilmstripMetadata&) = default;
};

using ScreenFilmstripFrameCallback = std::function<void(std::int64_t key, ImageRef image)>;

// Decoding of one video source; the store talks to it through this face.
class ScreenFilmstripVideoDecoding {
public:
    virtual ~ScreenFilmstripVideoDecoding() = default;
    static constexpr int workerCount = 4;
    // Reads the metadata once; completion runs on a background thread with none when the file has
    // no usable video track.
    virtual void loadMetadata(std::function<void(std::optional<ScreenFilmstripMetadata>)> completion) = 0;
    // Decodes a batch (keys ascending) on the worker's own thread: onFrame once per key, then
    // completion once.
    virtual void decode(int worker, std::vector<std::int64_t> keys, double framesPerSecond, double pixelSize,
                        ScreenFilmstripFrameCallback onFrame, std::function<void()> completion) = 0;
};

class ScreenFilmstripVideoDecoder final : public ScreenFilmstripVideoDecoding {
public:
    // `path` is the file's local path; nothing is read until loadMetadata.
    explicit ScreenFilmstripVideoDecoder(std::string path);
    ~ScreenFilmstripVideoDecoder() override;
    void loadMetadata(std::function<void(std::optional<ScreenFilmstripMetadata>)> completion) override;
    void decode(int worker, std::vector<std::int64_t> keys, double framesPerSecond, double pixelSize,
                ScreenFilmstripFrameCallback onFrame, std::function<void()> completion) override;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The frame rate a filmstrip counts frames at: a declared rate clamped to 10...120, else 60.
double filmstripFramesPerSecond(double nominalFrameRate);
// Width / height of a frame shown upright; 9 / 19.5 when a side is zero or not a number.
double filmstripAspectRatio(double width, double height);
// The source time asked for frame key k: just after the frame starts, so rounding lands inside it.
double filmstripFrameTime(std::int64_t key, double framesPerSecond);
// The frame key of an answered time.
std::int64_t filmstripFrameKey(double seconds, double framesPerSecond);
// A still scaled to at most `pixelSize` high and 4 × `pixelSize` wide (never enlarged), in sRGB
// with premultiplied alpha; none for a picture without pixels.
ImageRef renderFilmstripStill(const ImageRef& image, double pixelSize);
// The shared serial queue on which stills are rendered.
DispatchQueue& filmstripStillsQueue();

}  // namespace pivora
