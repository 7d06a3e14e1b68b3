// The artwork of a simulated desktop, all of it drawn by our own code: the built-in wallpapers, the
// built-in dock icons and the small glyphs of the menu bar and the browser toolbar; and the painters
// that turn desktop settings into the layers the desktop shader composes: the wallpaper layer, the
// foreground layer (menu bar and dock icons), the bright-wallpaper test that picks the menu bar ink,
// and the geometry of the browser toolbar's button groups shared by the shader and the chrome atlas.
//
// Painters draw with QPainter in Qt's orientation (origin top left, y downward), in oriented screen
// pixels; one desktop point is the screen width divided by 1440. Main thread or any one thread at a
// time; the built-in pictures are cached process-wide behind a lock.
#pragma once

#include "model/screens/DesktopScreenSettings.h"
#include "platform/foundation/Geometry.h"

#include <QColor>
#include <QImage>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QPainter;
class QRectF;

namespace pivora {

struct ImageData;

// The label colour of an appearance: near-black for light, near-white for dark.
QColor desktopLabelColor(DesktopAppearance appearance);

// A built-in wallpaper drawn into a rectangle, aspect-filled like a picture would be.
void paintBuiltInWallpaper(QPainter& painter, DesktopWallpaper wallpaper, const QRectF& rect);
// The wallpaper as a picture of the given pixel size (for pickers and thumbnails).
QImage builtInWallpaperImage(DesktopWallpaper wallpaper, int width = 1440, int height = 900);
// The picture of a built-in dock icon, 256 × 256; a null image for names that are not built in.
QImage builtInDockIconImage(const std::string& name);

// The natural canvas of a glyph (its width and height in the glyph's own units); nothing for names
// we do not draw.
std::optional<Size> desktopSymbolCanvas(const std::string& symbol);
// Draws a glyph fitted into the box and centred in it; unknown names draw nothing.
void drawDesktopSymbol(QPainter& painter, const std::string& symbol, const QColor& color, const QRectF& box);

// Fills the rectangle with the wallpaper colour (black without one), then aspect-fills the custom
// picture, or the built-in wallpaper when neither colour nor picture is set.
void paintDesktopBackground(QPainter& painter, const DesktopScreenSettings& settings, const QRectF& rect);
// Whether the top of the wallpaper is bright enough to want black menu bar ink.
bool desktopWallpaperIsBright(const DesktopScreenSettings& settings, Size layerSize);
// The menu bar across the top of a screen `screen` wide, in the ink the flag asks for.
void paintDesktopMenuBar(QPainter& painter, const DesktopScreenSettings& settings, bool darkMenuInk, Size screen);
// Clears the bitmap, scales to the screen and paints the menu bar and the dock the settings show.
void paintDesktopForeground(QPainter& painter, Size bitmapSize, Size screen, const DesktopScreenSettings& settings,
                            bool darkMenuInk);

// The four toolbar button groups of a bar W wide and H high (sidebar and tabs, back and forward,
// address field, right-hand buttons), each normalised by (W, H); an absent group is the zero rect.
std::array<Rect, 4> desktopToolbarGroups(double W, double H);

// A layer picture as material contents: straight-alpha sRGB RGBA.
std::shared_ptr<const ImageData> desktopLayerImageData(const QImage& image, const char* name);

}  // namespace pivora
