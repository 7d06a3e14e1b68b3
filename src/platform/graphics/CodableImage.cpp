#include "platform/graphics/CodableImage.h"

#include "platform/foundation/Codable.h"
#include "platform/graphics/ImageIO.h"

#include <QImage>

namespace pivora {

void CodableImage::encode(Encoder& encoder) const {
    auto c = encoder.keyed();
    std::optional<std::vector<uint8_t>> bytes;
    if (image) bytes = pngData(*image);
    if (bytes) c.encode("image", *bytes);
    else c.encodeNil("image");
}

CodableImage CodableImage::decode(const Decoder& decoder) {
    auto c = decoder.keyed();
    try {
        if (c.decodeNil("image")) return CodableImage{};
    } catch (const DecodingError&) {
        // A missing key is reported by the read below.
    }
    const auto bytes = c.decode<std::vector<uint8_t>>("image");
    try {
        return CodableImage{makeImageRef(decodeImage(bytes))};
    } catch (const Error&) {
        throw c.dataCorruptedError("image", "Decoding image failed");
    }
}

void encodeUnitPoint(Encoder& encoder, Point point) {
    auto c = encoder.keyed();
    c.encode("x", point.x);
    c.encode("y", point.y);
}

Point decodeUnitPoint(const Decoder& decoder) {
    auto c = decoder.keyed();
    return Point{c.decode<double>("x"), c.decode<double>("y")};
}

}  // namespace pivora
