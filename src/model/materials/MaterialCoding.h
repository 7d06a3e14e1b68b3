// Coding of the case objects that material contents use for their kinds, preview sizes and colour
// easings: an object with one member named by the case, holding an empty object. Reading ignores
// unknown member names, so documents with members added later still open. Private to
// model/materials.
#pragma once

#include "platform/foundation/Codable.h"

#include <string>
#include <vector>

namespace pivora::coding {

void encodeUnitCase(Encoder& encoder, const std::string& key);
// Index into `keys` of the one known member; zero or several known members fail with a type
// mismatch "Invalid number of keys found, expected one."
std::size_t decodeUnitCase(const Decoder& decoder, const std::vector<std::string>& keys);

}  // namespace pivora::coding
