// Finds LZ matches for the LZFSE and LZVN writers: hash chains over the input with a bounded search
// depth, a check of the last distance used (which both block types send cheaply) and one step of lazy
// evaluation. Private to the compression library.
#pragma once

#include "platform/compression/LzfseFormat.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pivora::lzfse {

struct MatchFinderSettings {
    unsigned minMatch;     // 3 or 4: the shortest match worth sending
    std::uint32_t maxDistance;
    unsigned windowBits;   // chain ring size; 2^windowBits must exceed maxDistance
    unsigned hashBits;
    unsigned maxDepth;     // chain candidates examined per position
    std::size_t niceLength;  // a match this long ends the search at once
    std::size_t goodLength;  // a match this long is not worth a lazy look or a deep search
};

class MatchFinder {
public:
    MatchFinder(std::span<const std::uint8_t> data, const MatchFinderSettings& settings)
        : data_(data.data()), size_(data.size()), settings_(settings),
          head_(std::size_t{1} << settings.hashBits, 0),
          chain_(std::min(std::size_t{1} << settings.windowBits, std::bit_ceil(data.size() | 1)), 0),
          chainMask_(chain_.size() - 1),
          hashEnd_(data.size() >= 4 ? data.size() - 3 : 0) {}

    // Walks the whole input, calling emit(literalStart, literalCount, matchLength, distance) for every
    // match in order, then tail(literalStart, literalCount) for the literals after the last one.
    template <typename Emit, typename Tail>
    void parse(Emit emit, Tail tail) {
        std::size_t pos = 0;
        std::size_t literalStart = 0;
        std::uint32_t lastDistance = 0;
        while (pos < hashEnd_) {
            insertUpTo(pos);
            Match m = best(pos, lastDistance);
            if (m.length < settings_.minMatch) {
                ++pos;
                continue;
            }
            // A longer match one byte later is worth a literal.
            while (m.length < settings_.goodLength && pos + 1 < hashEnd_) {
                insertUpTo(pos + 1);
                const Match next = best(pos + 1, lastDistance);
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
            pos += m.length;
            literalStart = pos;
        }
        tail(literalStart, size_ - literalStart);
    }

private:
    struct Match {
        std::size_t length = 0;
        std::uint32_t distance = 0;
    };

    std::uint32_t hashAt(std::size_t pos) const {
        std::uint32_t v = load32(data_ + pos);
        if (settings_.minMatch == 3) v &= 0xFFFFFF;
        return (v * 2654435761u) >> (32 - settings_.hashBits);
    }

    void insertUpTo(std::size_t end) {
        if (end > hashEnd_) end = hashEnd_;
        for (; inserted_ < end; ++inserted_) {
            const std::uint32_t h = hashAt(inserted_);
            chain_[inserted_ & chainMask_] = head_[h];
            head_[h] = static_cast<std::uint32_t>(inserted_ + 1);
        }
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
        const std::size_t limit = size_ - pos;
        if (lastDistance != 0 && pos >= lastDistance) {
            const std::size_t length = matchLength(pos, pos - lastDistance);
            if (length >= settings_.minMatch) m = {length, lastDistance};
        }
        std::uint32_t entry = head_[hashAt(pos)];
        for (unsigned depth = settings_.maxDepth; entry != 0 && depth > 0; --depth) {
            const std::size_t candidate = entry - 1;
            const std::size_t distance = pos - candidate;
            if (distance > settings_.maxDistance || m.length >= limit || m.length >= settings_.niceLength) break;
            // Only a candidate that also matches at the current best length can beat it.
            if (data_[candidate + m.length] == data_[pos + m.length]) {
                const std::size_t length = matchLength(pos, candidate);
                if (length > m.length) {
                    m = {length, static_cast<std::uint32_t>(distance)};
                    if (length >= settings_.goodLength) depth = std::min(depth, settings_.maxDepth / 4 + 1);
                }
            }
            entry = chain_[candidate & chainMask_];
        }
        return m;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    MatchFinderSettings settings_;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> chain_;
    std::size_t chainMask_;
    std::size_t hashEnd_;
    std::size_t inserted_ = 0;
};

}  // namespace pivora::lzfse
