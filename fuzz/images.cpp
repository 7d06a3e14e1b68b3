// Pictures in every format we decode (the format is sniffed from the bytes, as for documents).
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const QImage image = pivora::decodeImage(std::vector<uint8_t>(data, data + size));
        if (image.isNull()) std::abort();  // success always has pixels
    } catch (const pivora::Error&) {
    }
    return 0;
}
