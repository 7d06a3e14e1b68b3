// A second, deliberately plain reading of LZFSE streams for the tests: bits are read one at a time and
// FSE states are followed with the format's formulas rather than precomputed tables. It checks more
// than a decoder must (exact bit-stream ends, normalised frequency tables, zero literal padding), so
// that the encoder's blocks are held to the format field by field and not only to our own decoder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pivora::testing {

struct InspectedTriple {
    std::uint32_t l;
    std::uint32_t m;
    std::uint32_t codedD;  // as stored: 0 is the repeat code
    std::uint32_t d;       // the distance in effect
};

struct InspectedBlock {
    std::uint32_t magic = 0;
    std::size_t offset = 0;  // of the magic in the stream
    std::size_t size = 0;    // bytes of the whole block
    std::uint32_t nRaw = 0;
    // LZFSE blocks only:
    std::vector<std::uint8_t> literals;  // all n_literals, padding included
    std::vector<InspectedTriple> triples;
    std::array<std::uint16_t, 360> freq{};
    // True when every table equals the normalisation of the block's own symbol counts.
    bool tablesNormalised = false;
};

struct Inspection {
    std::vector<InspectedBlock> blocks;  // without the end marker
    std::vector<std::uint8_t> output;
};

// Throws std::runtime_error naming the first field that breaks the format.
Inspection inspectStream(std::span<const std::uint8_t> stream);

// Normalisation written independently from the format document, for the inspector and the tests.
std::vector<std::uint16_t> normaliseForTest(const std::vector<std::uint32_t>& counts, int nStates);

}  // namespace pivora::testing
