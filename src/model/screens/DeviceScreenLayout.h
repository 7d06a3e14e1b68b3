// DeviceScreenLayout: how one device screen's content is laid out: the screen's pixel size, the
// content's size, quarter turns of the content, whether it scrolls, whether a video is fitted or an
// image filled, and the clip's presentation. From it follow the scroll range and the 4 × 4 contents
// transform that maps the screen's texture coordinates onto the content. A plain value; every
// computation falls back to neutral values (scale 1, scroll 0) for unusable sizes.
//
// Matrices are glm's column-vector form, ready for `MaterialProperty::setContentsTransform`: the
// texture coordinate (u, v, 0, 1) is multiplied from the right.
#pragma once

#include "model/screens/ScreenVideoPresentation.h"
#include "platform/foundation/Geometry.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <optional>
#include <utility>

namespace pivora {

// The kind of content installed on a device's primary screen.
enum class DeviceContentType { video, screencast, still, artboard };

struct DeviceScreenLayout {
    Size pixelSize;       // the screen, before rotation
    Size contentSize;     // the image or video frame
    int64_t quarterTurns = 0;  // only the value modulo 4 matters
    bool scrolls = false;
    bool fitsVideo = false;
    bool fillsImage = false;
    std::optional<ScreenVideoPresentation> videoPresentation;

    // Largest vertical texture offset a scroll may reach, in [0, 1).
    double maximumScroll() const;
    // Scales of a fitted video and of a filled image.
    std::pair<double, double> fitScales() const;
    std::pair<double, double> fillScales() const;
    // The texture's vertical scale: for a scrolling screen, the share of the content seen at once.
    double visibleHeightFraction() const;
    // The layout's transform for a scroll offset (clamped to the range) and an optional rectangle
    // of the texture that holds the content.
    glm::mat4 contentsTransform(const std::optional<Rect>& samplingRect, double scroll) const;

    friend bool operator==(const DeviceScreenLayout&, const DeviceScreenLayout&) = default;
};

// A texture matrix that scales by (sx, sy) and then moves by (ox, oy). Row-vector entries m_ij of
// the scene's texture matrices are glm's m[i-1][j-1]; "A applied first, then B" is B * A.
glm::mat4 scaleOffsetTransform(double sx, double sy, double ox, double oy);

}  // namespace pivora
