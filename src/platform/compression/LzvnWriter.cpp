// Writing of LZVN ("bvxn") blocks, the byte-oriented format used for small inputs where the tables of
// an LZFSE block would cost more than they save.
#include "platform/compression/LzfseFormat.h"
#include "platform/compression/MatchFinder.h"

#include <algorithm>

namespace pivora::lzfse {
namespace {

class LzvnOps {
public:
    explicit LzvnOps(std::vector<std::uint8_t>& payload) : payload_(payload) {}

    void literals(const std::uint8_t* p, std::size_t n) {
        while (n > 15) {
            const std::size_t run = std::min<std::size_t>(n, 271);
            byte(0xE0);
            byte(static_cast<unsigned>(run - 16));
            bytes(p, run);
            p += run;
            n -= run;
        }
        if (n > 0) {
            byte(0xE0 | static_cast<unsigned>(n));
            bytes(p, n);
        }
    }

    // Up to three pending literals ride in the match instruction itself; longer runs go first.
    void match(const std::uint8_t* lit, std::size_t l, std::size_t m, std::size_t d) {
        while (l > 15) {
            const std::size_t run = std::min<std::size_t>(l, 271);
            literals(lit, run);
            lit += run;
            l -= run;
        }
        if (l > 3) {
            literals(lit, l);
            lit += l;
            l = 0;
        }
        // The LLMMMxxx forms exist only while M <= 10 - 2L.
        const std::size_t x = std::min(m, 10 - 2 * l);
        m -= x;
        const unsigned ll = static_cast<unsigned>(l) << 6;
        const unsigned mmm = static_cast<unsigned>(x - 3) << 3;
        if (d == previous_) {
            if (l == 0) byte(0xF0 | static_cast<unsigned>(x));
            else byte(ll | mmm | 6);
        } else if (d < 1536) {
            byte(ll | mmm | static_cast<unsigned>(d >> 8));
            byte(static_cast<unsigned>(d & 0xFF));
        } else if (d >= 16384 || m == 0 || x + m > 34) {
            byte(ll | mmm | 7);
            byte(static_cast<unsigned>(d & 0xFF));
            byte(static_cast<unsigned>(d >> 8));
        } else {
            // Medium distance: the whole length (up to 34) fits, split between both bytes.
            const unsigned total = static_cast<unsigned>(x + m - 3);
            const unsigned w = static_cast<unsigned>(d << 2) | (total & 3);
            byte(0xA0 | static_cast<unsigned>(l) << 3 | total >> 2);
            byte(w & 0xFF);
            byte(w >> 8);
            m = 0;
        }
        bytes(lit, l);
        while (m > 15) {
            const std::size_t run = std::min<std::size_t>(m, 271);
            byte(0xF0);
            byte(static_cast<unsigned>(run - 16));
            m -= run;
        }
        if (m > 0) byte(0xF0 | static_cast<unsigned>(m));
        previous_ = d;
    }

    void end() {
        static constexpr std::uint8_t kEndOfStream[8] = {0x06, 0, 0, 0, 0, 0, 0, 0};
        bytes(kEndOfStream, sizeof kEndOfStream);
    }

private:
    void byte(unsigned b) { payload_.push_back(static_cast<std::uint8_t>(b)); }
    void bytes(const std::uint8_t* p, std::size_t n) { payload_.insert(payload_.end(), p, p + n); }

    std::vector<std::uint8_t>& payload_;
    std::size_t previous_ = 0;
};

}  // namespace

bool appendLzvnBlock(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    if (data.empty() || data.size() > 0xFFFF) return false;
    std::vector<std::uint8_t> payload;
    payload.reserve(data.size() + data.size() / 8 + 16);
    LzvnOps ops(payload);
    MatchFinder finder(data, {.minMatch = 3, .maxDistance = 0xFFFF, .hashBits = 12, .niceLength = 271,
                              .goodLength = 271});
    finder.parse(
        [&](std::size_t start, std::size_t l, std::size_t m, std::uint32_t d) {
            ops.match(data.data() + start, l, m, d);
        },
        [&](std::size_t start, std::size_t l) { ops.literals(data.data() + start, l); });
    ops.end();
    if (payload.size() >= data.size()) return false;
    append32(out, kLzvnMagic);
    append32(out, static_cast<std::uint32_t>(data.size()));
    append32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}

}  // namespace pivora::lzfse
