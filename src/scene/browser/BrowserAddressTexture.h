// The text of a browser window's address field: the page's address, or "Search or enter website
// name" when there is none, drawn into a transparent image as wide as the toolbar (W × 52 points,
// at most 8 pixels per point and 8192 pixels across). The presentation puts it on the
// "BrowserGlyphs" plane just in front of the capsules; the glyphs around the text are relief
// geometry, not part of this image. Needs the application's font system (a QGuiApplication).
#pragma once

#include <optional>
#include <string>

class QImage;
class QPainter;

namespace pivora {

// The image, or none when no bitmap can be made. Pixels are sRGB RGBA, premultiplied.
std::optional<QImage> browserAddressTexture(const std::string& address, bool dark, double width);
// Width in points of "Search or enter website name" in the placeholder font.
double browserPlaceholderWidth();
// The drawing step into a painter whose device is pixelWidth × pixelHeight pixels at `scale` pixels
// per point, for a toolbar of width × height points.
void drawBrowserAddress(QPainter& painter, bool hasAddress, bool dark, const std::string& address, int pixelWidth,
                        int pixelHeight, double scale, double width, double height);

// The address as drawn: a leading "http://" or "https://" (lower case only) taken away.
std::string browserDisplayedAddress(const std::string& address);
// True when the address holds something other than white space.
bool browserHasAddress(const std::string& address);

}  // namespace pivora
