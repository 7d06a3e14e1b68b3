#include "StreamChecker.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace pivora::testing {
namespace {

[[noreturn]] void bad(const std::string& what) { throw std::runtime_error(what); }

std::uint64_t le(std::span<const std::uint8_t> s, std::size_t at, int bytes) {
    if (at + static_cast<std::size_t>(bytes) > s.size()) bad("field beyond the end of the stream");
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | s[at + static_cast<std::size_t>(i)];
    return v;
}

std::uint64_t bitsOf(std::uint64_t word, int first, int width) {
    return (word >> first) & ((std::uint64_t{1} << width) - 1);
}

int log2Exact(int n) {
    int k = 0;
    while ((1 << k) < n) ++k;
    return k;
}

// Backward reader over a payload, one bit at a time.
struct Bits {
    std::span<const std::uint8_t> payload;
    long long position;  // P: meaningful bits left below

    std::uint32_t read(int k) {
        if (k > position) bad("a read needs bits below the start of a payload");
        position -= k;
        std::uint32_t v = 0;
        for (int i = 0; i < k; ++i) {
            const long long bit = position + i;
            v |= static_cast<std::uint32_t>((payload[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1) << i;
        }
        return v;
    }
};

Bits openPayload(std::span<const std::uint8_t> payload, int bits) {
    if (bits < -7 || bits > 0) bad("bit count field out of range");
    const long long total = 8 * static_cast<long long>(payload.size()) + bits;
    if (total < 0) bad("negative bit count");
    if (bits < 0 && (payload.back() >> (8 + bits)) != 0) bad("non-zero padding bits");
    return {payload, total};
}

// One FSE table: for each state its owner symbol, bit count and base of the next state.
struct Fse {
    std::vector<int> symbol, nbits, sbase;
};

Fse buildFse(const std::uint16_t* f, int nSymbols, int nStates) {
    int sum = 0;
    for (int s = 0; s < nSymbols; ++s) sum += f[s];
    if (sum != nStates) bad("frequency table does not sum to its state count");
    Fse t;
    for (int s = 0; s < nSymbols; ++s) {
        if (f[s] == 0) continue;
        int floorLog = 0;
        while ((2 << floorLog) <= f[s]) ++floorLog;
        const int k = log2Exact(nStates) - floorLog;
        if (!(nStates <= (f[s] << k) && (f[s] << k) < 2 * nStates)) bad("shift formula broken");
        const int j0 = ((2 * nStates) >> k) - f[s];
        for (int j = 0; j < f[s]; ++j) {
            t.symbol.push_back(s);
            if (j < j0) {
                t.nbits.push_back(k);
                t.sbase.push_back(((f[s] + j) << k) - nStates);
            } else {
                t.nbits.push_back(k - 1);
                t.sbase.push_back((j - j0) << (k - 1));
            }
        }
    }
    return t;
}

constexpr int kLExtra[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr int kLBase[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr int kMExtra[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr int kMBase[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
// The distance bases exactly as the format document lists them.
constexpr int kDBase[64] = {0,      1,      2,      3,      4,      6,      8,      10,     12,     16,
                            20,     24,     28,     36,     44,     52,     60,     76,     92,     108,
                            124,    156,    188,    220,    252,    316,    380,    444,    508,    636,
                            764,    892,    1020,   1276,   1532,   1788,   2044,   2556,   3068,   3580,
                            4092,   5116,   6140,   7164,   8188,   10236,  12284,  14332,  16380,  20476,
                            24572,  28668,  32764,  40956,  49148,  57340,  65532,  81916,  98300,  114684,
                            131068, 163836, 196604, 229372};

constexpr std::array<int, 64> kDExtra = [] {
    std::array<int, 64> extra{};
    for (int s = 0; s < 64; ++s) extra[static_cast<std::size_t>(s)] = s / 4;
    return extra;
}();

std::uint32_t readValue(const Fse& t, int& state, Bits& bits, const int* extra, const int* base) {
    const int s = t.symbol[static_cast<std::size_t>(state)];
    const int e = extra[s];
    const std::uint32_t x = bits.read(t.nbits[static_cast<std::size_t>(state)] + e);
    state = t.sbase[static_cast<std::size_t>(state)] + static_cast<int>(x >> e);
    return static_cast<std::uint32_t>(base[s]) + (x & ((1u << e) - 1));
}

int symbolOf(std::uint32_t v, const int* base, int n) {
    int s = 0;
    while (s + 1 < n && static_cast<std::uint32_t>(base[s + 1]) <= v) ++s;
    return s;
}

void inspectLzfse(std::span<const std::uint8_t> in, std::size_t at, bool v2, InspectedBlock& b,
                  std::vector<std::uint8_t>& out) {
    std::uint32_t nLiterals, nMatches, nLitPayload, nLmdPayload;
    int litBits, lmdBits;
    int litState[4], lState, mState, dState;
    std::size_t headerSize;
    if (v2) {
        const std::uint64_t w0 = le(in, at + 8, 8), w1 = le(in, at + 16, 8), w2 = le(in, at + 24, 8);
        nLiterals = static_cast<std::uint32_t>(bitsOf(w0, 0, 20));
        nLitPayload = static_cast<std::uint32_t>(bitsOf(w0, 20, 20));
        nMatches = static_cast<std::uint32_t>(bitsOf(w0, 40, 20));
        litBits = static_cast<int>(bitsOf(w0, 60, 3)) - 7;
        if (bitsOf(w0, 63, 1) || bitsOf(w1, 63, 1) || bitsOf(w2, 62, 2)) bad("unused header bits set");
        for (int i = 0; i < 4; ++i) litState[i] = static_cast<int>(bitsOf(w1, 10 * i, 10));
        nLmdPayload = static_cast<std::uint32_t>(bitsOf(w1, 40, 20));
        lmdBits = static_cast<int>(bitsOf(w1, 60, 3)) - 7;
        headerSize = static_cast<std::size_t>(bitsOf(w2, 0, 32));
        lState = static_cast<int>(bitsOf(w2, 32, 10));
        mState = static_cast<int>(bitsOf(w2, 42, 10));
        dState = static_cast<int>(bitsOf(w2, 52, 10));
        // Frequency codes, read bit by bit, LSB first.
        std::size_t bit = 8 * (at + 32);
        auto next = [&] {
            if (bit >= 8 * (at + headerSize)) bad("frequency code beyond the header");
            const int v = (in[bit / 8] >> (bit % 8)) & 1;
            ++bit;
            return v;
        };
        for (int i = 0; i < 360; ++i) {
            int v;
            if (next() == 0) {
                v = next();
            } else if (next() == 0) {
                v = 2 + next();
            } else if (next() == 0) {
                v = 4 + next();
                v += 2 * next();
            } else if (next() == 0) {
                v = 8;
                for (int k = 0; k < 4; ++k) v += next() << k;
            } else {
                v = 24;
                for (int k = 0; k < 10; ++k) v += next() << k;
            }
            b.freq[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(v);
        }
        const std::size_t used = bit - 8 * (at + 32);
        if (headerSize != 32 + (used + 7) / 8) bad("header size is not exactly the table size");
    } else {
        nLiterals = static_cast<std::uint32_t>(le(in, at + 12, 4));
        nMatches = static_cast<std::uint32_t>(le(in, at + 16, 4));
        nLitPayload = static_cast<std::uint32_t>(le(in, at + 20, 4));
        nLmdPayload = static_cast<std::uint32_t>(le(in, at + 24, 4));
        litBits = static_cast<std::int32_t>(le(in, at + 28, 4));
        for (int i = 0; i < 4; ++i) litState[i] = static_cast<int>(le(in, at + 32 + 2 * static_cast<std::size_t>(i), 2));
        lmdBits = static_cast<std::int32_t>(le(in, at + 40, 4));
        lState = static_cast<int>(le(in, at + 44, 2));
        mState = static_cast<int>(le(in, at + 46, 2));
        dState = static_cast<int>(le(in, at + 48, 2));
        for (std::size_t i = 0; i < 360; ++i) b.freq[i] = static_cast<std::uint16_t>(le(in, at + 50 + 2 * i, 2));
        headerSize = 772;
    }
    if (nLiterals > 40000 || nMatches > 10000 || nLiterals % 4 != 0) bad("block counts out of range");
    if (at + headerSize + nLitPayload + nLmdPayload > in.size()) bad("block beyond the end of the stream");
    b.nRaw = static_cast<std::uint32_t>(le(in, at + 4, 4));
    b.size = headerSize + nLitPayload + nLmdPayload;

    const std::uint16_t* f = b.freq.data();
    const Fse lFse = buildFse(f, 20, 64), mFse = buildFse(f + 20, 20, 64);
    const Fse dFse = buildFse(f + 40, 64, 256), litFse = buildFse(f + 104, 256, 1024);
    for (int s : litState) {
        if (s >= 1024) bad("literal state out of range");
    }
    if (lState >= 64 || mState >= 64 || dState >= 256) bad("LMD state out of range");

    Bits lit = openPayload(in.subspan(at + headerSize, nLitPayload), litBits);
    for (std::uint32_t i = 0; i < nLiterals; i += 4) {
        for (int& s : litState) {
            b.literals.push_back(static_cast<std::uint8_t>(litFse.symbol[static_cast<std::size_t>(s)]));
            s = litFse.sbase[static_cast<std::size_t>(s)] + static_cast<int>(lit.read(litFse.nbits[static_cast<std::size_t>(s)]));
        }
    }
    if (lit.position != 0) bad("literal payload not used up exactly");

    const auto lmdPayload = in.subspan(at + headerSize + nLitPayload, nLmdPayload);
    if (nLmdPayload < 8) bad("LMD payload shorter than its 8 leading zero bytes");
    for (int i = 0; i < 8; ++i) {
        if (lmdPayload[static_cast<std::size_t>(i)] != 0) bad("LMD payload does not start with 8 zero bytes");
    }
    Bits lmd = openPayload(lmdPayload, lmdBits);
    std::uint32_t distance = 0, used = 0;
    std::uint64_t produced = 0;
    std::uint32_t lCounts[20] = {}, mCounts[20] = {}, dCounts[64] = {};
    for (std::uint32_t i = 0; i < nMatches; ++i) {
        const std::uint32_t l = readValue(lFse, lState, lmd, kLExtra, kLBase);
        const std::uint32_t m = readValue(mFse, mState, lmd, kMExtra, kMBase);
        const std::uint32_t d = readValue(dFse, dState, lmd, kDExtra.data(), kDBase);
        ++lCounts[symbolOf(l, kLBase, 20)];
        ++mCounts[symbolOf(m, kMBase, 20)];
        ++dCounts[symbolOf(d, kDBase, 64)];
        if (d != 0) distance = d;
        if (distance == 0) bad("repeat code before any distance in the block");
        if (used + l > nLiterals) bad("more literals used than decoded");
        for (std::uint32_t k = 0; k < l; ++k) out.push_back(b.literals[used + k]);
        used += l;
        if (distance > out.size()) bad("distance beyond the output");
        for (std::uint32_t k = 0; k < m; ++k) out.push_back(out[out.size() - distance]);
        produced += l + m;
        b.triples.push_back({l, m, d, distance});
    }
    if (lmd.position != 64) bad("LMD payload not used up exactly");
    if (produced != b.nRaw) bad("n_raw_bytes differs from the block's output");
    for (std::uint32_t k = used; k < nLiterals; ++k) {
        if (b.literals[k] != 0) bad("literal padding is not zero");
    }

    std::vector<std::uint32_t> literalCounts(256, 0);
    for (std::uint8_t c : b.literals) ++literalCounts[c];
    auto same = [&](const std::uint32_t* counts, int n, int nStates, const std::uint16_t* table) {
        const auto expected = normaliseForTest(std::vector<std::uint32_t>(counts, counts + n), nStates);
        for (int s = 0; s < n; ++s) {
            if (expected[static_cast<std::size_t>(s)] != table[s]) return false;
        }
        return true;
    };
    b.tablesNormalised = same(lCounts, 20, 64, f) && same(mCounts, 20, 64, f + 20) &&
                         same(dCounts, 64, 256, f + 40) && same(literalCounts.data(), 256, 1024, f + 104);
}

void inspectLzvn(std::span<const std::uint8_t> in, std::size_t at, InspectedBlock& b, std::vector<std::uint8_t>& out) {
    b.nRaw = static_cast<std::uint32_t>(le(in, at + 4, 4));
    const std::size_t n = static_cast<std::size_t>(le(in, at + 8, 4));
    b.size = 12 + n;
    if (at + b.size > in.size()) bad("LZVN payload beyond the end of the stream");
    if (b.nRaw == 0) bad("empty LZVN block");
    const auto p = in.subspan(at + 12, n);
    const std::size_t start = out.size();
    std::size_t i = 0, prev = 0;
    auto byteAt = [&](std::size_t k) {
        if (k >= p.size()) bad("LZVN instruction beyond the payload");
        return static_cast<std::size_t>(p[k]);
    };
    for (;;) {
        const std::size_t op = byteAt(i);
        std::size_t len = 1, l = 0, m = 0, d = prev;
        if (op == 0x06) {
            if (i + 8 != p.size()) bad("LZVN end marker not at the payload end");
            break;
        }
        if (op == 0x0E || op == 0x16) bad("nop in an encoder's output");
        if ((op >= 0x70 && op <= 0x7F) || (op >= 0xD0 && op <= 0xDF) || (op < 0x40 && (op & 7) == 6)) {
            bad("invalid LZVN instruction");
        }
        if (op == 0xE0) { len = 2; l = byteAt(i + 1) + 16; }
        else if (op > 0xE0 && op < 0xF0) { l = op & 15; }
        else if (op == 0xF0) { len = 2; m = byteAt(i + 1) + 16; }
        else if (op > 0xF0) { m = op & 15; }
        else if (op >= 0xA0 && op <= 0xBF) {
            len = 3;
            const std::size_t w = byteAt(i + 1) + 256 * byteAt(i + 2);
            l = (op >> 3) & 3;
            m = ((op & 7) << 2 | (w & 3)) + 3;
            d = w >> 2;
            prev = d;
        } else {
            l = op >> 6;
            m = ((op >> 3) & 7) + 3;
            if ((op & 7) < 6) { len = 2; d = (op & 7) * 256 + byteAt(i + 1); prev = d; }
            else if ((op & 7) == 7) { len = 3; d = byteAt(i + 1) + 256 * byteAt(i + 2); prev = d; }
        }
        for (std::size_t k = 0; k < l; ++k) out.push_back(static_cast<std::uint8_t>(byteAt(i + len + k)));
        i += len + l;
        if (i >= p.size()) bad("LZVN instruction leaves no room for the end marker");
        if (m > 0) {
            if (d == 0 || d > out.size()) bad("LZVN distance invalid");
            for (std::size_t k = 0; k < m; ++k) out.push_back(out[out.size() - d]);
        }
    }
    if (out.size() - start != b.nRaw) bad("LZVN block output differs from n_raw_bytes");
}

}  // namespace

std::vector<std::uint16_t> normaliseForTest(const std::vector<std::uint32_t>& counts, int nStates) {
    const int n = static_cast<int>(counts.size());
    std::uint64_t total = 0;
    for (std::uint32_t c : counts) total += c;
    const std::uint64_t step = total > 0 ? (std::uint64_t{1} << 31) / total : 0;
    const int sh = 30 - log2Exact(nStates);
    std::vector<int> freq(counts.size());
    int left = nStates, fmax = 0, smax = 0;
    for (int s = 0; s < n; ++s) {
        int f = static_cast<int>((((counts[static_cast<std::size_t>(s)] * step) >> sh) + 1) >> 1);
        if (f == 0 && counts[static_cast<std::size_t>(s)] > 0) f = 1;
        freq[static_cast<std::size_t>(s)] = f;
        left -= f;
        if (f > fmax) {
            fmax = f;
            smax = s;
        }
    }
    if (-left < (fmax >> 2)) {
        freq[static_cast<std::size_t>(smax)] += left;
    } else {
        int over = -left, r = 3;
        while (over > 0) {
            for (int s = 0; s < n && over > 0; ++s) {
                int& fs = freq[static_cast<std::size_t>(s)];
                if (fs > 1) {
                    const int cut = std::min((fs - 1) >> r, over);
                    fs -= cut;
                    over -= cut;
                }
            }
            --r;
        }
    }
    return {freq.begin(), freq.end()};
}

Inspection inspectStream(std::span<const std::uint8_t> in) {
    Inspection result;
    std::size_t at = 0;
    for (;;) {
        const auto magic = static_cast<std::uint32_t>(le(in, at, 4));
        if (magic == 0x24787662) {
            if (at + 4 != in.size()) bad("bytes after the end marker");
            return result;
        }
        InspectedBlock b;
        b.magic = magic;
        b.offset = at;
        if (magic == 0x2D787662) {
            b.nRaw = static_cast<std::uint32_t>(le(in, at + 4, 4));
            b.size = 8 + std::size_t{b.nRaw};
            if (at + b.size > in.size()) bad("raw block beyond the end of the stream");
            result.output.insert(result.output.end(), in.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                 in.begin() + static_cast<std::ptrdiff_t>(at + b.size));
        } else if (magic == 0x6E787662) {
            inspectLzvn(in, at, b, result.output);
        } else if (magic == 0x31787662 || magic == 0x32787662) {
            inspectLzfse(in, at, magic == 0x32787662, b, result.output);
        } else {
            bad("unknown block magic");
        }
        at += b.size;
        result.blocks.push_back(std::move(b));
    }
}

}  // namespace pivora::testing
