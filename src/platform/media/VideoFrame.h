// One decoded video picture with the media time at which it is shown. The picture is an RGBA8888
// image in the track's stored orientation (rotation is the viewer's business, see
// MediaAsset::preferredRotationDegrees) unless the producer says it applied the rotation.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

namespace pivora {

struct VideoFrame {
    ImageRef image;       // null for "no frame"
    MediaTime time;       // presentation time of the picture
    MediaTime duration;   // how long it stays on screen (up to the next frame)
    int width = 0;        // pixel size of image
    int height = 0;

    explicit operator bool() const { return image != nullptr; }
    Size size() const { return {static_cast<double>(width), static_cast<double>(height)}; }
};

}  // namespace pivora
