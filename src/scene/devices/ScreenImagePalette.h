// ScreenImagePalette: the colours taken from a still shown on a device screen: up to eight
// suggestions for the colour wells and one background colour for the screen's light.
// ScreenImagePaletteRequest: one background computation of that palette for one image.
//
// A request holds its images weakly (it never keeps a still alive) and is shared by whoever shows the
// image: the device's primary screen keeps one per image, the screen-content timeline one per
// prepared still. `start` queues it once on a process-wide serial background queue; the result is
// delivered on the main queue, kept on the request and handed to every observer registered by then.
// Observers register and read results on the main thread; the observer table has its own lock.
#pragma once

#include "platform/foundation/Color.h"
#include "platform/graphics/ImageRef.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pivora {

// A colour in Oklab coordinates (lightness 0...1, a and b signed).
struct ScreenPaletteLab {
    double l = 0, a = 0, b = 0;
    explicit ScreenPaletteLab(const Color& color);
    double chroma() const;
    double distance(const ScreenPaletteLab& other) const;
};

struct ScreenImagePalette {
    std::vector<Color> suggestions;  // 0 to 8 colours, in selection order
    Color background;                // the dominant border colour, sRGB, alpha 1

    // The palette of `source`, its background taken from `lighting` when given. Nullopt when no
    // background can be found (the image is fully transparent); empty suggestions when the source
    // is not an 8-bit RGB image or nothing in it qualifies.
    static std::optional<ScreenImagePalette> make(const QImage& source, const QImage* lighting = nullptr);
    static std::optional<Color> backgroundColor(const QImage& image);

    friend bool operator==(const ScreenImagePalette&, const ScreenImagePalette&) = default;
};

struct ScreenImagePaletteRequest : std::enable_shared_from_this<ScreenImagePaletteRequest> {
    using Callback = std::function<void(const std::optional<ScreenImagePalette>&)>;

    // Not started. `lightingImage` is the image the background belongs to (the image itself when
    // absent); `source` a decoded picture to sample instead of `image`, dropped after use.
    static std::shared_ptr<ScreenImagePaletteRequest> make(const ImageRef& image, const ImageRef& lightingImage = nullptr,
                                                           ImageRef source = nullptr);
    ScreenImagePaletteRequest(const ImageRef& image, const ImageRef& lightingImage, ImageRef source);

    std::weak_ptr<const QImage> image;
    std::weak_ptr<const QImage> lightingImage;

    // Queues the computation; later calls do nothing. Any thread.
    void start();
    bool started() const;
    // Main thread: called at once when completed, else kept under the observer's identity (a later
    // registration of the same observer replaces the earlier one) and called once on delivery.
    void observe(const void* observer, Callback callback);
    void removeObserver(const void* observer);
    bool isObservedBy(const void* observer) const;

    // Main thread.
    const std::optional<ScreenImagePalette>& result() const { return m_result; }
    bool completed() const { return m_completed; }

private:
    friend struct ScreenImagePaletteWorker;
    void run();
    void deliver(std::optional<ScreenImagePalette> palette);

    ImageRef m_source;
    mutable std::mutex m_observerLock;
    std::map<const void*, Callback> m_observers;
    bool m_started = false;  // guarded by the worker's lock
    std::optional<ScreenImagePalette> m_result;
    bool m_completed = false;
};

}  // namespace pivora

namespace pivora {

struct ImageData;

// The pixels a screen material shows for a picture. The picture is remembered (weakly) for the
// pixels, so that what a screen shows can be traced back to the picture it came from.
std::shared_ptr<const ImageData> screenImageData(const ImageRef& image);
// The picture whose pixels these are, while both live; nullptr otherwise.
ImageRef screenImageSource(const ImageData* pixels);

class Texture;

// A still prepared for a device screen: the picture, its pixels for the screen material, the GPU
// texture uploaded for it with the identity of the GPU context that owns that texture (when the
// still was uploaded), and the palette request of the picture (not started).
struct PreparedScreenImage {
    ImageRef image;
    std::shared_ptr<const ImageData> pixels;
    std::shared_ptr<Texture> texture;
    std::optional<uint64_t> textureGPUIdentity;
    std::shared_ptr<ScreenImagePaletteRequest> palette;
    static std::shared_ptr<PreparedScreenImage> make(const ImageRef& image);
};

}  // namespace pivora
