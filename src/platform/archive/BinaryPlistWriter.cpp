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

BinaryPlistWriter::BinaryPlistWriter() : slots_(1024) {}

std::string_view BinaryPlistWriter::leafBytes(Ref ref) const {
    const Object& object = objects_[ref];
    return {reinterpret_cast<const char*>(leafBytes_.data() + object.offset), object.length};
}

void BinaryPlistWriter::beginLeaf() { leafStart_ = leafBytes_.size(); }

BinaryPlistWriter::Ref BinaryPlistWriter::newLeaf() {
    if (objects_.size() >= std::numeric_limits<Ref>::max())
        throw Error("The archive can't be written because it holds too many objects.");
    const uint64_t length = leafBytes_.size() - leafStart_;
    if (length > std::numeric_limits<uint32_t>::max())
        throw Error("The archive can't be written because one of its values is larger than 4 GB.");
    objects_.push_back({leafStart_, 0, static_cast<uint32_t>(length), 0});
    return static_cast<Ref>(objects_.size() - 1);
}

BinaryPlistWriter::Ref BinaryPlistWriter::endLeaf() {
    const std::string_view bytes(reinterpret_cast<const char*>(leafBytes_.data() + leafStart_),
                                 leafBytes_.size() - leafStart_);
    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>()(bytes));
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (; slots_[i].refPlusOne; i = (i + 1) & mask) {
        if (slots_[i].hash == hash && leafBytes(slots_[i].refPlusOne - 1) == bytes) {
            // An equal object was written before: refer to it and drop these bytes.
            leafBytes_.resize(leafStart_);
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

void BinaryPlistWriter::putMarker(uint8_t type, uint64_t count) { putMarkerTo(leafBytes_, type, count); }
void BinaryPlistWriter::putBigEndian(uint64_t value, unsigned width) { putBigEndianTo(leafBytes_, value, width); }

BinaryPlistWriter::Ref BinaryPlistWriter::boolean(bool value) {
    beginLeaf();
    leafBytes_.push_back(value ? 0x09 : 0x08);
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::integer(int64_t value) {
    beginLeaf();
    const unsigned width = value < 0 ? 8 : widthFor(static_cast<uint64_t>(value));
    leafBytes_.push_back(static_cast<uint8_t>(0x10 | log2Of(width)));
    putBigEndian(static_cast<uint64_t>(value), width);
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::real(double value) {
    beginLeaf();
    const float narrow = static_cast<float>(value);
    if (static_cast<double>(narrow) == value) {
        leafBytes_.push_back(0x22);
        putBigEndian(std::bit_cast<uint32_t>(narrow), 4);
    } else {
        leafBytes_.push_back(0x23);
        putBigEndian(std::bit_cast<uint64_t>(value), 8);
    }
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::date(double seconds) {
    beginLeaf();
    leafBytes_.push_back(0x33);
    putBigEndian(std::bit_cast<uint64_t>(seconds), 8);
    return endLeaf();
}

BinaryPlistWriter::Ref BinaryPlistWriter::string(std::string_view utf8) {
    beginLeaf();
    if (isAscii(utf8)) {
        putMarker(0x50, utf8.size());
        leafBytes_.insert(leafBytes_.end(), utf8.begin(), utf8.end());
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
        leafBytes_.insert(leafBytes_.end(), p, p + length);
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
    leafBytes_.push_back(static_cast<uint8_t>(0x80 | (width - 1)));
    putBigEndian(value, width);
    if (value >= directLimit) return endLeaf();
    // New, as the table above says: no need to look for an equal leaf.
    const Ref ref = newLeaf();
    uidRefs_[value] = ref + 1;
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::array(const Ref* items, size_t count) {
    if (objects_.size() >= std::numeric_limits<Ref>::max() || count > std::numeric_limits<uint32_t>::max())
        throw Error("The archive can't be written because it holds too many objects.");
    objects_.push_back({refs_.size(), 0xA0, static_cast<uint32_t>(count), 0});
    refs_.insert(refs_.end(), items, items + count);
    return static_cast<Ref>(objects_.size() - 1);
}

BinaryPlistWriter::Ref BinaryPlistWriter::dictionary(const std::pair<Ref, Ref>* entries, size_t count) {
    if (objects_.size() >= std::numeric_limits<Ref>::max() || count > std::numeric_limits<uint32_t>::max())
        throw Error("The archive can't be written because it holds too many objects.");
    objects_.push_back({refs_.size(), 0xD0, static_cast<uint32_t>(count), 0});
    for (size_t i = 0; i < count; ++i) refs_.push_back(entries[i].first);
    for (size_t i = 0; i < count; ++i) refs_.push_back(entries[i].second);
    return static_cast<Ref>(objects_.size() - 1);
}

void BinaryPlistWriter::setDictionaryValue(Ref dictionary, size_t position, Ref value) {
    const Object& object = objects_.at(dictionary);
    if (object.marker != 0xD0 || position >= object.length)
        throw Error("The archive can't be written because a value was given to a key that is not there.");
    refs_[object.offset + object.length + position] = value;
}

std::vector<uint8_t> BinaryPlistWriter::finish(Ref top) {
    const uint64_t count = objects_.size();
    if (top >= count) throw Error("The archive can't be written because its top object is missing.");
    const unsigned refSize = widthFor(count - 1);

    // Sizes first, so that the output is made once at its size and every object and its offset go
    // straight to their places.
    auto markerSize = [](uint64_t n) -> uint64_t { return n < 15 ? 1 : 2 + widthFor(n); };
    auto sizeOf = [&](const Object& object) -> uint64_t {
        if (!object.marker) return object.length;
        const uint64_t refCount = object.marker == 0xD0 ? 2ull * object.length : object.length;
        return markerSize(object.length) + refCount * refSize;
    };
    uint64_t tableOffset = 8;
    for (const Object& object : objects_) tableOffset += sizeOf(object);
    const uint64_t lastOffset = tableOffset - sizeOf(objects_.back());
    const unsigned offsetSize = widthFor(lastOffset);

    std::vector<uint8_t> out(tableOffset + count * offsetSize + 32);
    uint8_t* p = out.data();
    uint8_t* table = p + tableOffset;
    auto put = [](uint8_t*& to, uint64_t value, unsigned width) {
        for (unsigned i = width; i-- > 0;) *to++ = static_cast<uint8_t>(value >> (8 * i));
    };
    std::memcpy(p, "bplist00", 8);
    p += 8;
    const uint8_t* leaves = leafBytes_.data();
    for (const Object& object : objects_) {
        put(table, static_cast<uint64_t>(p - out.data()), offsetSize);
        if (!object.marker) {
            std::memcpy(p, leaves + object.offset, object.length);
            p += object.length;
            continue;
        }
        if (object.length < 15) {
            *p++ = static_cast<uint8_t>(object.marker | object.length);
        } else {
            const unsigned width = widthFor(object.length);
            *p++ = static_cast<uint8_t>(object.marker | 0x0F);
            *p++ = static_cast<uint8_t>(0x10 | log2Of(width));
            put(p, object.length, width);
        }
        const uint64_t refCount = object.marker == 0xD0 ? 2ull * object.length : object.length;
        const Ref* ref = refs_.data() + object.offset;
        switch (refSize) {
        case 1:
            for (uint64_t i = 0; i < refCount; ++i) *p++ = static_cast<uint8_t>(ref[i]);
            break;
        case 2:
            for (uint64_t i = 0; i < refCount; ++i, p += 2) {
                p[0] = static_cast<uint8_t>(ref[i] >> 8);
                p[1] = static_cast<uint8_t>(ref[i]);
            }
            break;
        default:
            for (uint64_t i = 0; i < refCount; ++i) put(p, ref[i], refSize);
        }
    }
    // Trailer: five unused bytes, the sort version, then the widths, counts and positions.
    p = table + 6;
    *p++ = static_cast<uint8_t>(offsetSize);
    *p++ = static_cast<uint8_t>(refSize);
    put(p, count, 8);
    put(p, top, 8);
    put(p, tableOffset, 8);
    return out;
}

}  // namespace pivora::archive_detail
