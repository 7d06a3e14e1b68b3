// The overlay renderer's own text layout, shared by measuring, drawing and slicing so that all three
// place every glyph the same way: lines wrapped at word boundaries (a word longer than the line is
// broken anywhere), stacked at the fixed line height with the baseline a descent above each line's
// bottom, each placed by the alignment inside the box. Fonts are sized so that a canvas point is a
// pixel of the layout, whatever device the text is later drawn on.
#pragma once

#include "render/overlay/Text2DRenderer.h"

#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPaintDevice;

namespace pivora::Text2DRenderer::detail {

struct LaidOutText {
    std::unique_ptr<QTextLayout> layout;
    std::vector<QRectF> usedRects;  // per line, in the box (x from the alignment, y from the top)
    double width = 0;               // widest line
    double height = 0;              // lines × line height
};

// The device measuring lays out for (a point is a pixel there).
QPaintDevice* referenceDevice();
QColor qColor(const std::string& hex);
// The font at the attributes' size in pixels of that device, `kern` pixels between letters.
QFont qFont(const TextAttributes& a, double kern, const QPaintDevice* device);
// The text with its line breaks as the layout wants them.
QString layoutString(const std::string& text);
LaidOutText layOut(const QString& text, const TextAttributes& a, double kern, double wrapWidth, double boxWidth,
                   Text2DHorizontalAlignment alignment, const QPaintDevice* device);

}  // namespace pivora::Text2DRenderer::detail
