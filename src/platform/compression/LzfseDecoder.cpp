// Decoding of LZFSE streams. Every length, distance, state and table read from the stream is checked
// before it is used, so damaged or hostile input ends in a pivora::Error and never in a read or write
// outside the buffers. The output is allocated once, at the size the block headers add up to, after
// each block's claim was checked against the most its payload could make and the total against the
// caller's limit; blocks then decode straight into it.
#include "platform/compression/Lzfse.h"

#include "platform/compression/LzfseFormat.h"
#include "platform/foundation/Error.h"

#include <algorithm>
#include <bit>
#include <string>

namespace pivora {
namespace {

using namespace lzfse;

[[noreturn]] void damaged(const char* detail) {
    throw Error(std::string("The compressed data cannot be decompressed because it is damaged: ") +
                detail + ".");
}

// Room past the end of each block's literals so that literal copies may move 16 bytes at a time.
constexpr std::size_t kLiteralSlack = 64;
// Literal and match copies move 16 bytes at a time while at least this much output room is left past
// them; closer to the end of the output they copy exactly.
constexpr std::size_t kCopySlack = 16;

// The whole output, sized once before decoding; blocks are written into it in turn.
class Output {
public:
    Output(std::uint8_t* begin, std::size_t size) : begin_(begin), end_(begin + size), next_(begin) {}

    // Where a block of n bytes starts; the stream's block sizes were added up before, so a block
    // that does not fit means the stream changed its mind about its own size.
    std::uint8_t* beginBlock(std::size_t n) {
        if (n > static_cast<std::size_t>(end_ - next_)) damaged("a block makes more output than the stream declares");
        return next_;
    }
    void endBlock(std::size_t n) { next_ += n; }
    std::uint8_t* data() const { return begin_; }
    std::uint8_t* end() const { return end_; }

private:
    std::uint8_t* begin_;
    std::uint8_t* end_;
    std::uint8_t* next_;
};

inline std::uint64_t lowMask(unsigned bits) { return (std::uint64_t{1} << bits) - 1; }

// Reads an FSE payload backwards: the payload is a bit string written LSB-first, and values come out
// in the reverse order of writing. The window is refilled from memory a whole byte at a time and never
// steps below the first payload byte.
class BackwardBits {
public:
    BackwardBits(const std::uint8_t* payload, std::size_t n, int bits) {
        if (bits < -7 || bits > 0 || (n == 0 && bits != 0)) damaged("a bit stream has an invalid length");
        if (bits < 0 && (payload[n - 1] >> (8 + bits)) != 0) damaged("a bit stream has stray padding bits");
        if (n >= 8) {
            begin_ = payload;
            offset_ = n - 8;
            avail_ = static_cast<unsigned>(64 + bits);
        } else {
            // Short payloads are copied so that the 8-byte loads stay inside our own buffer.
            std::memcpy(pad_, payload, n);
            begin_ = pad_;
            offset_ = 0;
            avail_ = static_cast<unsigned>(8 * static_cast<int>(n) + bits);
        }
        window_ = load64(begin_ + offset_);
    }
    BackwardBits(const BackwardBits&) = delete;
    BackwardBits& operator=(const BackwardBits&) = delete;

    // Brings the window to at least 56 bits unless the start of the payload is reached.
    void refill() {
        if (avail_ < 56 && offset_ > 0) {
            const std::size_t step = std::min<std::size_t>((63 - avail_) >> 3, offset_);
            offset_ -= step;
            avail_ += static_cast<unsigned>(8 * step);
            window_ = load64(begin_ + offset_);
        }
    }
    unsigned available() const { return avail_; }
    // The caller has checked that at least k bits are available.
    std::uint64_t read(unsigned k) {
        avail_ -= k;
        return (window_ >> (avail_ & 63)) & lowMask(k);
    }

private:
    const std::uint8_t* begin_;
    std::size_t offset_;
    std::uint64_t window_;
    unsigned avail_;
    std::uint8_t pad_[16] = {};
};

struct LiteralEntry {
    std::uint8_t bits;
    std::uint8_t symbol;
    std::uint16_t next;
};

struct ValueEntry {
    std::uint8_t totalBits;  // state bits + extra bits, read at once
    std::uint8_t extraBits;
    std::uint16_t next;
    std::uint32_t base;
};

// Walks the states of an FSE table: states are handed to symbols in contiguous runs, the first j0
// states of a run read k bits and the rest k - 1.
template <typename Visit>
void forEachState(const std::uint16_t* freq, int nSymbols, int nStates, Visit visit) {
    int state = 0;
    for (int s = 0; s < nSymbols; ++s) {
        const int f = freq[s];
        if (f == 0) continue;
        const int k = std::countr_zero(static_cast<unsigned>(nStates)) -
                      (std::bit_width(static_cast<unsigned>(f)) - 1);
        const int j0 = ((2 * nStates) >> k) - f;
        for (int j = 0; j < f; ++j, ++state) {
            if (j < j0) visit(state, s, k, ((f + j) << k) - nStates);
            else visit(state, s, k - 1, (j - j0) << (k - 1));
        }
    }
}

void buildLiteralTable(const std::uint16_t* freq, LiteralEntry* table) {
    forEachState(freq, kLiteralSymbols, kLiteralStates, [&](int state, int s, int bits, int next) {
        table[state] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(s),
                        static_cast<std::uint16_t>(next)};
    });
}

void buildValueTable(const std::uint16_t* freq, int nSymbols, int nStates, const std::uint8_t* extra,
                     const std::uint32_t* base, ValueEntry* table) {
    forEachState(freq, nSymbols, nStates, [&](int state, int s, int bits, int next) {
        table[state] = {static_cast<std::uint8_t>(bits + extra[s]), extra[s],
                        static_cast<std::uint16_t>(next), base[s]};
    });
}

struct BlockHeader {
    std::uint32_t nRaw = 0;
    std::uint32_t nLiterals = 0;
    std::uint32_t nMatches = 0;
    std::uint32_t nLiteralPayload = 0;
    std::uint32_t nLmdPayload = 0;
    int literalBits = 0;
    int lmdBits = 0;
    std::uint32_t literalState[4] = {};
    std::uint32_t lState = 0, mState = 0, dState = 0;
    std::uint16_t lFreq[kLSymbols] = {};
    std::uint16_t mFreq[kMSymbols] = {};
    std::uint16_t dFreq[kDSymbols] = {};
    std::uint16_t literalFreq[kLiteralSymbols] = {};
    std::size_t headerSize = 0;

    std::uint16_t& freqAt(int i) {
        if (i < kLSymbols) return lFreq[i];
        i -= kLSymbols;
        if (i < kMSymbols) return mFreq[i];
        i -= kMSymbols;
        if (i < kDSymbols) return dFreq[i];
        return literalFreq[i - kDSymbols];
    }
};

std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void parseV1Header(const std::uint8_t* h, std::size_t available, BlockHeader& hd) {
    if (available < kV1HeaderSize) damaged("an LZFSE block header is cut short");
    hd.nRaw = load32(h + 4);
    hd.nLiterals = load32(h + 12);
    hd.nMatches = load32(h + 16);
    hd.nLiteralPayload = load32(h + 20);
    hd.nLmdPayload = load32(h + 24);
    hd.literalBits = static_cast<std::int32_t>(load32(h + 28));
    for (int i = 0; i < 4; ++i) hd.literalState[i] = load16(h + 32 + 2 * i);
    hd.lmdBits = static_cast<std::int32_t>(load32(h + 40));
    hd.lState = load16(h + 44);
    hd.mState = load16(h + 46);
    hd.dState = load16(h + 48);
    for (int i = 0; i < kFrequencyCount; ++i) hd.freqAt(i) = load16(h + 50 + 2 * i);
    hd.headerSize = kV1HeaderSize;
}

void parseV2Header(const std::uint8_t* h, std::size_t available, BlockHeader& hd) {
    if (available < kV2FixedHeaderSize) damaged("an LZFSE block header is cut short");
    const std::uint64_t w0 = load64(h + 8), w1 = load64(h + 16), w2 = load64(h + 24);
    auto field = [](std::uint64_t w, int at, int width) {
        return static_cast<std::uint32_t>((w >> at) & lowMask(static_cast<unsigned>(width)));
    };
    hd.nRaw = load32(h + 4);
    hd.nLiterals = field(w0, 0, 20);
    hd.nLiteralPayload = field(w0, 20, 20);
    hd.nMatches = field(w0, 40, 20);
    hd.literalBits = static_cast<int>(field(w0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) hd.literalState[i] = field(w1, 10 * i, 10);
    hd.nLmdPayload = field(w1, 40, 20);
    hd.lmdBits = static_cast<int>(field(w1, 60, 3)) - 7;
    hd.headerSize = field(w2, 0, 32);
    hd.lState = field(w2, 32, 10);
    hd.mState = field(w2, 42, 10);
    hd.dState = field(w2, 52, 10);
    if (hd.headerSize < kV2FixedHeaderSize || hd.headerSize > available) {
        damaged("an LZFSE block header has an impossible size");
    }

    // The 360 frequencies follow as codes of a fixed prefix code, LSB-first, filling the header
    // exactly: no code may run past its end and no whole byte may be left over.
    const std::uint8_t* q = h + kV2FixedHeaderSize;
    const std::uint8_t* const end = h + hd.headerSize;
    std::uint64_t acc = 0;
    unsigned accBits = 0;
    for (int i = 0; i < kFrequencyCount; ++i) {
        while (accBits <= 56 && q < end) {
            acc |= std::uint64_t{*q++} << accBits;
            accBits += 8;
        }
        unsigned length;
        std::uint32_t value;
        if ((acc & 1) == 0) {
            length = 2;
            value = (acc >> 1) & 1;
        } else if ((acc & 2) == 0) {
            length = 3;
            value = 2 + ((acc >> 2) & 1);
        } else if ((acc & 4) == 0) {
            length = 5;
            value = 4 + ((acc >> 3) & 3);
        } else if ((acc & 8) == 0) {
            length = 8;
            value = 8 + ((acc >> 4) & 15);
        } else {
            length = 14;
            value = 24 + ((acc >> 4) & 1023);
        }
        if (length > accBits) damaged("an LZFSE frequency table is cut short");
        acc >>= length;
        accBits -= length;
        hd.freqAt(i) = static_cast<std::uint16_t>(value);
    }
    if (q != end || accBits >= 8) damaged("an LZFSE frequency table has surplus bytes");
}

void checkFrequencies(const std::uint16_t* freq, int nSymbols, int nStates) {
    int sum = 0;
    for (int s = 0; s < nSymbols; ++s) sum += freq[s];
    if (sum != nStates) damaged("an LZFSE frequency table does not add up");
}

inline void copy16s(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 16) std::memcpy(dst + i, src + i, 16);
}

// Copies n bytes from distance d back, as a forward byte copy would (d < n repeats the last d bytes).
inline void copyMatch(std::uint8_t* dst, std::size_t d, std::size_t n) {
    const std::uint8_t* src = dst - d;
    if (d >= 16) {
        copy16s(dst, src, n);
    } else if (d >= 8) {
        for (std::size_t i = 0; i < n; i += 8) std::memcpy(dst + i, src + i, 8);
    } else if (d == 1) {
        std::memset(dst, *src, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

// Decodes one "bvx1"/"bvx2" block; block points at its magic. Returns the bytes consumed.
std::size_t decodeLzfseBlock(const std::uint8_t* block, std::size_t available, Output& out,
                             std::vector<std::uint8_t>& literalBuffer) {
    BlockHeader hd;
    if (load32(block) == kV1Magic) parseV1Header(block, available, hd);
    else parseV2Header(block, available, hd);

    if (hd.nLiterals > kMaxLiteralsPerBlock || hd.nMatches > kMaxMatchesPerBlock || hd.nLiterals % 4 != 0) {
        damaged("an LZFSE block claims too many literals or matches");
    }
    for (std::uint32_t s : hd.literalState) {
        if (s >= kLiteralStates) damaged("an LZFSE block starts in an impossible state");
    }
    if (hd.lState >= kLStates || hd.mState >= kMStates || hd.dState >= kDStates) {
        damaged("an LZFSE block starts in an impossible state");
    }
    checkFrequencies(hd.lFreq, kLSymbols, kLStates);
    checkFrequencies(hd.mFreq, kMSymbols, kMStates);
    checkFrequencies(hd.dFreq, kDSymbols, kDStates);
    checkFrequencies(hd.literalFreq, kLiteralSymbols, kLiteralStates);
    if (std::uint64_t{hd.nLiteralPayload} + hd.nLmdPayload > available - hd.headerSize) {
        damaged("an LZFSE block is cut short");
    }
    // Shorter LMD payloads cannot hold the initial bit window other decoders load.
    if (hd.nLmdPayload < (hd.lmdBits == 0 ? 7u : 8u)) damaged("an LZFSE block has no room for its matches");
    if (hd.nRaw > std::uint64_t{hd.nMatches} * (kMaxL + kMaxM)) {
        damaged("an LZFSE block claims more output than its matches can make");
    }

    const std::uint8_t* literalPayload = block + hd.headerSize;
    const std::uint8_t* lmdPayload = literalPayload + hd.nLiteralPayload;

    // Literals first: four interleaved states over one table and one bit stream.
    LiteralEntry literalTable[kLiteralStates];
    buildLiteralTable(hd.literalFreq, literalTable);
    literalBuffer.resize(kMaxLiteralsPerBlock + kLiteralSlack);
    std::uint8_t* literals = literalBuffer.data();
    {
        BackwardBits bits(literalPayload, hd.nLiteralPayload, hd.literalBits);
        std::uint32_t s0 = hd.literalState[0], s1 = hd.literalState[1];
        std::uint32_t s2 = hd.literalState[2], s3 = hd.literalState[3];
        for (std::uint32_t i = 0; i < hd.nLiterals; i += 4) {
            bits.refill();
            const LiteralEntry e0 = literalTable[s0], e1 = literalTable[s1];
            const LiteralEntry e2 = literalTable[s2], e3 = literalTable[s3];
            if (unsigned{e0.bits} + e1.bits + e2.bits + e3.bits > bits.available()) {
                damaged("an LZFSE literal stream is cut short");
            }
            literals[i] = e0.symbol;
            literals[i + 1] = e1.symbol;
            literals[i + 2] = e2.symbol;
            literals[i + 3] = e3.symbol;
            s0 = e0.next + static_cast<std::uint32_t>(bits.read(e0.bits));
            s1 = e1.next + static_cast<std::uint32_t>(bits.read(e1.bits));
            s2 = e2.next + static_cast<std::uint32_t>(bits.read(e2.bits));
            s3 = e3.next + static_cast<std::uint32_t>(bits.read(e3.bits));
        }
    }

    ValueEntry lTable[kLStates], mTable[kMStates], dTable[kDStates];
    buildValueTable(hd.lFreq, kLSymbols, kLStates, kLExtraBits.data(), kLBase.data(), lTable);
    buildValueTable(hd.mFreq, kMSymbols, kMStates, kMExtraBits.data(), kMBase.data(), mTable);
    buildValueTable(hd.dFreq, kDSymbols, kDStates, kDExtraBits.data(), kDBase.data(), dTable);

    std::uint8_t* const blockStart = out.beginBlock(hd.nRaw);
    std::uint8_t* const outputBegin = out.data();
    std::uint8_t* const outputEnd = out.end();
    std::uint8_t* dst = blockStart;
    std::uint8_t* const dstEnd = blockStart + hd.nRaw;
    const std::uint8_t* lit = literals;
    const std::uint8_t* const litEnd = literals + hd.nLiterals;
    {
        BackwardBits bits(lmdPayload, hd.nLmdPayload, hd.lmdBits);
        std::uint32_t ls = hd.lState, ms = hd.mState, ds = hd.dState;
        std::size_t distance = 0;  // none yet: a block may not open with a repeat distance
        for (std::uint32_t i = 0; i < hd.nMatches; ++i) {
            bits.refill();
            const ValueEntry le = lTable[ls], me = mTable[ms], de = dTable[ds];
            if (unsigned{le.totalBits} + me.totalBits + de.totalBits > bits.available()) {
                damaged("an LZFSE match stream is cut short");
            }
            std::uint64_t x = bits.read(le.totalBits);
            ls = le.next + static_cast<std::uint32_t>(x >> le.extraBits);
            const std::size_t l = le.base + (x & lowMask(le.extraBits));
            x = bits.read(me.totalBits);
            ms = me.next + static_cast<std::uint32_t>(x >> me.extraBits);
            const std::size_t m = me.base + (x & lowMask(me.extraBits));
            x = bits.read(de.totalBits);
            ds = de.next + static_cast<std::uint32_t>(x >> de.extraBits);
            const std::size_t d = de.base + (x & lowMask(de.extraBits));
            if (d != 0) distance = d;

            if (l > static_cast<std::size_t>(litEnd - lit)) damaged("an LZFSE block uses more literals than it holds");
            if (l + m > static_cast<std::size_t>(dstEnd - dst)) damaged("an LZFSE block makes more output than it claims");
            if (distance == 0 || distance > static_cast<std::size_t>(dst + l - outputBegin)) {
                damaged("an LZFSE match reaches before the start of the data");
            }
            if (static_cast<std::size_t>(outputEnd - dst) >= l + m + kCopySlack) {
                copy16s(dst, lit, l);
                dst += l;
                copyMatch(dst, distance, m);
            } else {
                std::memcpy(dst, lit, l);
                dst += l;
                const std::uint8_t* from = dst - distance;  // checked above to lie inside the output
                for (std::size_t k = 0; k < m; ++k) dst[k] = from[k];
            }
            lit += l;
            dst += m;
        }
    }
    if (dst != dstEnd) damaged("an LZFSE block makes less output than it claims");
    out.endBlock(hd.nRaw);
    return hd.headerSize + hd.nLiteralPayload + hd.nLmdPayload;
}

// Decodes one "bvxn" block; block points at its magic. Returns the bytes consumed.
std::size_t decodeLzvnBlock(const std::uint8_t* block, std::size_t available, Output& out) {
    constexpr std::size_t kHeaderSize = 12;
    if (available < kHeaderSize) damaged("an LZVN block header is cut short");
    const std::uint32_t nRaw = load32(block + 4);
    const std::uint32_t nPayload = load32(block + 8);
    if (nPayload > available - kHeaderSize) damaged("an LZVN block is cut short");
    // No instruction makes more than 136 bytes per payload byte; anything beyond is a lie that
    // must not make us allocate.
    if (nRaw == 0 || nRaw > std::uint64_t{nPayload} * 136) damaged("an LZVN block claims an impossible size");

    const std::uint8_t* p = block + kHeaderSize;
    const std::uint8_t* const end = p + nPayload;
    std::uint8_t* const dstBegin = out.beginBlock(nRaw);
    std::uint8_t* const outputBegin = out.data();
    std::uint8_t* dst = dstBegin;
    std::uint8_t* const dstEnd = dstBegin + nRaw;
    std::size_t previous = 0;

    for (;;) {
        if (p >= end) damaged("an LZVN block ends without its end marker");
        const unsigned op = *p;
        std::size_t opBytes, l = 0, m = 0, d = 0;
        bool setsDistance = false;
        const auto remaining = static_cast<std::size_t>(end - p);

        if (op >= 0xE0) {
            // Literal-only and match-only forms.
            opBytes = (op == 0xE0 || op == 0xF0) ? 2 : 1;
            if (opBytes >= remaining) damaged("an LZVN block is cut short");
            if (op < 0xF0) l = op == 0xE0 ? p[1] + 16u : (op & 15u);
            else m = op == 0xF0 ? p[1] + 16u : (op & 15u);
            d = previous;
        } else if (op >= 0xD0 || (op >= 0x70 && op < 0x80)) {
            damaged("an LZVN block uses an invalid instruction");
        } else if (op >= 0xA0 && op < 0xC0) {
            // Medium distance: 101LLMMM, then 16 bits holding two more length bits and the distance.
            opBytes = 3;
            if (opBytes >= remaining) damaged("an LZVN block is cut short");
            const unsigned w = p[1] | p[2] << 8;
            l = (op >> 3) & 3;
            m = (((op & 7) << 2) | (w & 3)) + 3;
            d = w >> 2;
            setsDistance = true;
        } else {
            // LLMMMxxx forms: the low three bits pick the distance encoding.
            const unsigned low = op & 7;
            l = op >> 6;
            m = ((op >> 3) & 7) + 3;
            if (low < 6) {
                opBytes = 2;
                if (opBytes >= remaining) damaged("an LZVN block is cut short");
                d = (low << 8) | p[1];
                setsDistance = true;
            } else if (low == 7) {
                opBytes = 3;
                if (opBytes >= remaining) damaged("an LZVN block is cut short");
                d = p[1] | p[2] << 8;
                setsDistance = true;
            } else if (op >= 0x40) {
                opBytes = 1;
                d = previous;
            } else if (op == 0x06) {
                if (remaining != 8) damaged("an LZVN block's end marker is misplaced");
                if (dst != dstEnd) damaged("an LZVN block makes less output than it claims");
                out.endBlock(nRaw);
                return kHeaderSize + nPayload;
            } else if (op == 0x0E || op == 0x16) {
                ++p;
                continue;
            } else {
                damaged("an LZVN block uses an invalid instruction");
            }
        }

        // The instruction and its literals must leave at least the end marker's first byte.
        if (opBytes + l >= remaining) damaged("an LZVN block is cut short");
        if (l + m > static_cast<std::size_t>(dstEnd - dst)) damaged("an LZVN block makes more output than it claims");
        std::memcpy(dst, p + opBytes, l);
        dst += l;
        p += opBytes + l;
        if (setsDistance) previous = d;
        if (m != 0) {
            if (d == 0 || d > static_cast<std::size_t>(dst - outputBegin)) {
                damaged("an LZVN match reaches before the start of the data");
            }
            const std::uint8_t* src = dst - d;
            for (std::size_t i = 0; i < m; ++i) dst[i] = src[i];
            dst += m;
        }
    }
}

// The total size the stream's blocks declare, found by walking their headers. Each block's claim is
// checked against the most its payload could make, and the sum against the caller's limit, before
// anything is allocated: a few hostile bytes can neither reserve the limit nor make us grow towards it.
std::size_t declaredSize(std::span<const std::uint8_t> stream, std::size_t limit) {
    const std::uint8_t* const data = stream.data();
    std::size_t pos = 0;
    std::size_t total = 0;
    for (;;) {
        const std::size_t available = stream.size() - pos;
        if (available < 4) damaged("the data ends before its end-of-stream marker");
        const std::uint8_t* block = data + pos;
        std::uint64_t nRaw = 0, blockSize = 0;
        switch (load32(block)) {
            case kEndMagic:
                return total;
            case kRawMagic:
                if (available < 8) damaged("an uncompressed block header is cut short");
                nRaw = load32(block + 4);
                blockSize = 8 + nRaw;
                break;
            case kLzvnMagic: {
                if (available < 12) damaged("an LZVN block header is cut short");
                nRaw = load32(block + 4);
                const std::uint32_t nPayload = load32(block + 8);
                // No instruction makes more than 136 bytes per payload byte.
                if (nRaw == 0 || nRaw > std::uint64_t{nPayload} * 136) damaged("an LZVN block claims an impossible size");
                blockSize = 12 + std::uint64_t{nPayload};
                break;
            }
            case kV1Magic: {
                if (available < kV1HeaderSize) damaged("an LZFSE block header is cut short");
                nRaw = load32(block + 4);
                const std::uint64_t nMatches = load32(block + 16);
                if (nRaw > nMatches * (kMaxL + kMaxM)) damaged("an LZFSE block claims more output than its matches can make");
                blockSize = kV1HeaderSize + std::uint64_t{load32(block + 20)} + load32(block + 24);
                break;
            }
            case kV2Magic: {
                if (available < kV2FixedHeaderSize) damaged("an LZFSE block header is cut short");
                nRaw = load32(block + 4);
                const std::uint64_t w0 = load64(block + 8), w1 = load64(block + 16), w2 = load64(block + 24);
                const std::uint64_t nMatches = (w0 >> 40) & lowMask(20);
                if (nRaw > nMatches * (kMaxL + kMaxM)) damaged("an LZFSE block claims more output than its matches can make");
                // A header shorter than its own fixed part would leave the walk standing on this block.
                if ((w2 & lowMask(32)) < kV2FixedHeaderSize) damaged("an LZFSE block header is damaged");
                blockSize = (w2 & lowMask(32)) + ((w0 >> 20) & lowMask(20)) + ((w1 >> 40) & lowMask(20));
                break;
            }
            default:
                damaged("a block starts with an unknown marker");
        }
        if (blockSize > available) damaged("a block is cut short");
        if (nRaw > limit - total) {
            throw Error("The compressed data expands to more than " + std::to_string(limit) +
                        " bytes, which is more than this document may hold.");
        }
        total += nRaw;
        pos += blockSize;
    }
}

}  // namespace

LzfseBytes lzfseDecode(std::span<const std::uint8_t> stream, std::size_t maxDecodedBytes) {
    LzfseBytes result(declaredSize(stream, maxDecodedBytes));
    Output out(result.data(), result.size());
    std::vector<std::uint8_t> literalBuffer;
    const std::uint8_t* const data = stream.data();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t available = stream.size() - pos;
        const std::uint8_t* block = data + pos;
        switch (load32(block)) {
            case kEndMagic:
                if (out.beginBlock(0) != out.end()) damaged("the stream makes less output than it declares");
                return result;
            case kRawMagic: {
                const std::uint32_t n = load32(block + 4);
                if (n > available - 8) damaged("an uncompressed block is cut short");
                std::uint8_t* dst = out.beginBlock(n);
                if (n) std::memcpy(dst, block + 8, n);
                out.endBlock(n);
                pos += 8 + std::size_t{n};
                break;
            }
            case kLzvnMagic:
                pos += decodeLzvnBlock(block, available, out);
                break;
            case kV1Magic:
            case kV2Magic:
                pos += decodeLzfseBlock(block, available, out, literalBuffer);
                break;
            default:
                damaged("a block starts with an unknown marker");
        }
    }
}

}  // namespace pivora
