// The small glyphs of a simulated desktop's chrome (menu bar items, the browser toolbar's buttons),
// trimmed: the desktop artwork's own line art, named by symbol names such as "wifi" or
// "chevron.left". Each glyph is rendered
// once at four times its size, cut to the pixels that are visible (alpha above 0.02) and kept for
// the life of the process; the compositor asks for the fitted size of a glyph in a target box and
// draws it there tinted with a colour. Any thread.
#pragma once

#include <QImage>
#include <QSizeF>

#include <memory>
#include <string>
#include <vector>

class QColor;
class QPainter;
class QRectF;

namespace pivora {

struct DesktopChromeSymbol {
    QImage image;   // the visible part, at four pixels per point (device pixel ratio 4)
    QSizeF canvas;  // the untrimmed glyph's size in points

    // The glyph's visible size in points.
    QSizeF size() const;
    // Draws the glyph into the rectangle in the colour, keeping its shape and alpha.
    bool draw(QPainter& painter, const QRectF& rect, const QColor& color) const;
};

namespace DesktopChromeDrawing {

// The shared glyph of a symbol name; null for a name without a glyph or with no visible pixel.
std::shared_ptr<const DesktopChromeSymbol> trimmedSymbolImage(const std::string& name);
// The trimmed glyph's size when its untrimmed canvas is fitted into the target; zero without one.
QSizeF trimmedSymbolSize(const std::string& name, QSizeF target);
// A symbol cut from a picture rendered at four times the canvas; null when nothing is visible.
std::shared_ptr<const DesktopChromeSymbol> trimmedSymbol(const QImage& fourFold, QSizeF canvas);

}  // namespace DesktopChromeDrawing

}  // namespace pivora
