// Streams that expand far beyond their size must be refused before the output is allocated, however
// the expansion is spread over blocks. The largest single allocation is watched through the global
// allocator of this test program.
#include "platform/compression/Lzfse.h"

#include "platform/compression/LzfseFormat.h"
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<std::size_t> largestAllocation{0};
}  // namespace

void* operator new(std::size_t n) {
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (n > seen && !largestAllocation.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {}
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace pivora {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::size_t at, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A "bvx1" block of 10,000 matches that each repeat the previous byte 15 times: 150,000 bytes of
// output from 780 bytes of stream. Its tables give each value one symbol, so no bits are read.
Bytes repeatingBlock() {
    constexpr std::uint32_t matches = 10000;
    Bytes b(lzfse::kV1HeaderSize + 8, 0);
    put(b, 0, lzfse::kV1Magic, 4);
    put(b, 4, matches * 15, 4);  // n_raw
    put(b, 8, 8, 4);             // payload bytes
    put(b, 12, 4, 4);            // literals
    put(b, 16, matches, 4);
    put(b, 24, 8, 4);                 // LMD payload bytes
    put(b, 50 + 2 * 0, 64, 2);        // every L is 0
    put(b, 90 + 2 * 15, 64, 2);       // every M is 15
    put(b, 130 + 2 * 1, 256, 2);      // every D is 1
    put(b, 258 + 2 * 'a', 1024, 2);   // literals are 'a'
    return b;
}

// One literal byte, then `blocks` repeating blocks, then the end marker.
Bytes bomb(std::size_t blocks) {
    Bytes stream = {'b', 'v', 'x', '-', 1, 0, 0, 0, 'a'};
    const Bytes block = repeatingBlock();
    stream.reserve(stream.size() + blocks * block.size() + 4);
    for (std::size_t i = 0; i < blocks; ++i) stream.insert(stream.end(), block.begin(), block.end());
    for (char c : std::string("bvx$")) stream.push_back(static_cast<std::uint8_t>(c));
    return stream;
}

TEST(LzfseBomb, TheStreamDecodesWhileItFitsTheLimit) {
    const Bytes stream = bomb(20);
    largestAllocation = 0;
    const LzfseBytes out = lzfseDecode(stream);
    ASSERT_EQ(out.size(), 1 + 20 * 150000u);
    EXPECT_EQ(out.front(), 'a');
    EXPECT_EQ(out.back(), 'a');
    // The output is allocated once, at its exact size.
    EXPECT_LT(largestAllocation.load(), out.size() + 4096);
}

TEST(LzfseBomb, ExpansionBeyondTheLimitIsRefusedBeforeAllocating) {
    struct Case {
        std::size_t blocks;
        std::size_t limit;
    };
    const Case cases[] = {
        {7200, kLzfseDefaultMaxDecodedBytes},  // 5.6 MB of stream that would make 1 GiB
        {300, 40 * 1000 * 1000},               // 234 KB that would make 45 MB, against a caller's limit
        {2, 300000},                           // one byte over
    };
    for (const auto& c : cases) {
        const Bytes stream = bomb(c.blocks);
        largestAllocation = 0;
        try {
            lzfseDecode(stream, c.limit);
            ADD_FAILURE() << c.blocks << " blocks decoded";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("more than this document may hold"), std::string::npos);
        }
        // Nothing near the output's size was asked for: the refusal came from the headers alone.
        EXPECT_LT(largestAllocation.load(), std::size_t{1} << 20) << c.blocks << " blocks";
    }
}

}  // namespace
}  // namespace pivora
