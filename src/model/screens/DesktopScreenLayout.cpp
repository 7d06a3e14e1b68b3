#include "model/screens/DesktopScreenLayout.h"

#include <algorithm>
#include <cmath>

namespace pivora {

glm::mat4 quarterTurnTransform(int64_t quarterTurns) {
    glm::mat4 m(1.0f);
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1:  // (u, v) -> (v, 1 - u)
        m[0][0] = 0, m[1][1] = 0, m[0][1] = -1, m[1][0] = 1, m[3][1] = 1;
        break;
    case 2:  // (u, v) -> (1 - u, 1 - v)
        m[0][0] = -1, m[1][1] = -1, m[3][0] = 1, m[3][1] = 1;
        break;
    case 3:  // (u, v) -> (1 - v, u)
        m[0][0] = 0, m[1][1] = 0, m[0][1] = 1, m[1][0] = -1, m[3][0] = 1;
        break;
    default:
        break;
    }
    return m;
}

namespace {

ScreenVideoPresentation clampedPresentation(const ScreenVideoPresentation& p) {
    return ScreenVideoPresentation::clamped(p.mode, p.placement.scale, p.placement.offsetX, p.placement.offsetY);
}

}  // namespace

Rect DesktopScreenLayout::windowFrame() const {
    const double W = screenSize.width, H = screenSize.height, u = unit();
    if (presentation.mode == ScreenVideoPresentation::Mode::scroll) {
        const double y = settings.showsMenuBar ? menuBarHeight * u : 0;
        const double reserve = settings.showsDock ? 0.1 * H : 0;
        return {0, y, W, std::max(H - y - reserve, 1.0)};
    }
    const double top = settings.showsMenuBar ? 28 * u : 0.035 * H;
    const double bottom = settings.showsDock ? 0.12 * H : 0.035 * H;
    const Rect area(0.05 * W, top, 0.9 * W, std::max(H - top - bottom, 1.0));
    const double toolbar = settings.showsBrowser ? toolbarHeight * u : 0;
    const double sw = sourceSize.width, sh = sourceSize.height;
    const double content = isVideo ? sh : std::min(1.25 * sw, sh);
    const double heightFit = std::max(area.size.height - toolbar, 1.0) / std::max(content, 1.0);
    const double widthFit = std::min(sw >= 1 ? 0.9 * W / sw : 0.9 * W, 1.0);
    const double fit = std::min(heightFit, widthFit);
    const auto placement = clampedPresentation(presentation).placement;
    const double minimum = settings.showsBrowser ? 2 * toolbarHeight * u : 1;
    const double width = std::max(sw * fit * placement.scale, minimum);
    const double height = toolbar + std::max(content * fit * placement.scale, 1.0);
    return {area.midX() - width / 2 + W * placement.offsetX, area.midY() - height / 2 - H * placement.offsetY, width,
            height};
}

Rect DesktopScreenLayout::contentFrame() const {
    const Rect f = windowFrame();
    if (!settings.showsBrowser) return {f.minX(), f.minY(), f.size.width, std::max(f.size.height, 1.0)};
    const double toolbar = toolbarHeight * unit();
    return {f.minX(), f.minY() + toolbar, f.size.width, std::max(f.size.height - toolbar, 1.0)};
}

double DesktopScreenLayout::maximumScroll() const {
    if (isVideo && presentation.mode == ScreenVideoPresentation::Mode::window) return 0;
    const Rect c = contentFrame();
    const double visible = c.size.height * sourceSize.width / (std::max(sourceSize.height, 1.0) * c.size.width);
    const double result = 1 - visible;
    return std::isnan(result) || result < 0 ? 0 : result;
}

glm::mat4 DesktopScreenLayout::contentsTransform(int64_t quarterTurns, const std::optional<Rect>& samplingRect,
                                                 double scroll) const {
    const Rect c = contentFrame();
    const double W = screenSize.width, H = screenSize.height;
    const double sx = W / c.size.width;
    const bool wholeVideo = isVideo && presentation.mode == ScreenVideoPresentation::Mode::window;
    const double sy = wholeVideo ? H / c.size.height
                                 : sourceSize.width * H / (std::max(sourceSize.height, 1.0) * c.size.width);
    const double s = std::isnan(scroll) || scroll < 0 ? 0 : std::min(scroll, maximumScroll());
    glm::mat4 S(1.0f);
    S[0][0] = float(sx);
    S[1][1] = float(sy);
    S[3][0] = float(-(c.minX() / W) * sx);
    S[3][1] = float(s - (c.minY() / H) * sy);
    // R applies first, then S, then the sampling rectangle.
    glm::mat4 m = S * quarterTurnTransform(quarterTurns);
    if (samplingRect) {
        glm::mat4 T(1.0f);
        T[0][0] = float(samplingRect->size.width);
        T[1][1] = float(samplingRect->size.height);
        T[3][0] = float(samplingRect->minX());
        T[3][1] = float(samplingRect->minY());
        m = T * m;
    }
    return m;
}

}  // namespace pivora
