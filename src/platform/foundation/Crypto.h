// SHA-256 digests, as used for socket names, download checks and token fingerprints.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pivora {

std::array<uint8_t, 32> sha256(std::string_view bytes);
std::array<uint8_t, 32> sha256(const std::vector<uint8_t>& bytes);
// Lower-case hexadecimal, 64 characters.
std::string sha256Hex(std::string_view bytes);
std::string sha256Hex(const std::vector<uint8_t>& bytes);
std::string hexString(const uint8_t* bytes, size_t count);

}  // namespace pivora
