// LZFSE stream writing: picks the block type by input size, parses larger inputs into triples and cuts
// them into blocks within the limits every decoder accepts.
#include "platform/compression/Lzfse.h"

#include "platform/compression/LzfseFormat.h"
#include "platform/compression/MatchFinder.h"
#include "platform/foundation/Error.h"

#include <algorithm>

namespace pivora {
namespace {

using namespace lzfse;

// Inputs below this go into one LZVN block: LZFSE tables would cost more than they save.
constexpr std::size_t kLzvnThreshold = 4096;
constexpr std::size_t kRawThreshold = 8;
// Blocks close a little below the decoders' limits, as other encoders do, so that no decoder is
// pushed to its edge.
constexpr std::size_t kMatchesPerBlock = 9992;
constexpr std::size_t kLiteralRoom = kMaxLiteralsPerBlock - 16;

void appendRawBlock(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    append32(out, kRawMagic);
    append32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Collects triples for the current block and writes the block when it is full.
class BlockBuilder {
public:
    BlockBuilder(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
        : data_(data), out_(out) {
        literals_.reserve(kMaxLiteralsPerBlock);
        triples_.reserve(kMatchesPerBlock);
    }

    void addMatch(std::size_t literalStart, std::size_t l, std::size_t m, std::uint32_t d) {
        const std::uint8_t* lit = data_.data() + literalStart;
        while (l > kMaxL) {
            push(lit, kMaxL, 0, 0);
            lit += kMaxL;
            l -= kMaxL;
        }
        std::size_t piece = std::min<std::size_t>(m, kMaxM);
        push(lit, static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(piece), d);
        for (m -= piece; m > 0; m -= piece) {
            piece = std::min<std::size_t>(m, kMaxM);
            push(lit, 0, static_cast<std::uint32_t>(piece), d);
        }
    }

    void addLiterals(std::size_t literalStart, std::size_t l) {
        const std::uint8_t* lit = data_.data() + literalStart;
        while (l > 0) {
            const std::size_t piece = std::min<std::size_t>(l, kMaxL);
            push(lit, static_cast<std::uint32_t>(piece), 0, 0);
            lit += piece;
            l -= piece;
        }
    }

    void flush() {
        if (triples_.empty()) return;
        const std::size_t before = out_.size();
        appendLzfseBlock(literals_, triples_, out_);
        // Data that does not shrink (already compressed images, say) is cheaper stored as it is;
        // matches in later blocks may still reach into it.
        if (out_.size() - before > blockSize_ + 8) {
            out_.resize(before);
            appendRawBlock(data_.subspan(blockStart_, blockSize_), out_);
        }
        blockStart_ += blockSize_;
        blockSize_ = 0;
        literals_.clear();
        triples_.clear();
        lastDistance_ = 0;
    }

private:
    // d = 0 marks a literal-only triple. It still needs a valid distance; repeating the block's last
    // one costs the least and keeps that distance available to the next match.
    void push(const std::uint8_t* lit, std::uint32_t l, std::uint32_t m, std::uint32_t d) {
        if (triples_.size() == kMatchesPerBlock || literals_.size() + l > kLiteralRoom) flush();
        if (d == 0) d = lastDistance_ != 0 ? lastDistance_ : 1;
        lastDistance_ = d;
        literals_.insert(literals_.end(), lit, lit + l);
        triples_.push_back({l, m, d});
        blockSize_ += std::size_t{l} + m;
    }

    std::span<const std::uint8_t> data_;
    std::vector<std::uint8_t>& out_;
    std::vector<std::uint8_t> literals_;
    std::vector<Triple> triples_;
    std::size_t blockStart_ = 0;
    std::size_t blockSize_ = 0;
    std::uint32_t lastDistance_ = 0;
};

}  // namespace

std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> data) {
    // Block sizes and match positions are 32-bit quantities.
    if (data.size() >= 0xFFFFFFF0u) {
        throw Error("The data is too large to compress; documents must stay below 4 GiB.");
    }
    std::vector<std::uint8_t> out;
    if (data.empty()) {
        // The end-of-stream marker alone is the whole stream of nothing.
    } else if (data.size() < kRawThreshold) {
        appendRawBlock(data, out);
    } else if (data.size() < kLzvnThreshold) {
        if (!appendLzvnBlock(data, out)) appendRawBlock(data, out);
    } else {
        out.reserve(data.size() / 2 + 64);
        BlockBuilder blocks(data, out);
        MatchFinder finder(data, {.minMatch = 4, .maxDistance = kMaxD, .hashBits = 15, .niceLength = 128,
                                  .goodLength = 8});
        finder.parse(
            [&](std::size_t start, std::size_t l, std::size_t m, std::uint32_t d) { blocks.addMatch(start, l, m, d); },
            [&](std::size_t start, std::size_t l) { blocks.addLiterals(start, l); });
        blocks.flush();
    }
    append32(out, kEndMagic);
    return out;
}

}  // namespace pivora
