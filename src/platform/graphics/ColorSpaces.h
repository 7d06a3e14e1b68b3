// Colour spaces at the drawing edge. Pictures are drawn in sRGB: a picture that carries an ICC
// profile of another space is converted when it is read (lcms2 for the profiles Qt cannot apply
// itself), and colours with a profile are converted before they become Qt colours.
#pragma once

#include "platform/foundation/Color.h"

#include <string>

class QColor;
class QImage;

namespace pivora {

// The colour as a Qt colour in sRGB (extended-range components are clamped to 0...1).
QColor toQColor(const Color& color);
Color fromQColor(const QColor& color);

// The picture with its pixels converted from the space of `iccProfile` to sRGB. An empty or
// unreadable profile, or one that is already sRGB, leaves the picture as it is.
QImage imageConvertedToSRGB(const QImage& image, const std::string& iccProfile);

// The picture converted to sRGB when Qt knows it to be in another colour space.
QImage imageInSRGB(const QImage& image);

}  // namespace pivora
