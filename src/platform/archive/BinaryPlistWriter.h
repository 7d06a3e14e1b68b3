// BinaryPlistWriter writes a binary property list (`bplist00`): an 8-byte header, the objects, an
// offset table giving each object's position, and a 32-byte trailer naming the widths of offsets and
// object references, the object count, the top object and where the offset table starts.
//
// Objects are added bottom-up: each add returns the object's reference, and a container is added
// once its elements' references are known. Equal leaf objects (numbers, Booleans, dates, strings,
// data, UIDs) are written once, found through a hash of their encoded bytes; arrays and dictionaries
// are written each time they are added. Objects appear in the file in the order they were added, so
// the same adds give the same bytes. Every step is linear in what it adds; finish() is linear in the
// whole list.
//
// Strings are written as ASCII when every byte is below 0x80, else as UTF-16 (big-endian) converted
// from UTF-8; malformed UTF-8 becomes U+FFFD. Reals that a 32-bit float holds exactly are written in
// 4 bytes. Negative integers take 8 bytes, as the format reads 8-byte integers as signed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace pivora::archive_detail {

class BinaryPlistWriter {
public:
    using Ref = uint32_t;

    BinaryPlistWriter();

    Ref boolean(bool value);
    Ref integer(int64_t value);
    Ref real(double value);
    // Seconds since 2001-01-01 00:00 UTC.
    Ref date(double seconds);
    Ref string(std::string_view utf8);
    Ref data(const void* bytes, size_t length);
    Ref uid(uint64_t value);
    Ref array(const Ref* items, size_t count);
    Ref array(const std::vector<Ref>& items) { return array(items.data(), items.size()); }
    // Keys must be references to strings.
    Ref dictionary(const std::pair<Ref, Ref>* entries, size_t count);
    Ref dictionary(const std::vector<std::pair<Ref, Ref>>& entries) { return dictionary(entries.data(), entries.size()); }

    size_t objectCount() const { return objects_.size(); }
    // A number the caller keeps with an object (0 until it sets one): kept beside the object, it
    // costs no table of its own and is found where the object was just looked up.
    uint32_t& note(Ref ref) { return objects_[ref].note; }

    // Gives the value at `position` of a dictionary already added another reference.
    void setDictionaryValue(Ref dictionary, size_t position, Ref value);

    // The whole property list with `top` as its top object. The writer can be reused afterwards only
    // by making a new one.
    std::vector<uint8_t> finish(Ref top);

private:
    struct Object {
        uint64_t offset : 56;  // where the object starts in out_
        uint64_t marker : 8;   // containers only: 0xA0 or 0xD0; 0 for leaves
        uint32_t length;       // leaves: byte count; containers: element count (dictionaries: key count)
        uint32_t note;         // the caller's (see note())
    };
    // The table that finds equal leaves: open addressing with linear probing on 32 bits of a hash
    // of the leaf's bytes, each slot holding those bits beside the leaf's reference (8 bytes, so
    // that a probe rarely leaves its cache line and the table stays small).
    struct Slot {
        uint32_t hash = 0;
        Ref refPlusOne = 0;  // 0 for an empty slot
    };

    std::string_view leafBytes(Ref ref) const;
    void beginLeaf();
    Ref endLeaf();  // the new leaf's reference, or an equal one's
    Ref newLeaf();  // adds the bytes since beginLeaf() as a leaf without looking for an equal one
    void putMarker(uint8_t type, uint64_t count);
    Ref container(uint8_t marker, size_t count);  // adds an array or dictionary and writes its marker
    void putRef(Ref ref);
    void putBigEndian(uint64_t value, unsigned width);
    void growSlots();

    // The property list as it is being written: objects go here as they are added, with 4-byte
    // references (narrowed by finish() when there are few objects), so nothing is copied at the end.
    std::vector<uint8_t> out_;
    std::vector<Object> objects_;
    std::vector<Slot> slots_;
    size_t usedSlots_ = 0;
    // UIDs are most of an archive's leaves and small numbers: they are found by value, not hashed.
    std::vector<Ref> uidRefs_;  // UID value -> reference + 1, 0 when not written yet
    size_t leafStart_ = 0;
};

}  // namespace pivora::archive_detail
