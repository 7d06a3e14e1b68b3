// DesktopScreenLayout: where things sit on a simulated desktop: the content window (or the content
// area when the content scrolls), the share of it that shows content, how far the content scrolls and
// the texture transform that maps the screen's texture coordinates onto the content. A pure value
// computed from its inputs; every operation is total.
//
// Coordinates start at the screen's top-left corner, y downward, in the screen's unit. The desktop
// unit is the screen width divided by 1440: menu bar, gaps and the browser toolbar scale with it.
// Matrices follow DeviceScreenLayout.h: glm's column-vector form, row-vector entry m_ij is m[i-1][j-1].
#pragma once

#include "model/screens/DesktopScreenSettings.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "platform/foundation/Geometry.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <optional>

namespace pivora {

// The texture rotation of a number of quarter turns (any integer; only the value modulo 4 counts).
glm::mat4 quarterTurnTransform(int64_t quarterTurns);

struct DesktopScreenLayout {
    // What the compositor publishes of its last update, so that the placement editor can rebuild a
    // layout with its own settings and presentation.
    struct Geometry {
        Size screenSize;
        Size sourceSize;
        bool isVideo = false;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };

    Size screenSize;   // the screen in the desktop's upright orientation
    Size sourceSize;   // the picture or video, in the screen's unit
    DesktopScreenSettings settings;  // only the menu bar, dock and browser flags count
    ScreenVideoPresentation presentation;
    bool isVideo = false;

    static constexpr double menuBarHeight = 24;  // desktop units
    static constexpr double toolbarHeight = 53;  // desktop units

    double unit() const { return screenSize.width / 1440; }
    // The content window in window mode, the content area in scroll mode.
    Rect windowFrame() const;
    // The window frame less the browser toolbar.
    Rect contentFrame() const;
    // The largest scroll position, 0 ... 1 of the content's height.
    double maximumScroll() const;
    // The screen material's texture transform for the screen's quarter turns, an optional sampling
    // rectangle of the content texture and a scroll position (clamped to 0 ... maximumScroll()).
    glm::mat4 contentsTransform(int64_t quarterTurns, const std::optional<Rect>& samplingRect, double scroll) const;
};

}  // namespace pivora
