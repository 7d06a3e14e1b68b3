// DeviceScreenContentTarget: the screen a screen-content timeline drives. The timeline decides what
// a screen shows at each moment (stills, videos, export frames, placeholders) and installs it
// through these requests, without undo and without touching the document's stored contents (except
// that a still may be published). Additional displays of a device are targets, and so is the device
// itself for its primary screen (`Device::screenContentTarget`).
//
// The timeline calls its target on the main thread and holds it weakly.
#pragma once

#include "model/screens/DeviceScreenContentType.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"
#include "scene/devices/ScreenImagePalette.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <variant>

namespace pivora {

class VideoPlayer;
struct ImageData;

// One exactly decoded frame of the frame-exact export reader: the picture, its pixel size and the
// rectangle of it (in texture coordinates) that shows.
struct DecodedScreenFrame {
    std::shared_ptr<const ImageData> frame;
    Size size;
    Rect samplingRect{0, 0, 1, 1};
};

// What an export shows on a screen for one frame: a still picture or a decoded video frame.
using ScreenExportFrame = std::variant<ImageRef, DecodedScreenFrame>;

class DeviceScreenContentTarget {
public:
    virtual ~DeviceScreenContentTarget() = default;

    // Length of the document's movie in seconds; +infinity without a document. Any thread.
    virtual double documentDuration() const { return std::numeric_limits<double>::infinity(); }
    // Pixel size of the screen, for pictures made to fit it (a sentence shown instead of a video).
    virtual Size screenPixelSize() const { return {640, 400}; }
    virtual std::shared_ptr<VideoPlayer> videoPlayer() const = 0;
    // The picture the screen's palette is taken from; null removes it.
    virtual ImageRef paletteSourceImage() const = 0;
    virtual void setPaletteSourceImage(const ImageRef& image) = 0;
    // Identity of the canvas's GPU context; none when another context or no canvas.
    virtual std::optional<uint64_t> canvasGPUIdentity() const = 0;
    virtual void requestCanvasRedraw() = 0;
    virtual void clearContent(bool showPlaceholder) = 0;
    virtual void setVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation) = 0;
    virtual void setDesktopPresentation(const std::optional<ScreenVideoPresentation>& presentation) = 0;
    virtual void updateScroll(double time) = 0;
    virtual void installStill(const ImageRef& image, bool generateColors, bool withArtboard, bool publish, bool redraw,
                              const std::shared_ptr<PreparedScreenImage>& prepared, std::optional<Size> logicalSize) = 0;
    // The player is not started, paused or seeked: the timeline controls it.
    virtual void installVideoPlayer(const std::shared_ptr<VideoPlayer>& player, std::optional<Size> size,
                                    std::optional<double> preferredRotation, bool redraw) = 0;
    virtual void presentFrame(const ScreenExportFrame& frame, std::optional<double> preferredRotation) = 0;
    virtual void showPlaceholder(const PlaceholderType& type) = 0;
};

}  // namespace pivora
