// Bounds on what one file may ask of us. Documents, pictures and model files come from anywhere:
// a few hundred bytes can declare a picture of billions of pixels or JSON nested thousands deep.
// Decoders check these bounds before they allocate, and refuse with a sentence instead of
// exhausting memory or the stack.
//
// The picture bound is a setting: "ImageMaximumSide" and "ImageMaximumPixels" in the standard user
// defaults, 16384 pixels a side and 256 megapixels (256,000,000 pixels) when unset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pivora {

struct ImagePixelLimits {
    int64_t maximumSide = 16384;
    int64_t maximumPixels = 256'000'000;
};

inline constexpr const char* kImageMaximumSideKey = "ImageMaximumSide";
inline constexpr const char* kImageMaximumPixelsKey = "ImageMaximumPixels";

// The limits in force now (the user's setting over the defaults).
ImagePixelLimits imagePixelLimits();
// True when a picture of width × height pixels is within the limits (and both are positive).
bool imageSizeAllowed(int64_t width, int64_t height);
// Throws pivora::Error naming `what` ("The picture", "The texture “wood.png”") when the size is
// over the limits.
void checkImageSize(int64_t width, int64_t height, const std::string& what);

// The deepest nesting of arrays and objects that document and model JSON may use. Real files stay
// far below it; deeper text is refused before it is parsed, since parsers and the code that walks
// their result recurse per level.
inline constexpr int kMaximumJSONNesting = 256;

// The deepest nesting of [ and { in JSON text (strings skipped), stopping early once `limit` is
// passed. Text that is not JSON gives some number; the parser decides whether it is valid.
int jsonNestingDepth(std::string_view text, int limit = kMaximumJSONNesting);
inline bool jsonNestingAllowed(std::string_view text) { return jsonNestingDepth(text) <= kMaximumJSONNesting; }

}  // namespace pivora
