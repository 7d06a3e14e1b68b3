// Toolbar glyphs of the browser chrome as filled outlines fitted into a target rectangle (points,
// y up, in the capsule's own coordinates). "search", "chevron.down.reference", "password-extension",
// "password-extension-rim", "divider" and "page-menu" are drawn by rule; every other glyph comes
// from the contour resource shipped with the application (BrowserGlyphContours.json, compiled in):
// a JSON object of glyph name → path elements [type, numbers…] with type 0 move, 1 line,
// 2 quadratic, 3 cubic, 4 close, in any unit.
//
// The resource and the names asked for belong to the application: a broken resource or an unknown
// glyph is a programming error that stops the program.
#pragma once

#include "platform/foundation/Geometry.h"

#include <map>
#include <string>
#include <string_view>

class QPainterPath;

namespace pivora {

QPainterPath browserGlyphOutline(const std::string& name, const Rect& rect);
// The path scaled (each axis on its own) and moved so that its curve bounds fill `rect`; even-odd.
// Empty when the path has no width or no height.
QPainterPath fitPath(const QPainterPath& path, const Rect& rect);
// The loaded contour map, read once.
const std::map<std::string, QPainterPath>& browserGlyphContours();
// Parses contour JSON; throws Error with what is wrong.
std::map<std::string, QPainterPath> parseBrowserGlyphContours(std::string_view json);

}  // namespace pivora
