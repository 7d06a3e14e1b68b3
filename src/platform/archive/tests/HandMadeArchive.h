// Keyed archives made by hand with libplist, for reading what other writers (or attackers) produce.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/KeyedUnarchiver.h"

namespace pivora {

// Reads every key of its object in every typed way and keeps nothing, so that decoding damaged
// archives exercises the reader without building reference cycles out of whatever the damage made.
class ArchiveProbe : public KeyedCodable {
public:
    void encodeWithCoder(KeyedArchiveEncoder&) override {}
    void initWithCoder(KeyedUnarchiver& coder) override {
        for (const auto& key : coder.allKeys()) {
            coder.decodeObjectOfClasses<ArchiveProbe>(key);
            coder.decodeInt(key);
            coder.decodeDouble(key);
            coder.decodeBool(key);
            coder.decodeBytes(key);
        }
    }
};

// Decodes the root with the given class names read as probes; the root is returned for inspection.
inline ArchiveValue probeDecode(const std::vector<uint8_t>& bytes, const std::vector<std::string>& classNames) {
    KeyedUnarchiver unarchiver(bytes);
    for (const auto& name : classNames) unarchiver.setClassForClassName<ArchiveProbe>(name);
    return unarchiver.decodeObjectOfClasses<ArchiveProbe>("root");
}

inline plist_t uid(uint64_t v) { return plist_new_uid(v); }

inline plist_t classEntry(const char* name) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$classname", plist_new_string(name));
    plist_t chain = plist_new_array();
    plist_array_append_item(chain, plist_new_string(name));
    plist_array_append_item(chain, plist_new_string("NSObject"));
    plist_dict_set_item(dict, "$classes", chain);
    return dict;
}

inline plist_t objectWithClass(uint64_t classUid) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$class", uid(classUid));
    return dict;
}

inline plist_t uidList(std::initializer_list<uint64_t> uids) {
    plist_t list = plist_new_array();
    for (auto u : uids) plist_array_append_item(list, uid(u));
    return list;
}

// A keyed archive whose `$objects` (after `$null`) are made by `fill`, with "root" -> `root`.
inline std::vector<uint8_t> handMade(const std::function<void(plist_t objects)>& fill, uint64_t root = 1,
                              const char* archiver = "NSKeyedArchiver") {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$version", plist_new_uint(100000));
    if (archiver) plist_dict_set_item(dict, "$archiver", plist_new_string(archiver));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", uid(root));
    plist_dict_set_item(dict, "$top", top);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    fill(objects);
    plist_dict_set_item(dict, "$objects", objects);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bin, &length);
    plist_free(dict);
    std::vector<uint8_t> bytes(bin, bin + length);
    plist_to_bin_free(bin);
    return bytes;
}

}  // namespace pivora
