// Finds LZ matches for the LZFSE and LZVN writers. Each hash bucket remembers the last eight positions
// whose first bytes hash to it, together with those bytes, so that one cache line answers a lookup
// and most candidates are rejected without reading the input. The distance used last (which both
// block types send cheaply) is tried first, and a match may give way to a longer one a byte later.
//
// Speed on data that does not compress: after a run of positions without any match the search steps
// over more and more bytes (up to 32 at a time), and positions inside long matches are only partly
// entered into the table. Both cost a little compression on rare inputs and keep the writer fast on
// already-compressed images and random bytes. Private to the compression library.
#pragma once

#include "platform/compression/LzfseFormat.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pivora::lzfse {

struct MatchFinderSettings {
    unsigned minMatch;       // 3 or 4: the shortest match worth sending
    std::uint32_t maxDistance;
    unsigned hashBits;
    std::size_t niceLength;  // a match this long ends the search at once
    std::size_t goodLength;  // a match this long is not worth a lazy look
};

class MatchFinder {
public:
    MatchFinder(std::span<const std::uint8_t> data, const MatchFinderSettings& settings)
        : data_(data.data()), size_(data.size()), settings_(settings),
          valueMask_(settings.minMatch == 3 ? 0xFFFFFFu : 0xFFFFFFFFu),
          buckets_(std::size_t{1} << settings.hashBits),
          hashEnd_(data.size() >= 4 ? data.size() - 3 : 0) {}

    // Walks the whole input, calling emit(literalStart, literalCount, matchLength, distance) for every
    // match in order, then tail(literalStart, literalCount) for the literals after the last one.
    template <typename Emit, typename Tail>
    void parse(Emit emit, Tail tail) {
        std::size_t pos = 0;
        std::size_t literalStart = 0;
        std::uint32_t lastDistance = 0;
        std::size_t misses = 0;
        while (pos < hashEnd_) {
            if (pos + 1 < hashEnd_) __builtin_prefetch(&bucketOf(valueAt(pos + 1)));
            Match m = best(pos, lastDistance);
            insert(pos);
            if (m.length < settings_.minMatch) {
                // Longer and longer steps through data that finds no match.
                pos += 1 + std::min<std::size_t>(misses++ >> 6, 31);
                continue;
            }
            misses = 0;
            // A longer match one byte later is worth a literal.
            while (m.length < settings_.goodLength && pos + 1 < hashEnd_) {
                const Match next = best(pos + 1, lastDistance);
                insert(pos + 1);
                if (next.length <= m.length) break;
                m = next;
                ++pos;
            }
            // Pending literals that also match move into the match.
            while (pos > literalStart && pos > m.distance && data_[pos - 1] == data_[pos - 1 - m.distance]) {
                --pos;
                ++m.length;
            }
            emit(literalStart, pos - literalStart, m.length, m.distance);
            lastDistance = m.distance;
            // Positions inside the match enter the table: all of a short one, the two ends of a long one.
            const std::size_t end = std::min(pos + m.length, hashEnd_);
            if (m.length <= 16) {
                insertRange(pos + 2, end, 1);
            } else if (m.length <= 64) {
                insertRange(pos + 2, end, 2);
            } else {
                insertRange(pos + 2, pos + 16, 1);
                insertRange(end - 16, end, 1);
            }
            pos += m.length;
            literalStart = pos;
        }
        tail(literalStart, size_ - literalStart);
    }

private:
    static constexpr int kWays = 8;

    struct Match {
        std::size_t length = 0;
        std::uint32_t distance = 0;
    };
    struct alignas(64) Bucket {
        std::uint32_t position[kWays] = {};  // position + 1; 0 marks an empty way
        std::uint32_t value[kWays] = {};     // the first bytes at that position
    };

    std::uint32_t valueAt(std::size_t pos) const { return load32(data_ + pos) & valueMask_; }
    Bucket& bucketOf(std::uint32_t value) { return buckets_[(value * 2654435761u) >> (32 - settings_.hashBits)]; }
    const Bucket& bucketOf(std::uint32_t value) const {
        return buckets_[(value * 2654435761u) >> (32 - settings_.hashBits)];
    }

    // The newest position goes into way 0 and the others move one way down; the oldest drops out.
    void insert(std::size_t pos) {
        const std::uint32_t v = valueAt(pos);
        Bucket& b = bucketOf(v);
        const auto p = static_cast<std::uint32_t>(pos + 1);
#if defined(__SSE2__)
        auto shift = [](std::uint32_t* lanes, std::uint32_t first) {
            const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
            const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 4));
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4),
                            _mm_or_si128(_mm_slli_si128(high, 4), _mm_srli_si128(low, 12)));
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                            _mm_or_si128(_mm_slli_si128(low, 4), _mm_cvtsi32_si128(static_cast<int>(first))));
        };
        shift(b.position, p);
        shift(b.value, v);
#else
        for (int i = kWays - 1; i > 0; --i) {
            b.position[i] = b.position[i - 1];
            b.value[i] = b.value[i - 1];
        }
        b.position[0] = p;
        b.value[0] = v;
#endif
    }

    // Inserts every step-th position of [from, end); the buckets are fetched a few positions ahead,
    // since each is a likely cache miss.
    void insertRange(std::size_t from, std::size_t end, std::size_t step) {
        constexpr std::size_t ahead = 16;
        for (std::size_t p = from; p < end; p += step) {
            if (p + ahead * step < end) __builtin_prefetch(&bucketOf(valueAt(p + ahead * step)), 1);
            insert(p);
        }
    }

    // Bit i set when way i holds the same first bytes as v.
    static unsigned sameValues(const Bucket& b, std::uint32_t v) {
#if defined(__SSE2__)
        const __m128i needle = _mm_set1_epi32(static_cast<int>(v));
        const __m128i low = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(b.value)), needle);
        const __m128i high = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(b.value + 4)), needle);
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(low)) |
                                     (_mm_movemask_ps(_mm_castsi128_ps(high)) << 4));
#else
        unsigned mask = 0;
        for (int i = 0; i < kWays; ++i) mask |= unsigned{b.value[i] == v} << i;
        return mask;
#endif
    }

    std::size_t matchLength(std::size_t pos, std::size_t candidate) const {
        const std::uint8_t* a = data_ + pos;
        const std::uint8_t* b = data_ + candidate;
        const std::uint8_t* const end = data_ + size_;
        const std::uint8_t* const start = a;
        while (end - a >= 8) {
            const std::uint64_t x = load64(a) ^ load64(b);
            if (x != 0) return static_cast<std::size_t>(a - start) + (std::countr_zero(x) >> 3);
            a += 8;
            b += 8;
        }
        while (a < end && *a == *b) {
            ++a;
            ++b;
        }
        return static_cast<std::size_t>(a - start);
    }

    Match best(std::size_t pos, std::uint32_t lastDistance) const {
        Match m;
        if (lastDistance != 0 && pos >= lastDistance) {
            const std::size_t length = matchLength(pos, pos - lastDistance);
            if (length >= settings_.minMatch) m = {length, lastDistance};
            if (length >= settings_.niceLength) return m;
        }
        const std::uint32_t v = valueAt(pos);
        const Bucket& b = bucketOf(v);
        for (unsigned same = sameValues(b, v); same != 0; same &= same - 1) {
            const int i = std::countr_zero(same);
            if (b.position[i] == 0) continue;
            const std::size_t candidate = b.position[i] - 1;
            const std::size_t distance = pos - candidate;
            if (distance > settings_.maxDistance) break;  // older ways are further still
            // Only a candidate that also matches at the current best length can beat it.
            if (m.length != 0 && (pos + m.length >= size_ || data_[candidate + m.length] != data_[pos + m.length]))
                continue;
            const std::size_t length = matchLength(pos, candidate);
            if (length > m.length) {
                m = {length, static_cast<std::uint32_t>(distance)};
                if (length >= settings_.niceLength) break;
            }
        }
        return m;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    MatchFinderSettings settings_;
    std::uint32_t valueMask_;
    std::vector<Bucket> buckets_;
    std::size_t hashEnd_;
};

}  // namespace pivora::lzfse
