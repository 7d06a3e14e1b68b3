#include "model/screens/ScreenScrollGeometry.h"

#include <cmath>

namespace pivora {

namespace {
bool usable(Size size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}
}  // namespace

ScreenScrollGeometry ScreenScrollGeometry::make(Orientation orientation, Size contentSize, Size screenSize) {
    ScreenScrollGeometry geometry;
    // An empty picture or screen has no proportions to compare; dividing by it would spread NaN
    // and infinity into the screen's texture transform.
    if (!usable(contentSize) || !usable(screenSize)) return geometry;
    const double cw = contentSize.width, ch = contentSize.height;
    const double sw = screenSize.width, sh = screenSize.height;
    if (orientation == Orientation::portrait) {
        const double scaledHeight = ch * sw / cw;  // the picture's height at the screen's width
        geometry.visibleFraction = sh / scaledHeight;
        geometry.maximumScroll = 1 - *geometry.visibleFraction;
    }
    geometry.canScroll = sh / sw < ch / cw && cw < ch;
    return geometry;
}

}  // namespace pivora
