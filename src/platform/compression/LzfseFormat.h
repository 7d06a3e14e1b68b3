// Constants and small helpers of the LZFSE stream format shared by the encoder and the decoder.
// Private to the compression library (and its tests): nothing outside includes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace pivora::lzfse {

inline constexpr std::uint32_t kEndMagic = 0x24787662;   // "bvx$"
inline constexpr std::uint32_t kRawMagic = 0x2D787662;   // "bvx-"
inline constexpr std::uint32_t kLzvnMagic = 0x6E787662;  // "bvxn"
inline constexpr std::uint32_t kV1Magic = 0x31787662;    // "bvx1"
inline constexpr std::uint32_t kV2Magic = 0x32787662;    // "bvx2"

inline constexpr int kLSymbols = 20;
inline constexpr int kMSymbols = 20;
inline constexpr int kDSymbols = 64;
inline constexpr int kLiteralSymbols = 256;
inline constexpr int kLStates = 64;
inline constexpr int kMStates = 64;
inline constexpr int kDStates = 256;
inline constexpr int kLiteralStates = 1024;

inline constexpr std::uint32_t kMaxL = 315;
inline constexpr std::uint32_t kMaxM = 2359;
inline constexpr std::uint32_t kMaxD = 262139;
inline constexpr std::uint32_t kMaxMatchesPerBlock = 10000;
inline constexpr std::uint32_t kMaxLiteralsPerBlock = 40000;
inline constexpr std::size_t kV1HeaderSize = 772;
inline constexpr std::size_t kV2FixedHeaderSize = 32;
inline constexpr int kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;  // 360

inline constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
inline constexpr std::array<std::uint32_t, kLSymbols> kLBase = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
inline constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
inline constexpr std::array<std::uint32_t, kMSymbols> kMBase = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

// Distance symbols come in groups of four sharing s/4 extra bits; each range starts where the
// previous one ends.
inline constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = [] {
    std::array<std::uint8_t, kDSymbols> extra{};
    for (int s = 0; s < kDSymbols; ++s) extra[s] = static_cast<std::uint8_t>(s / 4);
    return extra;
}();
inline constexpr std::array<std::uint32_t, kDSymbols> kDBase = [] {
    std::array<std::uint32_t, kDSymbols> base{};
    for (int s = 1; s < kDSymbols; ++s) base[s] = base[s - 1] + (1u << ((s - 1) / 4));
    return base;
}();

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;  // the project only targets little-endian machines
}
inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline void store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

inline void append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    store32(out.data() + at, v);
}

// One LZ step of an LZFSE block: copy l literals, then m bytes from d bytes back.
struct Triple {
    std::uint32_t l;
    std::uint32_t m;
    std::uint32_t d;
};

// Scales symbol counts to frequencies summing to nStates (a power of two), giving every used symbol
// at least 1. Decoders build their tables from these, so the rounding must be exactly the format's.
void normaliseFrequencies(const std::uint32_t* counts, int nSymbols, int nStates,
                          std::uint16_t* freq);

// Appends one "bvx2" block holding the given triples. literals are the block's ΣL literal bytes;
// every triple has l <= 315, m <= 2359, 1 <= d <= 262139, the block has at most 10000 triples and
// ΣL + padding <= 40000 literals.
void appendLzfseBlock(std::span<const std::uint8_t> literals, std::span<const Triple> triples,
                      std::vector<std::uint8_t>& out);

// Appends one "bvxn" block coding all of data (at most 65535 bytes so that every distance fits).
// Returns false, leaving out as it was, when the block would not be smaller than data.
bool appendLzvnBlock(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace pivora::lzfse
