// The glyph atlas of the browser window on a simulated desktop. The desktop shader draws the
// toolbar's plates and capsules itself but samples every glyph and the address text from this
// atlas: nine equal cells stacked top to bottom, cells 0 to 7 holding the address fitted to address
// fields of 8, 1, 2, ..., 7 toolbar heights, cell 8 holding the traffic lights and every toolbar
// glyph laid out on a full-width toolbar at the groups of desktopToolbarGroups.
#pragma once

#include "model/screens/DesktopScreenSettings.h"

#include <QImage>

#include <string>

namespace pivora {

// An atlas of ceil(W·S) × ceil(9·H·S) pixels (premultiplied, transparent where nothing is drawn)
// for cells W × H points at raster scale S; a null image when a cell cannot be painted.
QImage makeBrowserChromeAtlas(const std::string& address, DesktopAppearance appearance, bool overflow, double cellWidth,
                              double cellHeight, double rasterScale);

}  // namespace pivora
