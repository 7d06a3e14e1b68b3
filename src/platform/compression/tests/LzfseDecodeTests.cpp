#include "platform/compression/Lzfse.h"

#include "TestData.h"
#include "platform/compression/LzfseFormat.h"
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pivora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::decode;
using testing::readVectorFile;
using testing::vectorNames;

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes firstBytes(const Bytes& b, std::size_t n) { return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)}; }

Bytes endMarker() { return text("bvx$"); }

Bytes lzvnBlock(std::uint32_t nRaw, const Bytes& payload) {
    Bytes b = text("bvxn");
    put32(b, nRaw);
    put32(b, static_cast<std::uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kEos = {0x06, 0, 0, 0, 0, 0, 0, 0};

Bytes withEos(Bytes payload) {
    payload.insert(payload.end(), kEos.begin(), kEos.end());
    return payload;
}

// A plain "bvx1" block whose tables each give one symbol every state, so no bits are read: its
// n_literals copies of `literal`, then n_matches triples (l, m, d) all alike.
struct V1Block {
    std::uint32_t nRaw = 2;
    std::uint32_t nLiterals = 4;
    std::uint32_t nMatches = 1;
    std::uint32_t literalPayload = 0;
    Bytes lmdPayload = Bytes(8, 0);
    std::int32_t literalBits = 0;
    std::int32_t lmdBits = 0;
    std::uint16_t lState = 0;
    int l = 1, m = 1, d = 1;  // symbols, which equal their values below 16
    std::uint16_t lFreq = 64;
    std::uint8_t literal = 'a';

    Bytes bytes() const {
        Bytes b(lzfse::kV1HeaderSize, 0);
        auto at = [&](std::size_t offset, std::uint32_t v, int size) {
            for (int i = 0; i < size; ++i) b[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        at(0, lzfse::kV1Magic, 4);
        at(4, nRaw, 4);
        at(8, literalPayload + static_cast<std::uint32_t>(lmdPayload.size()), 4);
        at(12, nLiterals, 4);
        at(16, nMatches, 4);
        at(20, literalPayload, 4);
        at(24, static_cast<std::uint32_t>(lmdPayload.size()), 4);
        at(28, static_cast<std::uint32_t>(literalBits), 4);
        at(40, static_cast<std::uint32_t>(lmdBits), 4);
        at(44, lState, 2);
        at(50 + 2 * static_cast<std::size_t>(l), lFreq, 2);
        at(90 + 2 * static_cast<std::size_t>(m), 64, 2);
        at(130 + 2 * static_cast<std::size_t>(d), 256, 2);
        at(258 + 2 * std::size_t{literal}, 1024, 2);
        b.insert(b.end(), literalPayload, 0);
        b.insert(b.end(), lmdPayload.begin(), lmdPayload.end());
        return b;
    }
};

TEST(LzfseDecode, EveryReferenceVectorDecodesExactly) {
    for (const std::string& name : vectorNames()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decode(readVectorFile(name + ".lzfse")), readVectorFile(name + ".bin"));
    }
}

TEST(LzfseDecode, EmptyStreamsAndTrailingBytes) {
    EXPECT_TRUE(decode(endMarker()).empty());
    EXPECT_TRUE(decode(concat({text("bvx-"), Bytes(4, 0), endMarker()})).empty());
    // Whatever follows the end marker is not ours to read.
    EXPECT_EQ(decode(concat({text("bvx-"), {3, 0, 0, 0}, text("abc"), endMarker(), text("junk")})),
              text("abc"));
}

TEST(LzfseDecode, LzvnInstructionsOfEveryClass) {
    const Bytes payload = withEos({
        0xE0, 4, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q',
        'R', 'S', 'T',                 // lrg_l: 20 literals
        0x08, 20,                      // sml_d: M 4, D 20
        0xA9, 23, 0, 'x',              // med_d: L 1 'x', M 10, D 5
        0x8F, 30, 0, 'y', 'z',         // lrg_d: L 2 "yz", M 4, D 30
        0x56, 'w',                     // pre_d: L 1 'w', M 5, D 30
        0xF3,                          // sml_m: M 3
        0xF0, 4,                       // lrg_m: M 20
        0x0E, 0x16,                    // nops
        0xE2, 'q', 'r',                // sml_l: "qr"
    });
    Bytes expected = text("ABCDEFGHIJKLMNOPQRST");
    auto copy = [&](std::size_t d, std::size_t m) {
        for (std::size_t i = 0; i < m; ++i) expected.push_back(expected[expected.size() - d]);
    };
    copy(20, 4);
    expected.push_back('x');
    copy(5, 10);
    expected.insert(expected.end(), {'y', 'z'});
    copy(30, 4);
    expected.push_back('w');
    copy(30, 5);
    copy(30, 3);
    copy(30, 20);
    expected.insert(expected.end(), {'q', 'r'});
    const auto stream = concat({lzvnBlock(static_cast<std::uint32_t>(expected.size()), payload), endMarker()});
    EXPECT_EQ(decode(stream), expected);
}

TEST(LzfseDecode, PlainHeaderBlocksAndMatchesAcrossBlocks) {
    // One literal 'a' then a one-byte match: "aa".
    EXPECT_EQ(decode(concat({V1Block{}.bytes(), endMarker()})), text("aa"));

    // A raw block, an LZFSE block copying from it, then an LZVN block copying from both.
    Bytes stream = concat({text("bvx-"), {12, 0, 0, 0}, text("hello world ")});
    const lzfse::Triple triple{0, 11, 12};
    lzfse::appendLzfseBlock({}, std::span(&triple, 1), stream);
    stream = concat({stream, lzvnBlock(5, withEos({0x10, 23})), endMarker()});
    EXPECT_EQ(decode(stream), text("hello world hello worldhello"));
}

TEST(LzfseDecode, DamagedLzfseBlocksAreRejected) {
    struct Case {
        const char* what;
        V1Block block;
    };
    auto with = [](auto change) {
        V1Block b;
        change(b);
        return b;
    };
    const Case cases[] = {
        {"repeat code on the first triple", with([](V1Block& b) { b.d = 0; })},
        {"distance beyond the output", with([](V1Block& b) { b.d = 3; })},
        {"more literals used than decoded", with([](V1Block& b) { b.l = 5; b.nRaw = 6; })},
        {"output differs from n_raw_bytes", with([](V1Block& b) { b.nRaw = 3; })},
        {"n_raw_bytes beyond what the matches can make", with([](V1Block& b) { b.nRaw = 0xFFFFFFFF; })},
        {"frequencies not summing to the state count", with([](V1Block& b) { b.lFreq = 63; })},
        {"initial state out of range", with([](V1Block& b) { b.lState = 64; })},
        {"literal count not a multiple of four", with([](V1Block& b) { b.nLiterals = 5; })},
        {"too many literals", with([](V1Block& b) { b.nLiterals = 40004; })},
        {"too many matches", with([](V1Block& b) { b.nMatches = 10001; b.nRaw = 20002; })},
        {"bit count out of range", with([](V1Block& b) { b.lmdBits = -8; })},
        {"LMD payload too short", with([](V1Block& b) { b.lmdPayload = Bytes(6, 0); })},
        {"non-zero padding bits", with([](V1Block& b) { b.lmdPayload.back() = 0x80; b.lmdBits = -1; })},
    };
    // The fixture itself is sound; each case breaks one thing.
    V1Block fine;
    fine.lmdPayload.back() = 0x00;
    fine.lmdBits = -1;
    ASSERT_EQ(decode(concat({fine.bytes(), endMarker()})), text("aa"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(decode(concat({c.block.bytes(), endMarker()})), Error);
    }
}

TEST(LzfseDecode, DamagedStreamsAndLzvnBlocksAreRejected) {
    const Bytes a = {0xE1, 'a'};  // one literal
    auto lzvn = [](std::uint32_t nRaw, const Bytes& payload) { return concat({lzvnBlock(nRaw, payload), endMarker()}); };
    const struct {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"no data at all", {}},
        {"missing end marker", concat({text("bvx-"), {1, 0, 0, 0}, text("a")})},
        {"unknown block marker", concat({text("bvx9"), endMarker()})},
        {"raw block longer than the data", concat({text("bvx-"), {10, 0, 0, 0}, text("abc")})},
        {"invalid instruction", lzvn(1, withEos(concat({a, {0x70}})))},
        {"zero distance", lzvn(4, withEos(concat({a, {0x00, 0x00}})))},
        {"distance beyond the output", lzvn(4, withEos(concat({a, {0x00, 0x05}})))},
        {"previous distance at block start", lzvn(4, withEos({0x46, 'a'}))},
        {"match-only at block start", lzvn(4, withEos(concat({a, {0xF3}})))},
        {"bytes after the end marker", lzvn(1, concat({withEos(a), {0}}))},
        {"end marker cut short", lzvn(1, concat({a, {0x06, 0, 0}}))},
        {"output differs from n_raw_bytes", lzvn(2, withEos(a))},
        {"empty LZVN block", lzvn(0, kEos)},
        {"LZVN payload beyond the data", firstBytes(concat({lzvnBlock(1, withEos(a)), endMarker()}), 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(decode(c.stream), Error);
    }
}

TEST(LzfseDecode, EveryTruncationIsAnError) {
    for (const char* name : {"tiny", "short-text", "text-4k", "text-64k", "zeros-300k"}) {
        SCOPED_TRACE(name);
        const Bytes stream = readVectorFile(std::string(name) + ".lzfse");
        for (std::size_t n = 0; n < stream.size(); ++n) {
            EXPECT_THROW(decode(std::span(stream).first(n)), Error) << "prefix of " << n << " bytes";
        }
    }
    const Bytes big = readVectorFile("mixed-1m.lzfse");
    for (std::size_t n = 0; n < big.size(); n += 997) EXPECT_THROW(decode(std::span(big).first(n)), Error);
}

TEST(LzfseDecode, RandomDamageNeverEscapesAsAnythingButError) {
    // Flipped bits may still give a valid stream, but never a crash, a stray exception or output
    // beyond the limit. Run under AddressSanitizer or valgrind this also proves every access in bounds.
    constexpr std::size_t kLimit = 1 << 20;
    std::mt19937 random(20240611);
    std::size_t rejected = 0, total = 0;
    for (const char* name : {"tiny", "short-text", "text-4k", "text-64k", "zeros-300k", "structured-200k"}) {
        const Bytes original = readVectorFile(std::string(name) + ".lzfse");
        const int rounds = original.size() > 20000 ? 300 : 1000;
        for (int round = 0; round < rounds; ++round) {
            Bytes stream = original;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                // Headers hold most of what matters, so aim there half of the time.
                const std::size_t span = (random() & 1) ? std::min<std::size_t>(stream.size(), 800) : stream.size();
                const std::size_t at = random() % span;
                if (random() % 3 == 0) stream[at] = static_cast<std::uint8_t>(random());
                else stream[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
            if (random() % 8 == 0) stream.resize(random() % stream.size());
            ++total;
            try {
                EXPECT_LE(decode(stream, kLimit).size(), kLimit);
            } catch (const Error&) {
                ++rejected;
            }
        }
    }
    // Most damage must be noticed: every stream here is small enough that its headers dominate.
    EXPECT_GT(rejected, total / 4);
}

TEST(LzfseDecode, OutputLimitStopsExpansion) {
    const Bytes zeros = readVectorFile("zeros-300k.lzfse");
    EXPECT_EQ(decode(zeros, 300000).size(), 300000u);
    EXPECT_THROW(decode(zeros, 299999), Error);
    EXPECT_THROW(decode(concat({text("bvx-"), {3, 0, 0, 0}, text("abc"), endMarker()}), 2), Error);
}

}  // namespace
}  // namespace pivora
