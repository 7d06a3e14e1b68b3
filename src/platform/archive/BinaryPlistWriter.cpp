#include "platform/archive/BinaryPlistWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/foundation/Error.h"

namespace pivora::archive_detail {
namespace {

void putBigEndianTo(std::vector<uint8_t>& out, uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The fewest of 1, 2, 4 or 8 bytes that hold `value`.
unsigned widthFor(uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
}

unsigned log2Of(unsigned width) { return static_cast<unsigned>(std::countr_zero(width)); }

// A count in a marker's low nibble, or 0xF followed by an integer object holding it.
void putMarkerTo(std::vector<uint8_t>& out, uint8_t type, uint64_t count) {
    if (count < 15) {
        out.push_back(static_cast<uint8_t>(type | count));
        return;
    }
    out.push_back(static_cast<uint8_t>(type | 0x0F));
    const unsigned width = widthFor(count);
    out.push_back(static_cast<uint8_t>(0x10 | log2Of(width)));
    putBigEndianTo(out, count, width);
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// UTF-8 to UTF-16 code units; every byte that does not start a well-formed sequence becomes U+FFFD.
std::vector<uint16_t> utf16Of(std::string_view text) {
    std::vector<uint16_t> units;
    units.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned c = *p;
        unsigned length = 0;
        uint32_t code = 0, minimum = 0;
        if (c < 0x80) {
            units.push_back(static_cast<uint16_t>(c));
            ++p;
            continue;
        }
        if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F, minimum = 0x80;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F, minimum = 0x800;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07, minimum = 0x10000;
        bool valid = length != 0 && static_cast<size_t>(end - p) >= length;
        for (unsigned i = 1; valid && i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) valid = false;
            else code = (code << 6) | (p[i] & 0x3F);
        }
        if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (!valid) {
            units.push_back(0xFFFD);
            ++p;
            continue;
        }
        p += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 | (code >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
    return units;
}

}  // namespace

BinaryPlistWriter::BinaryPlistWriter() : slots_(1024) {
    for (char c : std::string_view("bplist00")) out_.push_back(static_cast<uint8_t>(c));
}

std::string_view BinaryPlistWriter::leafBytes(Ref ref) const {
    const Object& object = objects_[ref];
    return {reinterpret_cast<const char*>(out_.data() + object.offset), object.length};
}

void BinaryPlistWriter::beginLeaf() { leafStart_ = out_.size(); }

BinaryPlistWriter::Ref BinaryPlistWriter::newLeaf() {
    if (objects_.size() >= std::numeric_limits<Ref>::max())
        throw Error("The archive can't be written because it holds too many objects.");
    const uint64_t length = out_.size() - leafStart_;
    if (length > std::numeric_limits<uint32_t>::max())
        throw Error("The archive can't be written because one of its values is larger than 4 GB.");
    objects_.push_back({leafStart_, 0, static_cast<uint32_t>(length), 0});
    return static_cast<Ref>(objects_.size() - 1);
}

BinaryPlistWriter::Ref BinaryPlistWriter::endLeaf() {
    const std::string_view bytes(reinterpret_cast<const char*>(out_.data() + leafStart_),
                                 out_.size() - leafStart_);
    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>()(bytes));
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (; slots_[i].refPlusOne; i = (i + 1) & mask) {
        if (slots_[i].hash == hash && leafBytes(slots_[i].refPlusOne - 1) == bytes) {
            // An equal object was written before: refer to it and drop these bytes.
            out_.resize(leafStart_);
            return slots_[i].refPlusOne - 1;
        }
    }
    const Ref ref = newLeaf();
    slots_[i] = {hash, ref + 1};
    if (++usedSlots_ * 2 > slots_.size()) growSlots();
    return ref;
}

void BinaryPlistWriter::growSlots() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.refPlusOne) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].refPlusOne) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void BinaryPlistWriter::putMarker(uint8_t type, uint64_t count) { putMarkerTo(out_, type, count); }
void BinaryPlistWriter::putBigEndian(uint64_t value, unsigned width) { putBigEndianTo(out_, value, width); }

BinaryPlistWriter::Ref BinaryPlistWriter::boolean(bool value) {
    beginLeaf();
    out_.push_back(value ? 0x09 : 0x08);
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::integer(int64_t value) {
    beginLeaf();
    const unsigned width = value < 0 ? 8 : widthFor(static_cast<uint64_t>(value));
    out_.push_back(static_cast<uint8_t>(0x10 | log2Of(width)));
    putBigEndian(static_cast<uint64_t>(value), width);
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::real(double value) {
    beginLeaf();
    const float narrow = static_cast<float>(value);
    if (static_cast<double>(narrow) == value) {
        out_.push_back(0x22);
        putBigEndian(std::bit_cast<uint32_t>(narrow), 4);
    } else {
        out_.push_back(0x23);
        putBigEndian(std::bit_cast<uint64_t>(value), 8);
    }
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::date(double seconds) {
    beginLeaf();
    out_.push_back(0x33);
    putBigEndian(std::bit_cast<uint64_t>(seconds), 8);
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::string(std::string_view utf8) {
    beginLeaf();
    if (isAscii(utf8)) {
        putMarker(0x50, utf8.size());
        out_.insert(out_.end(), utf8.begin(), utf8.end());
    } else {
        const auto units = utf16Of(utf8);
        putMarker(0x60, units.size());
        for (uint16_t unit : units) putBigEndian(unit, 2);
    }
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::data(const void* bytes, size_t length) {
    beginLeaf();
    putMarker(0x40, length);
    if (length) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        out_.insert(out_.end(), p, p + length);
    }
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::uid(uint64_t value) {
    constexpr uint64_t directLimit = uint64_t{1} << 26;
    if (value < directLimit) {
        if (value >= uidRefs_.size()) uidRefs_.resize(std::max<size_t>(value + 1, uidRefs_.size() * 2), 0);
        if (Ref known = uidRefs_[value]) return known - 1;
    }
    beginLeaf();
    const unsigned width = widthFor(value);
    out_.push_back(static_cast<uint8_t>(0x80 | (width - 1)));
    putBigEndian(value, width);
    if (value >= directLimit) return endLeaf();
    // New, as the table above says: no need to look for an equal leaf.
    const Ref ref = newLeaf();
    uidRefs_[value] = ref + 1;
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::container(uint8_t marker, size_t count) {
    if (objects_.size() >= std::numeric_limits<Ref>::max() || count > std::numeric_limits<uint32_t>::max())
        throw Error("The archive can't be written because it holds too many objects.");
    objects_.push_back({out_.size(), marker, static_cast<uint32_t>(count), 0});
    putMarker(marker, count);
    return static_cast<Ref>(objects_.size() - 1);
}

void BinaryPlistWriter::putRef(Ref ref) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(ref >> 24), static_cast<uint8_t>(ref >> 16),
                              static_cast<uint8_t>(ref >> 8), static_cast<uint8_t>(ref)};
    out_.insert(out_.end(), bytes, bytes + 4);
}

BinaryPlistWriter::Ref BinaryPlistWriter::array(const Ref* items, size_t count) {
    const Ref ref = container(0xA0, count);
    for (size_t i = 0; i < count; ++i) putRef(items[i]);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::dictionary(const std::pair<Ref, Ref>* entries, size_t count) {
    const Ref ref = container(0xD0, count);
    for (size_t i = 0; i < count; ++i) putRef(entries[i].first);
    for (size_t i = 0; i < count; ++i) putRef(entries[i].second);
    return ref;
}

namespace {
uint64_t markerSize(uint64_t count) { return count < 15 ? 1 : 2 + widthFor(count); }
}  // namespace

void BinaryPlistWriter::setDictionaryValue(Ref dictionary, size_t position, Ref value) {
    const Object& object = objects_.at(dictionary);
    if (object.marker != 0xD0 || position >= object.length)
        throw Error("The archive can't be written because a value was given to a key that is not there.");
    uint8_t* at = out_.data() + object.offset + markerSize(object.length) + 4 * (object.length + position);
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

std::vector<uint8_t> BinaryPlistWriter::finish(Ref top) {
    const uint64_t count = objects_.size();
    if (top >= count) throw Error("The archive can't be written because its top object is missing.");
    const unsigned refSize = widthFor(count - 1);
    if (refSize < 4) {
        // Objects were written with 4-byte references; fewer objects need narrower ones. Each
        // object moves down to where the narrower ones put it (never up, so one pass in place does).
        uint8_t* base = out_.data();
        uint64_t to = 8;
        for (Object& object : objects_) {
            const uint64_t from = object.offset;
            object.offset = to;
            if (!object.marker) {
                std::memmove(base + to, base + from, object.length);
                to += object.length;
                continue;
            }
            const uint64_t header = markerSize(object.length);
            std::memmove(base + to, base + from, header);
            to += header;
            const uint8_t* ref = base + from + header;
            const uint64_t refCount = object.marker == 0xD0 ? 2ull * object.length : object.length;
            for (uint64_t i = 0; i < refCount; ++i, ref += 4) {
                if (refSize == 1) {
                    base[to++] = ref[3];
                } else {
                    base[to++] = ref[2];
                    base[to++] = ref[3];
                }
            }
        }
        out_.resize(to);
    }

    const uint64_t tableOffset = out_.size();
    const unsigned offsetSize = widthFor(objects_.back().offset);
    out_.resize(tableOffset + count * offsetSize + 32);
    uint8_t* p = out_.data() + tableOffset;
    auto put = [&p](uint64_t value, unsigned width) {
        for (unsigned i = width; i-- > 0;) *p++ = static_cast<uint8_t>(value >> (8 * i));
    };
    for (const Object& object : objects_) put(object.offset, offsetSize);
    // Trailer: five unused bytes, the sort version, then the widths, counts and positions.
    p += 6;
    *p++ = static_cast<uint8_t>(offsetSize);
    *p++ = static_cast<uint8_t>(refSize);
    put(count, 8);
    put(top, 8);
    put(tableOffset, 8);
    objects_.clear();
    return std::move(out_);
}

}  // namespace pivora::archive_detail
