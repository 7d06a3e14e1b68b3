// Coded forms for pictures and unit points inside other coded values. A CodableImage is the
// object {"image": <PNG bytes as base64>} (null without a picture or when no PNG can be made); a
// unit point is {"x", "y"}, the form gradient start and end points are stored in.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

struct CodableImage {
    ImageRef image;

    void encode(Encoder& encoder) const;
    // Bytes that are no picture fail with a data-corrupted error "Decoding image failed".
    static CodableImage decode(const Decoder& decoder);
};

void encodeUnitPoint(Encoder& encoder, Point point);
Point decodeUnitPoint(const Decoder& decoder);

}  // namespace pivora
