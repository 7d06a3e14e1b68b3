// MD5 digest of a text, as lower-case hexadecimal. The Figma bridge compares such digests with
// values it keeps; it is an identifier check, not a security measure.
#pragma once

#include <string>
#include <string_view>

namespace pivora {

// The MD5 digest of the text's UTF-8 bytes (taken as they are, no normalisation): 32 characters,
// "0"-"9" and "a"-"f".
std::string md5Hex(std::string_view text);

}  // namespace pivora
