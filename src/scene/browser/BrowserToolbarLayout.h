// The toolbar of a browser window laid out in points for a page of width W, like a desktop browser
// window of that width: sidebar button, back and forward buttons, extension button, address field
// and a group of action buttons, each shown only when the width leaves room for it. Origin at the
// toolbar's top-left corner, y down; an empty rectangle is (0, 0, 0, 0).
//
// The presentation places and scales the chrome's nodes from the element rectangles, the relief
// shapes capsules and glyphs from both lists, and the address texture centres its text in the
// address rectangle. Pure functions; the placeholder width is measured once in the system font.
#pragma once

#include "platform/foundation/Geometry.h"

#include <string>
#include <vector>

namespace pivora {

// How a toolbar glyph is inked; the order is the order ink nodes are added in.
enum class BrowserChromeInkRole { active, disabled, share, secondary, separator, tabs, extensionRim };
inline constexpr BrowserChromeInkRole allBrowserChromeInkRoles[] = {
    BrowserChromeInkRole::active,    BrowserChromeInkRole::disabled, BrowserChromeInkRole::share,
    BrowserChromeInkRole::secondary, BrowserChromeInkRole::separator, BrowserChromeInkRole::tabs,
    BrowserChromeInkRole::extensionRim};
std::string rawValue(BrowserChromeInkRole role);

inline constexpr double browserToolbarHeight = 52;  // points

struct BrowserToolbarElement {
    std::string name;  // the chrome node it sizes
    Rect rect;
};

struct BrowserGlyphPlacement {
    std::string glyph;
    Rect rect;
    BrowserChromeInkRole role;
};

// "BrowserToolbar", "BrowserGlyphs", "BrowserSidebar", "BrowserNavigation", "BrowserExtension",
// "BrowserAddress", "BrowserActions", in that order. The address flag changes no rectangle.
std::vector<BrowserToolbarElement> browserToolbarElements(bool hasAddress, double width,
                                                          double height = browserToolbarHeight);
std::vector<BrowserGlyphPlacement> browserGlyphPlacements(bool hasAddress, double width,
                                                          double height = browserToolbarHeight);
// The rightmost x the address field may reach.
double browserTrailingLimit(double width);
Rect browserAddressRect(double width);
// Where the placeholder text sits in the address field when there is no address.
Rect browserPlaceholderRect(double width);

}  // namespace pivora
