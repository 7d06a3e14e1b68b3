#include "platform/foundation/InputLimits.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/UserDefaults.h"

namespace pivora {

ImagePixelLimits imagePixelLimits() {
    ImagePixelLimits limits;
    const UserDefaults& defaults = UserDefaults::standard();
    if (const int64_t side = defaults.integerForKey(kImageMaximumSideKey); side > 0) limits.maximumSide = side;
    if (const int64_t pixels = defaults.integerForKey(kImageMaximumPixelsKey); pixels > 0) limits.maximumPixels = pixels;
    return limits;
}

bool imageSizeAllowed(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return false;
    const ImagePixelLimits limits = imagePixelLimits();
    // Both sides are at most maximumSide (far below 2^31) before they are multiplied.
    return width <= limits.maximumSide && height <= limits.maximumSide && width * height <= limits.maximumPixels;
}

void checkImageSize(int64_t width, int64_t height, const std::string& what) {
    if (width <= 0 || height <= 0)
        throw Error(what + " has no pixels. Try another copy of it.");
    if (!imageSizeAllowed(width, height)) {
        const ImagePixelLimits limits = imagePixelLimits();
        throw Error(what + " is " + std::to_string(width) + " × " + std::to_string(height) +
                    " pixels, larger than the " + std::to_string(limits.maximumSide) + " pixels a side and " +
                    std::to_string(limits.maximumPixels / 1'000'000) +
                    " megapixels Pivora reads. Use a smaller copy of it.");
    }
}

int jsonNestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return deepest;
            }
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

}  // namespace pivora
