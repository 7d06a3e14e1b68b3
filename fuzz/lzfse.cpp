// LZFSE streams: any bytes decode or throw pivora::Error, within the size they are allowed.
#include "platform/compression/Lzfse.h"
#include "platform/foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A smaller ceiling than documents get keeps each run quick; the check is the same code.
    constexpr size_t limit = size_t(1) << 24;
    try {
        const auto out = pivora::lzfseDecode(std::span<const uint8_t>(data, size), limit);
        if (out.size() > limit) std::abort();
    } catch (const pivora::Error&) {
    }
    return 0;
}
