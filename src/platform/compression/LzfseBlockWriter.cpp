// Writing of LZFSE ("bvx2") blocks from a list of triples: symbol statistics, frequency
// normalisation, the FSE-coded literal and match payloads and the packed header. The layout follows
// the LZFSE format document field by field, so that any conforming decoder reads these blocks.
#include "platform/compression/LzfseFormat.h"

#include <algorithm>
#include <bit>

namespace pivora::lzfse {
namespace {

// Appends bits LSB-first. The caller flushes at least every 56 bits; flushing stores 8 bytes at once,
// so the destination needs 8 bytes of room past the data.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* dst) : start_(dst), dst_(dst) {}

    void write(std::uint64_t value, unsigned bits) {
        acc_ |= value << count_;
        count_ += bits;
    }
    void flush() {
        store64(dst_, acc_);
        const unsigned bytes = count_ >> 3;
        dst_ += bytes;
        acc_ = bytes ? acc_ >> (8 * bytes) : acc_;
        count_ &= 7;
    }
    // Flushes the last partial byte (zero-padded) and returns the number of bits written.
    std::size_t finish() {
        flush();
        const std::size_t bits = 8 * static_cast<std::size_t>(dst_ - start_) + count_;
        if (count_ != 0) ++dst_;
        return bits;
    }

private:
    std::uint8_t* start_;
    std::uint8_t* dst_;
    std::uint64_t acc_ = 0;
    unsigned count_ = 0;
};

struct EncoderSymbol {
    std::uint32_t threshold = 0;
    std::int32_t highAdd = 0;
    std::int32_t lowAdd = 0;
    std::uint8_t highBits = 0;
};

// The inverse of the decoder's state table: symbol s owns the run of states starting at the sum of
// the lower symbols' frequencies; states at or above the threshold give up k bits, the others k - 1.
void buildEncoder(const std::uint16_t* freq, int nSymbols, int nStates, EncoderSymbol* enc) {
    const int logStates = std::countr_zero(static_cast<unsigned>(nStates));
    int offset = 0;
    for (int s = 0; s < nSymbols; ++s) {
        const int f = freq[s];
        if (f == 0) continue;
        const int k = logStates - (std::bit_width(static_cast<unsigned>(f)) - 1);
        enc[s].threshold = static_cast<std::uint32_t>((f << k) - nStates);
        enc[s].highBits = static_cast<std::uint8_t>(k);
        enc[s].highAdd = offset - f + (nStates >> k);
        enc[s].lowAdd = k >= 1 ? offset - f + (nStates >> (k - 1)) : 0;
        offset += f;
    }
}

// Branch-free: whether a state gives up k or k - 1 bits follows the data, so a branch on it would
// be mispredicted about as often as not.
inline std::uint32_t encodeSymbol(std::uint32_t state, const EncoderSymbol& e, BitWriter& out) {
    const unsigned low = state < e.threshold;
    const unsigned bits = e.highBits - low;
    const std::int32_t add = low ? e.lowAdd : e.highAdd;
    out.write(state & ((1u << bits) - 1), bits);
    return static_cast<std::uint32_t>(add + static_cast<std::int32_t>(state >> bits));
}

inline int lSymbol(std::uint32_t v) {
    if (v < 16) return static_cast<int>(v);
    if (v < 20) return 16;
    if (v < 28) return 17;
    if (v < 60) return 18;
    return 19;
}

inline int mSymbol(std::uint32_t v) {
    if (v < 16) return static_cast<int>(v);
    if (v < 24) return 16;
    if (v < 56) return 17;
    if (v < 312) return 18;
    return 19;
}

// Distance groups g (extra bits g) start at 4 * (2^g - 1) and hold four ranges of 2^g values.
inline int dSymbol(std::uint32_t v) {
    const int g = std::bit_width((v + 4) >> 2) - 1;
    const std::uint32_t j = (v - 4 * ((1u << g) - 1)) >> g;
    return 4 * g + static_cast<int>(j);
}

// The fixed prefix code of the packed header's frequency tables.
inline void writeFrequencyCode(BitWriter& out, std::uint32_t v) {
    if (v < 2) out.write(v << 1, 2);
    else if (v < 4) out.write(1 | ((v - 2) << 2), 3);
    else if (v < 8) out.write(3 + ((v - 4) << 3), 5);
    else if (v < 24) out.write(7 + ((v - 8) << 4), 8);
    else out.write(15 + ((v - 24) << 4), 14);
    out.flush();
}

}  // namespace

void normaliseFrequencies(const std::uint32_t* counts, int nSymbols, int nStates, std::uint16_t* freq) {
    std::uint64_t total = 0;
    for (int s = 0; s < nSymbols; ++s) total += counts[s];
    const std::uint64_t step = total > 0 ? (std::uint64_t{1} << 31) / total : 0;
    const int shift = 30 - std::countr_zero(static_cast<unsigned>(nStates));
    int left = nStates;
    int fmax = 0;
    int smax = 0;
    for (int s = 0; s < nSymbols; ++s) {
        int f = static_cast<int>((((counts[s] * step) >> shift) + 1) >> 1);
        if (f == 0 && counts[s] > 0) f = 1;
        freq[s] = static_cast<std::uint16_t>(f);
        left -= f;
        if (f > fmax) {
            fmax = f;
            smax = s;
        }
    }
    if (-left < (fmax >> 2)) {
        freq[smax] = static_cast<std::uint16_t>(freq[smax] + left);
        return;
    }
    // Rounding up many rare symbols overshot by a lot: take states from every symbol, gently first.
    int over = -left;
    for (int r = 3; over > 0 && r >= 0; --r) {
        for (int s = 0; s < nSymbols && over > 0; ++s) {
            if (freq[s] > 1) {
                const int cut = std::min((freq[s] - 1) >> r, over);
                freq[s] = static_cast<std::uint16_t>(freq[s] - cut);
                over -= cut;
            }
        }
    }
}

void appendLzfseBlock(std::span<const std::uint8_t> literals, std::span<const Triple> triples,
                      std::vector<std::uint8_t>& out) {
    // Decoders take literals in groups of four, so the block carries zero bytes up to a multiple of 4.
    const std::size_t nLiterals = (literals.size() + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> padded(nLiterals, 0);
    if (!literals.empty()) std::memcpy(padded.data(), literals.data(), literals.size());

    // A distance equal to the previous triple's is sent as 0, the cheap repeat code.
    std::vector<std::uint32_t> coded(triples.size());
    std::uint32_t counts[kLiteralSymbols] = {};
    std::uint32_t lCounts[kLSymbols] = {}, mCounts[kMSymbols] = {}, dCounts[kDSymbols] = {};
    std::uint64_t nRaw = 0;
    {
        std::uint32_t previous = 0;
        for (std::size_t i = 0; i < triples.size(); ++i) {
            const Triple& t = triples[i];
            coded[i] = t.d == previous ? 0 : t.d;
            previous = t.d;
            ++lCounts[lSymbol(t.l)];
            ++mCounts[mSymbol(t.m)];
            ++dCounts[dSymbol(coded[i])];
            nRaw += t.l + t.m;
        }
    }
    for (std::uint8_t b : padded) ++counts[b];

    std::uint16_t freq[kFrequencyCount];
    std::uint16_t* const lFreq = freq;
    std::uint16_t* const mFreq = lFreq + kLSymbols;
    std::uint16_t* const dFreq = mFreq + kMSymbols;
    std::uint16_t* const literalFreq = dFreq + kDSymbols;
    normaliseFrequencies(lCounts, kLSymbols, kLStates, lFreq);
    normaliseFrequencies(mCounts, kMSymbols, kMStates, mFreq);
    normaliseFrequencies(dCounts, kDSymbols, kDStates, dFreq);
    normaliseFrequencies(counts, kLiteralSymbols, kLiteralStates, literalFreq);

    // Header: fixed part first (its words are filled in at the end), then the frequency codes.
    const std::size_t blockStart = out.size();
    out.resize(blockStart + kV2FixedHeaderSize + (kFrequencyCount * 14 + 7) / 8 + 8);
    std::size_t headerSize;
    {
        BitWriter codes(out.data() + blockStart + kV2FixedHeaderSize);
        for (int i = 0; i < kFrequencyCount; ++i) writeFrequencyCode(codes, freq[i]);
        headerSize = kV2FixedHeaderSize + (codes.finish() + 7) / 8;
    }

    // Literal payload: written from the last group of four to the first, so that a decoder reading
    // backwards meets them in order.
    EncoderSymbol literalEnc[kLiteralSymbols];
    buildEncoder(literalFreq, kLiteralSymbols, kLiteralStates, literalEnc);
    const std::size_t literalStart = blockStart + headerSize;
    out.resize(literalStart + (nLiterals * 10 + 7) / 8 + 8);
    std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t literalBits;
    {
        BitWriter bits(out.data() + literalStart);
        for (std::size_t i = nLiterals; i > 0; i -= 4) {
            const std::uint8_t* g = padded.data() + i - 4;
            s3 = encodeSymbol(s3, literalEnc[g[3]], bits);
            s2 = encodeSymbol(s2, literalEnc[g[2]], bits);
            s1 = encodeSymbol(s1, literalEnc[g[1]], bits);
            s0 = encodeSymbol(s0, literalEnc[g[0]], bits);
            bits.flush();
        }
        literalBits = bits.finish();
    }
    const std::size_t literalBytes = (literalBits + 7) / 8;

    // LMD payload: 8 zero bytes (the initial window of a backward reader), then the triples from last
    // to first, each value as its extra bits followed by its symbol's state bits, in the order D, M, L.
    EncoderSymbol lEnc[kLSymbols], mEnc[kMSymbols], dEnc[kDSymbols];
    buildEncoder(lFreq, kLSymbols, kLStates, lEnc);
    buildEncoder(mFreq, kMSymbols, kMStates, mEnc);
    buildEncoder(dFreq, kDSymbols, kDStates, dEnc);
    const std::size_t lmdStart = literalStart + literalBytes;
    out.resize(lmdStart + 8 + (triples.size() * 54 + 7) / 8 + 8);
    std::memset(out.data() + lmdStart, 0, 8);
    std::uint32_t ls = 0, ms = 0, ds = 0;
    std::size_t lmdBits;
    {
        BitWriter bits(out.data() + lmdStart + 8);
        for (std::size_t i = triples.size(); i-- > 0;) {
            const Triple& t = triples[i];
            const int d = dSymbol(coded[i]);
            bits.write(coded[i] - kDBase[d], kDExtraBits[d]);
            ds = encodeSymbol(ds, dEnc[d], bits);
            const int m = mSymbol(t.m);
            bits.write(t.m - kMBase[m], kMExtraBits[m]);
            ms = encodeSymbol(ms, mEnc[m], bits);
            const int l = lSymbol(t.l);
            bits.write(t.l - kLBase[l], kLExtraBits[l]);
            ls = encodeSymbol(ls, lEnc[l], bits);
            bits.flush();
        }
        lmdBits = bits.finish();
    }
    const std::size_t lmdBytes = 8 + (lmdBits + 7) / 8;
    out.resize(lmdStart + lmdBytes);

    // Bit counts are stored as the (non-positive) number of bits missing from the last byte.
    const std::uint64_t literalBitsField = 7 + literalBits - 8 * literalBytes;
    const std::uint64_t lmdBitsField = 7 + lmdBits - 8 * ((lmdBits + 7) / 8);
    const std::uint64_t word0 = std::uint64_t{nLiterals} | std::uint64_t{literalBytes} << 20 |
                                std::uint64_t{triples.size()} << 40 | literalBitsField << 60;
    const std::uint64_t word1 = std::uint64_t{s0} | std::uint64_t{s1} << 10 | std::uint64_t{s2} << 20 |
                                std::uint64_t{s3} << 30 | std::uint64_t{lmdBytes} << 40 |
                                lmdBitsField << 60;
    const std::uint64_t word2 = std::uint64_t{headerSize} | std::uint64_t{ls} << 32 |
                                std::uint64_t{ms} << 42 | std::uint64_t{ds} << 52;
    std::uint8_t* h = out.data() + blockStart;
    store32(h, kV2Magic);
    store32(h + 4, static_cast<std::uint32_t>(nRaw));
    store64(h + 8, word0);
    store64(h + 16, word1);
    store64(h + 24, word2);
}

}  // namespace pivora::lzfse
