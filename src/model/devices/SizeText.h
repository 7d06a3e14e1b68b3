// Reading a width and a height out of short texts. Two readers: `parseSizeText`, for the screen size
// that an older scene file carries in its name ("1170x2532"), and `sizeFromString`, the lenient
// reader of the brace form sizes are archived in ("{1170, 2532}"). Pure functions; any thread.
#pragma once

#include "platform/foundation/Geometry.h"

#include <optional>
#include <string_view>

namespace pivora {

// "WxH" with either letter case of the separator, empty pieces dropped ("4xx3" reads 4 by 3); each
// piece a whole decimal number (sign, fraction and exponent allowed, no blanks). Failing that, the
// brace form through `sizeFromString`. A size is returned only when both sides are finite and
// greater than zero.
std::optional<Size> parseSizeText(std::string_view text);

// The first two numbers found in the text ("{w, h}" as archives write it); 0 by 0 when the text has
// fewer than two.
Size sizeFromString(std::string_view text);

}  // namespace pivora
