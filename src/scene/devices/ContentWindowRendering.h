// Still pictures in a window on computer and monitor screens: when the user turns the content window
// on, a picture whose proportions differ clearly from the screen's is redrawn, fitted with a margin,
// onto a black screen-sized canvas with rounded corners, and the screen material shows that canvas
// through the user's placement (scale and offsets). The unrendered picture is remembered per device
// so the window can be drawn again, or taken away, from the original. A screen with a simulated
// desktop never takes this path. Main thread only.
#pragma once

#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <optional>

namespace pivora {

class Device;

// The canvas a window is drawn on for a screen of this size: twice the size below 4096 pixels on the
// longer side, at most 8192 on the longer side, at least 1×1.
Size contentWindowRasterSize(Size screen);
// The window's size on that canvas for a picture of `image` pixels: fitted inside the screen less a
// margin of a tenth of its width, never enlarged. None when sizes are not positive and finite or the
// margin leaves no room.
std::optional<Size> contentWindowSize(Size image, Size screen);

struct ContentWindowRenderer {
    // The device draws pictures in a window: no desktop on its main screen, the option on, a computer
    // or monitor model, and (when `needsScreenSize`) a known positive screen size.
    static bool appliesContentWindow(const Device& device, bool needsScreenSize = true);
    // Proportions differ when they are more than ten per cent apart.
    static bool proportionsDiffer(Size image, Size screen);
    static bool shouldRenderWindow(const DeviceScreenContentType& content, bool force, const Device& device);
    // The picture drawn in its window, or the picture itself when the device does not draw windows,
    // its proportions already fit (unless forced) or drawing fails.
    static ImageRef renderWindowImage(const ImageRef& image, bool force, const Device& device);
    // An image content rendered into its window, remembering the unrendered picture on the device;
    // any other content passes unchanged and forgets it.
    static DeviceScreenContentType makeWindowRenderedContent(const DeviceScreenContentType& content, bool force,
                                                             const Device& device);
    // The texture transform of the user's placement: scale s about the centre, shifted by the offsets.
    static glm::mat4 placementTransform(double scale, double offsetX, double offsetY);
};

// The remembered unrendered picture of a device whose picture went through window rendering. Kept in
// one process-wide table that forgets a device when it goes away; null sets nothing (forgets it).
ImageRef windowRenderingOriginalImage(const Device& device);
void setWindowRenderingOriginalImage(const Device& device, ImageRef image);
// How many live devices have a remembered picture.
std::size_t rememberedWindowRenderingOriginals();
// The picture recorded for the main-screen clip under the scene time, or nothing; a device without
// clips keeps what it remembers.
void refreshWindowRenderingOriginalImage(Device& device);

// Draws the device's current picture in its window again, from the unrendered picture, and installs it.
void rerenderContentWindow(Device& device);
// Puts the user's placement on the screen material of a connected device showing a still picture.
void applyContentWindowTransform(Device& device);
// The same now and once more on the next turn of the main queue.
void scheduleContentWindowTransform(Device& device);

}  // namespace pivora
