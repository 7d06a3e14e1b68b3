// Acting on every device of the shown scene at once: seeking the devices' screen videos (and a video
// background) to a scene time with one completion once every seek has landed, turning the lids of
// all lidded devices to one angle, and putting a picture or a video file on a device's screen. It
// knows the canvas only through its delegate. Also the decoding of a dropped file address.
#pragma once

#include "platform/graphics/ImageRef.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QByteArray;

namespace pivora {

class CanvasViewController;
class Device;
class Node;
class PivoraState;
class VideoPlayer;

class CanvasDeviceControllerDelegate {
public:
    virtual ~CanvasDeviceControllerDelegate() = default;
    virtual std::shared_ptr<PivoraState> documentState() const = 0;
    // The player of a video scene background; null when the background is no video.
    virtual std::shared_ptr<VideoPlayer> backgroundVideoPlayer() const = 0;
    // The hinge node of every shown device that can turn its lid.
    virtual std::vector<std::shared_ptr<Node>> lidHingeNodes() const = 0;
};

class CanvasDeviceController {
public:
    std::weak_ptr<CanvasDeviceControllerDelegate> delegate;

    // The shown devices without scene props; empty without a delegate.
    std::vector<std::shared_ptr<Device>> devices() const;
    // Seeks every device's screen video (exactly, at the video's frame rate, 60 when unknown) and
    // the background video to the time; devices whose screens follow the screen-content timeline are
    // not seeked. completion runs once, on the main thread, when every seek has finished (at once
    // when there is nothing to seek). Callable from any thread.
    void seekVideos(double seconds, std::function<void()> completion);
    // Turns only the x angle of every lid hinge.
    void setLidAngle(double angle);
    void setScreenImage(const ImageRef& image, Device& device);
    void setScreenVideo(const std::string& path, Device& device);
};

// The canvas as the device controller's delegate.
std::shared_ptr<CanvasDeviceControllerDelegate> canvasDeviceControllerDelegate(std::weak_ptr<CanvasViewController> canvas);

// After a device set up its screen video: a second later the scene appearance is announced and the
// canvas goes back to drawing on demand with 16 samples and jittering.
void canvasDeviceScreenVideoDidChange(std::weak_ptr<CanvasViewController> canvas);

// The file address that dropped item data holds (a URL's text form); none when it holds none.
std::optional<std::string> loadDroppedFileURL(const QByteArray* item);

}  // namespace pivora
