// Pictures the tests make: PNG bytes of a plain colour.
#pragma once

#include <cstdint>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace pivora::testing {

// A `width` × `height` PNG filled with `colour` (square when `height` is left out).
inline std::vector<std::uint8_t> flatPNG(QColor colour, int width = 16, int height = 0) {
    QImage image(width, height > 0 ? height : width, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

}  // namespace pivora::testing
