// DockRenderer: lays out and draws the dock of a simulated desktop: a row of square icon tiles
// centred at the bottom of the screen, a thin separator before "downloads" or "trash", and running
// dots under "finder" and, while a browser window shows, under "safari". Stateless; the glass plate
// behind the icons is the desktop shader's, not drawn here.
//
// Layout lengths are in the units of the size passed in, origin at the bottom left, y upward.
#pragma once

#include "model/screens/DesktopScreenSettings.h"
#include "platform/foundation/Geometry.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace pivora {

namespace DockRenderer {

struct Layout {
    Rect frame;
    double tileSize = 0;
    double gap = 0;
    double padding = 0;
    std::vector<std::string> names;
    std::vector<Rect> iconFrames;
    std::optional<Rect> separator;
};

// The icons that can be shown, in dock order: built-in names and custom icon keys, first occurrence wins.
std::vector<std::string> validDockIcons(const std::vector<std::string>& icons,
                                        const std::map<std::string, DesktopDockCustomIcon>& customIcons);
Layout layout(const std::vector<std::string>& icons, const std::map<std::string, DesktopDockCustomIcon>& customIcons,
              double width, double height);
// Draws into a painter whose coordinates are the size's units with the origin at the TOP left
// (Qt's orientation); the layout's bottom-left rectangles are flipped on the way. Draws whether or
// not the settings show the dock.
void draw(QPainter& painter, const DesktopScreenSettings& settings, double width, double height);

}  // namespace DockRenderer

}  // namespace pivora
