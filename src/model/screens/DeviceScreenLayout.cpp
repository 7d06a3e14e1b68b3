#include "model/screens/DeviceScreenLayout.h"

#include "model/screens/DesktopScreenLayout.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

// The screen size seen by the content: sides swapped for an odd number of quarter turns.
Size rotatedScreen(const DeviceScreenLayout& layout) {
    const int64_t turns = ((layout.quarterTurns % 4) + 4) % 4;
    if (turns % 2 == 1) return {layout.pixelSize.height, layout.pixelSize.width};
    return layout.pixelSize;
}

// Content aspect over screen aspect; nullopt when any side, the ratio or its inverse is unusable.
std::optional<double> aspectRatio(const DeviceScreenLayout& layout) {
    const Size screen = rotatedScreen(layout);
    const Size& content = layout.contentSize;
    if (!positiveFinite(screen.width) || !positiveFinite(screen.height) || !positiveFinite(content.width) ||
        !positiveFinite(content.height))
        return std::nullopt;
    const double r = (content.width / content.height) / (screen.width / screen.height);
    if (!positiveFinite(r) || !positiveFinite(1 / r)) return std::nullopt;
    return r;
}

bool scrollPresentation(const DeviceScreenLayout& layout) {
    return layout.videoPresentation && layout.videoPresentation->mode == ScreenVideoPresentation::Mode::scroll;
}

}  // namespace

std::pair<double, double> DeviceScreenLayout::fitScales() const {
    const auto r = aspectRatio(*this);
    if (!r) return {1, 1};
    if (fitsVideo && scrolls && scrollPresentation(*this)) return {1, *r};
    const double x = std::max(1 / *r, 1.0), y = std::max(*r, 1.0);
    if (videoPresentation) {
        const auto clamped = ScreenVideoPresentation::clamped(videoPresentation->mode, videoPresentation->placement.scale,
                                                              videoPresentation->placement.offsetX,
                                                              videoPresentation->placement.offsetY);
        if (clamped.mode == ScreenVideoPresentation::Mode::window)
            return {x / clamped.placement.scale, y / clamped.placement.scale};
    }
    return {x, y};
}

std::pair<double, double> DeviceScreenLayout::fillScales() const {
    const auto r = aspectRatio(*this);
    if (!r) return {1, 1};
    return {std::min(1 / *r, 1.0), std::min(*r, 1.0)};
}

double DeviceScreenLayout::visibleHeightFraction() const {
    if (fitsVideo) return fitScales().second;
    if (fillsImage) return fillScales().second;
    if (!scrolls || !(rotatedScreen(*this).width > 0) || !(contentSize.height > 0)) return 1;
    const auto r = aspectRatio(*this);
    return r ? std::min(*r, 1.0) : 1;
}

double DeviceScreenLayout::maximumScroll() const {
    if (fitsVideo) return scrolls && scrollPresentation(*this) ? std::max(0.0, 1 - fitScales().second) : 0;
    if (fillsImage) return std::max(0.0, 1 - fillScales().second);
    if (!scrolls || !(rotatedScreen(*this).width > 0) || !(contentSize.height > 0)) return 0;
    const auto r = aspectRatio(*this);
    return r && *r < 1 ? 1 - *r : 0;
}

glm::mat4 DeviceScreenLayout::contentsTransform(const std::optional<Rect>& samplingRect, double scroll) const {
    const double maximum = maximumScroll();
    const double clampedScroll = std::isfinite(scroll) ? std::clamp(scroll, 0.0, maximum) : 0.0;
    double sx = 1, ox = 0, oy = 0;
    const double sy = visibleHeightFraction();
    if (fitsVideo) {
        const auto [fx, fy] = fitScales();
        sx = fx;
        ox = (1 - fx) / 2;
        oy = (1 - fy) / 2;
        if (scrolls && scrollPresentation(*this) && maximum > 0) {
            oy = clampedScroll;
        } else if (videoPresentation && videoPresentation->mode == ScreenVideoPresentation::Mode::window) {
            const auto clamped = ScreenVideoPresentation::clamped(videoPresentation->mode, videoPresentation->placement.scale,
                                                                  videoPresentation->placement.offsetX,
                                                                  videoPresentation->placement.offsetY);
            ox -= fx * clamped.placement.offsetX;
            oy -= fy * clamped.placement.offsetY;
        }
    } else {
        if (fillsImage) {
            sx = fillScales().first;
            ox = (1 - sx) / 2;
        }
        oy = clampedScroll;
    }
    // Rotate first, then scale and offset, then map into the sampled rectangle.
    glm::mat4 m = scaleOffsetTransform(sx, sy, ox, oy) * quarterTurnTransform(quarterTurns);
    if (samplingRect)
        m = scaleOffsetTransform(samplingRect->width(), samplingRect->height(), samplingRect->minX(), samplingRect->minY()) * m;
    return m;
}

glm::mat4 scaleOffsetTransform(double sx, double sy, double ox, double oy) {
    glm::mat4 m(1.0f);
    m[0][0] = float(sx);
    m[1][1] = float(sy);
    m[3][0] = float(ox);
    m[3][1] = float(oy);
    return m;
}

}  // namespace pivora
