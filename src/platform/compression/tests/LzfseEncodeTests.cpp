#include "platform/compression/Lzfse.h"

#include "StreamChecker.h"
#include "TestData.h"
#include "platform/compression/LzfseFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pivora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::inspectStream;
using testing::decode;
using testing::readVectorFile;
using testing::vectorNames;

constexpr std::uint32_t kRaw = lzfse::kRawMagic, kLzvn = lzfse::kLzvnMagic, kV2 = lzfse::kV2Magic;

Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& c : b) c = static_cast<std::uint8_t>(random());
    return b;
}

// Text from a small vocabulary: many short matches at assorted distances, like real documents.
Bytes words(std::size_t n, unsigned seed) {
    static const char* const vocabulary[] = {"device", "frame", "shadow", "camera", "hinge", "screen",
                                             "easing", "timeline", "glass", "overlay", "preset", "light",
                                             "mock-up", "scene", "keyframe", "render", "angle", "bezel"};
    std::mt19937 random(seed);
    Bytes b;
    while (b.size() < n) {
        const std::string w = vocabulary[random() % std::size(vocabulary)];
        b.insert(b.end(), w.begin(), w.end());
        b.push_back(random() % 7 == 0 ? '\n' : ' ');
        if (random() % 5 == 0) b.push_back(static_cast<std::uint8_t>('0' + random() % 10));
    }
    b.resize(n);
    return b;
}

Bytes repeated(const Bytes& unit, std::size_t times) {
    Bytes b;
    for (std::size_t i = 0; i < times; ++i) b.insert(b.end(), unit.begin(), unit.end());
    return b;
}

struct Input {
    std::string name;
    Bytes data;
};

std::vector<Input> edgeInputs() {
    std::vector<Input> inputs = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"seven bytes", words(7, 1)},
        {"eight bytes", words(8, 2)},
        {"all zero 1 MiB", Bytes(1 << 20, 0)},
        {"incompressible 100k", randomBytes(100000, 3)},
        {"period-3 repeat", repeated({'a', 'b', 'c'}, 200000)},
        {"repeat beyond LZVN reach", repeated(randomBytes(70000, 4), 2)},
        {"repeat beyond LZFSE reach", repeated(randomBytes(300000, 5), 2)},
        {"long literal run then long match", [] {
             Bytes b = randomBytes(5000, 6);
             b.resize(b.size() + 10000, 'z');
             return b;
         }()},
        {"words 600k (many blocks)", words(600000, 7)},
        // Matches 1536 bytes back and more take LZVN's medium and large distance forms.
        {"LZVN far matches", [] {
             Bytes b = randomBytes(1700, 11);
             const Bytes early(b.begin(), b.begin() + 200);
             b.insert(b.end(), early.begin(), early.begin() + 20);
             const Bytes noise = randomBytes(900, 12);
             b.insert(b.end(), noise.begin(), noise.end());
             b.insert(b.end(), early.begin() + 100, early.begin() + 190);
             b.insert(b.end(), early.begin() + 30, early.begin() + 36);
             return b;
         }()},
    };
    // Sizes around the LZVN/LZFSE switch and around a block's literal capacity.
    for (std::size_t n : {4095u, 4096u, 4097u}) inputs.push_back({"words " + std::to_string(n), words(n, 8)});
    for (std::size_t n : {39984u, 39985u, 40000u, 40001u, 80000u}) {
        inputs.push_back({"random " + std::to_string(n), randomBytes(n, 9)});
        Bytes half = words(n, 10);
        for (std::size_t i = 0; i < n; i += 2) half[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
        inputs.push_back({"half-random " + std::to_string(n), half});
    }
    for (const std::string& name : vectorNames()) inputs.push_back({name, readVectorFile(name + ".bin")});
    return inputs;
}

TEST(LzfseEncode, StreamsFollowTheFormatAndRoundTrip) {
    for (const Input& input : edgeInputs()) {
        SCOPED_TRACE(input.name);
        const Bytes stream = lzfseEncode(input.data);
        testing::Inspection inspection;
        ASSERT_NO_THROW(inspection = inspectStream(stream));
        EXPECT_EQ(inspection.output, input.data);
        for (const auto& block : inspection.blocks) {
            if (block.magic == kV2) {
                EXPECT_TRUE(block.tablesNormalised) << "block at " << block.offset;
            }
            if (block.magic == kLzvn) {
                EXPECT_LE(block.size - 12, block.nRaw) << "LZVN block larger than raw";
            }
            EXPECT_NE(block.magic, lzfse::kV1Magic);
        }
        EXPECT_EQ(decode(stream), input.data);
    }
}

TEST(LzfseEncode, ChoosesBlockTypesBySizeAndContent) {
    const struct {
        const char* name;
        Bytes data;
        std::vector<std::uint32_t> magics;
    } cases[] = {
        {"empty", {}, {}},
        {"below 8 bytes", words(7, 1), {kRaw}},
        {"small text", words(600, 1), {kLzvn}},
        {"small random", randomBytes(600, 1), {kRaw}},
        {"text from 4 KiB", words(4096, 1), {kV2}},
        {"random 16 KiB", randomBytes(16384, 1), {kRaw}},
        {"zeros", Bytes(300000, 0), {kV2}},
        // 100000 random bytes fill three blocks' literal capacity; each is stored raw, the text after
        // compresses.
        {"random then text", [] {
             Bytes b = randomBytes(100000, 2);
             const Bytes t = words(100000, 2);
             b.insert(b.end(), t.begin(), t.end());
             return b;
         }(), {kRaw, kRaw, kV2, kV2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inspection = inspectStream(lzfseEncode(c.data));
        std::vector<std::uint32_t> magics;
        for (const auto& block : inspection.blocks) magics.push_back(block.magic);
        EXPECT_EQ(magics, c.magics);
    }
}

// Other encoders' blocks rebuilt from their own triples must come out byte for byte: that pins down
// normalisation, state coding, bit order, padding and header packing against an independent writer.
TEST(LzfseEncode, ReproducesReferenceBlocksFromTheirTriples) {
    int blocks = 0;
    for (const std::string& name : vectorNames()) {
        const Bytes stream = readVectorFile(name + ".lzfse");
        const auto inspection = inspectStream(stream);
        for (const auto& block : inspection.blocks) {
            if (block.magic != kV2) continue;
            SCOPED_TRACE(name + " block at " + std::to_string(block.offset));
            EXPECT_TRUE(block.tablesNormalised);
            std::size_t literalCount = 0;
            std::vector<lzfse::Triple> triples;
            for (const auto& t : block.triples) {
                literalCount += t.l;
                triples.push_back({t.l, t.m, t.d});
            }
            Bytes rebuilt;
            lzfse::appendLzfseBlock(std::span(block.literals).first(literalCount), triples, rebuilt);
            const Bytes original(stream.begin() + static_cast<std::ptrdiff_t>(block.offset),
                                 stream.begin() + static_cast<std::ptrdiff_t>(block.offset + block.size));
            EXPECT_EQ(rebuilt, original);
            ++blocks;
        }
    }
    EXPECT_EQ(blocks, 17);
}

TEST(LzfseEncode, CompressesNoWorseThanTheReferenceEncoder) {
    for (const std::string& name : vectorNames()) {
        const Bytes plain = readVectorFile(name + ".bin");
        EXPECT_LE(lzfseEncode(plain).size(), readVectorFile(name + ".lzfse").size()) << name;
    }
}

TEST(LzfseEncode, NormalisationMatchesTheFormatsRounding) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> counts;
        int states;
        std::vector<std::uint16_t> expected;
    } cases[] = {
        {"nothing counted", std::vector<std::uint32_t>(20, 0), 64, [] {
             std::vector<std::uint16_t> f(20, 0);
             f[0] = 64;
             return f;
         }()},
        {"one symbol", {0, 0, 5, 0}, 64, {0, 0, 64, 0}},
        {"remainder to the largest", {100, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 64,
         {45, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"overshoot shaved from all", {40, 40, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 64,
         {23, 23, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> freq(c.counts.size());
        lzfse::normaliseFrequencies(c.counts.data(), static_cast<int>(c.counts.size()), c.states, freq.data());
        EXPECT_EQ(freq, c.expected);
        EXPECT_EQ(testing::normaliseForTest(c.counts, c.states), c.expected);
    }
}

}  // namespace
}  // namespace pivora
