// Glyph outlines for extruded 3D text: the text is shaped (HarfBuzz), each glyph's outline is read
// from its font (FreeType) and flattened into closed contours in points, y up, baseline at 0, lines
// stacked downwards. Font names are matched through fontconfig ("HelveticaNeue-Bold" is family
// "Helvetica Neue", bold); a missing font falls back to the closest one installed, and text in any
// script or of any length lays out without failing (glyphs a font lacks are skipped).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pivora {

struct ShapeContour;
struct TextFont;

namespace TextOutlines {

struct Metrics {
    double ascender = 0;   // points above the baseline
    double descender = 0;  // points below it, positive
    double xHeight = 0;    // height of a lower-case x
    double lineHeight = 0;
};

std::vector<ShapeContour> outlines(const std::string& text, const TextFont& font, double flatness);
Metrics metrics(const TextFont& font);
// A family, bold and italic for a font name as labels carry it ("HelveticaNeue-Bold").
TextFont fontFromName(const std::string& name, double pointSize);
// Makes every TextGeometry lay its glyphs out with these outlines. Idempotent.
void install();

}  // namespace TextOutlines
}  // namespace pivora
