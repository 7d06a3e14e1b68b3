// Capturing a website onto a device screen. The page is loaded off screen (platform/web), every
// intermediate picture is shown on the device's screen as a live preview and the final one becomes
// the image content of the clip under the playhead (or a new clip), unless the device, the
// document or what the screen shows changed meanwhile. The device's capture status tells how it went.
// Main thread only.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/web/WebView.h"

#include <memory>
#include <string>

namespace pivora {

class Device;
class PivoraState;

// Interval between two pictures of a capture, in seconds.
inline constexpr double websiteCaptureInterval = 0.5;

// Starts a capture of `url` for a shown device at a page size in points (the device's present screen
// size with `useDeviceScreenSize`); any earlier capture of the device ends. Nothing starts for a
// scene prop, a size that is not finite and positive or a device that is not shown. With
// `registersUndo` the final write is an undo step; without, it is written without one (the caller's
// own step restores the screen). `factory` gives the page (the web engine helper when empty).
void startWebsiteCapture(const std::string& url, const std::shared_ptr<Device>& device, Size size,
                         bool useDeviceScreenSize, const std::shared_ptr<PivoraState>& state, bool registersUndo,
                         const WebViewFactory& factory = {}, double interval = websiteCaptureInterval);

}  // namespace pivora
