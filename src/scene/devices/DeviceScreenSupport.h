// Helpers shared by the primary-screen code of a device: pictures fitted to the GPU, a playing video as a material's frame source, and the log texts of screen contents.
// Private to src/scene/devices.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"
#include "platform/scenegraph/ImageData.h"
#include "scene/devices/ScreenImagePalette.h"

#include <memory>
#include <map>
#include <mutex>
#include <string>

namespace pivora {

class VideoPlayer;
struct DeviceScreenContentType;

// The picture scaled down (aspect kept) so that its larger side is at most maxSide; the same
// handle when it already fits.
ImageRef fittedToMaxTextureSize(const ImageRef& image, int maxSide);

Size imageSize(const ImageRef& image);

// A local file path for a URL text ("file:///a/b.mov" or a plain path).
std::string localPathFromURL(const std::string& url);

// One line of text for logs: "video(<url>)", "image(<size>)", "placeholder(<kind>)".
std::string describeScreenContents(const DeviceScreenContentType& contents);

// A video player as the picture source of a material: each rendered frame shows the player's
// current picture. Holds the player; safe to read from the render thread.
class PlayerFrameSource : public VideoFrameSource {
public:
    explicit PlayerFrameSource(std::shared_ptr<VideoPlayer> player, Size size);
    const std::shared_ptr<VideoPlayer>& player() const { return m_player; }
    std::shared_ptr<const ImageData> frameAt(double sceneTime) override;
    int width() const override { return int(m_size.width); }
    // Exports draw exact frames on their own thread: while a table is set on the calling thread, a
    // source whose player is in it answers with that frame instead of the player's picture. Other
    // threads (the canvas) are not affected. Null clears it.
    using ExportFrames = std::map<const VideoPlayer*, std::shared_ptr<const ImageData>>;
    static void setThreadExportFrames(const ExportFrames* frames);
    int height() const override { return int(m_size.height); }

private:
    std::shared_ptr<VideoPlayer> m_player;
    Size m_size;
    std::mutex m_mutex;
    ImageRef m_lastImage;
    std::shared_ptr<const ImageData> m_lastData;
};

}  // namespace pivora
