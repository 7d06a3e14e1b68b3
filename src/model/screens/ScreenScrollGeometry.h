// ScreenScrollGeometry: how much of a still a device screen shows and how far it can scroll, from the
// document's orientation, the picture's size and the screen's size. In a portrait document the
// picture is scaled to the screen's width, so the screen shows the top `visibleFraction` of its
// height and a scroll may move that window down by up to `maximumScroll`. A landscape document has
// no vertical scroll range. A plain value; sizes that are not positive and finite give no range.
#pragma once

#include "model/devices/DeviceMetadata.h"
#include "platform/foundation/Geometry.h"

#include <optional>

namespace pivora {

struct ScreenScrollGeometry {
    std::optional<double> visibleFraction;  // share of the picture's height the screen shows
    std::optional<double> maximumScroll;    // 1 − visibleFraction
    bool canScroll = false;                 // a portrait picture relatively taller than the screen

    static ScreenScrollGeometry make(Orientation orientation, Size contentSize, Size screenSize);

    friend bool operator==(const ScreenScrollGeometry&, const ScreenScrollGeometry&) = default;
};

}  // namespace pivora
