#include "platform/archive/KeyedArchiver.h"

#include <plist/plist.h>

#include <charconv>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/ArchiveFormat.h"
#include "platform/foundation/Error.h"

namespace pivora {

using namespace archive_detail;

namespace {

// Keys that begin with "$" would collide with the archive's own keys; the platform escapes them
// with one more "$", and so do we.
std::string escapedKey(const std::string& key) { return !key.empty() && key[0] == '$' ? "$" + key : key; }

std::string componentText(const std::vector<double>& components) {
    std::string text;
    char buffer[40];
    for (size_t i = 0; i < components.size(); ++i) {
        // The shortest text that reads back as exactly the same double, in the C locale.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, components[i]);
        if (i) text += ' ';
        text.append(buffer, result.ptr);
    }
    return text;
}

// libplist takes text as a C string; a NUL inside would cut it short without a word.
plist_t newString(const std::string& text) {
    if (text.find('\0') != std::string::npos)
        throw Error("The archive can't be written because a text holds a NUL character.");
    return plist_new_string(text.c_str());
}

// libplist copies the bytes with memcpy, which must not see a null pointer even for no bytes.
plist_t newData(const void* bytes, size_t length) {
    static const char none = 0;
    return plist_new_data(length ? static_cast<const char*>(bytes) : &none, length);
}

}  // namespace

struct KeyedArchiver::Impl {
    struct ConditionalPatch {
        plist_t dict;
        std::string key;
        const void* identity;
    };

    std::vector<plist_t> objects;  // owned until finishEncoding hands them to the root
    plist_t top = plist_new_dict();
    std::vector<plist_t> containers{top};  // the dictionary the current writes go to
    std::unordered_map<const void*, uint64_t> identities;
    std::vector<ArchiveValue> keepAlive;  // so that no identity is reused while we archive
    std::map<std::string, uint64_t> strings;
    std::map<std::pair<int, uint64_t>, uint64_t> numbers;
    std::unordered_map<std::string, uint64_t> classes;
    uint64_t nullObject = 0;
    std::vector<ConditionalPatch> patches;
    int depth = 0;
    bool finished = false;

    Impl() { objects.push_back(plist_new_string(nullMarker)); }
    ~Impl() {
        for (plist_t node : objects) plist_free(node);
        plist_free(top);
    }

    void checkOpen() const {
        if (finished) throw Error("The archive was already finished, so nothing more can be written to it.");
    }

    plist_t current() const { return containers.back(); }
    void set(const std::string& key, plist_t node) { plist_dict_set_item(current(), escapedKey(key).c_str(), node); }

    uint64_t append(plist_t node) {
        objects.push_back(node);
        return objects.size() - 1;
    }

    uint64_t classUid(const std::string& name, const std::vector<std::string>& chain) {
        auto it = classes.find(name);
        if (it != classes.end()) return it->second;
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$classname", newString(name));
        plist_t list = plist_new_array();
        for (const auto& c : chain) plist_array_append_item(list, newString(c));
        plist_dict_set_item(dict, "$classes", list);
        uint64_t uid = append(dict);
        classes.emplace(name, uid);
        return uid;
    }

    uint64_t platformClassUid(const std::string& name) {
        std::vector<std::string> chain{name};
        // The mutable classes descend from their immutable counterparts.
        static const std::map<std::string, std::string> parents = {
            {"NSMutableString", "NSString"}, {"NSMutableData", "NSData"},
            {"NSMutableArray", "NSArray"},   {"NSMutableSet", "NSSet"},
            {"NSMutableDictionary", "NSDictionary"}};
        if (auto p = parents.find(name); p != parents.end()) chain.push_back(p->second);
        chain.push_back("NSObject");
        return classUid(name, chain);
    }

    uint64_t number(int tag, uint64_t bits, plist_t (*make)(uint64_t)) {
        auto key = std::make_pair(tag, bits);
        auto it = numbers.find(key);
        if (it != numbers.end()) return it->second;
        uint64_t uid = append(make(bits));
        numbers.emplace(key, uid);
        return uid;
    }

    // Writes an object's dictionary: reserves its UID first so that references met while its
    // contents are written (cycles) resolve to it, then fills it through `fill`.
    template <class Fill>
    uint64_t objectEntry(const void* identity, const ArchiveValue* keep, Fill&& fill) {
        if (depth >= maxNestingDepth)
            throw Error("The archive can't be written because its objects are nested too deeply.");
        plist_t dict = plist_new_dict();
        uint64_t uid = append(dict);
        if (identity) {
            identities.emplace(identity, uid);
            keepAlive.push_back(*keep);
        }
        ++depth;
        containers.push_back(dict);
        struct Restore {
            Impl& impl;
            ~Restore() {
                impl.containers.pop_back();
                --impl.depth;
            }
        } restore{*this};
        uint64_t classRef = fill(dict);
        plist_dict_set_item(dict, "$class", plist_new_uid(classRef));
        return uid;
    }

    plist_t uidArray(const std::vector<ArchiveValue>& items) {
        // References are collected before the array node exists, so that nothing leaks if an
        // element throws.
        std::vector<uint64_t> refs;
        refs.reserve(items.size());
        for (const auto& item : items) refs.push_back(reference(item));
        plist_t list = plist_new_array();
        for (uint64_t r : refs) plist_array_append_item(list, plist_new_uid(r));
        return list;
    }

    uint64_t reference(const ArchiveValue& value) {
        using Kind = ArchiveValue::Kind;
        if (const void* id = value.identity()) {
            auto it = identities.find(id);
            if (it != identities.end()) return it->second;
        }
        switch (value.kind()) {
        case Kind::None: return 0;
        case Kind::Null:
            if (!nullObject)
                nullObject = objectEntry(nullptr, nullptr, [&](plist_t) { return platformClassUid("NSNull"); });
            return nullObject;
        case Kind::Boolean: return number(0, *value.asBool() ? 1 : 0, [](uint64_t b) { return plist_new_bool(b != 0); });
        case Kind::Integer:
            return number(1, static_cast<uint64_t>(*value.asInteger()), [](uint64_t v) { return plist_new_uint(v); });
        case Kind::Real: {
            double d = *value.asDouble();
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return number(2, bits, [](uint64_t b) {
                double r;
                std::memcpy(&r, &b, sizeof r);
                return plist_new_real(r);
            });
        }
        case Kind::String: {
            const std::string& text = *value.asString();
            if (value.isMutable()) {
                return objectEntry(nullptr, nullptr, [&](plist_t dict) {
                    plist_dict_set_item(dict, "NS.string", newString(text));
                    return platformClassUid("NSMutableString");
                });
            }
            auto it = strings.find(text);
            if (it != strings.end()) return it->second;
            uint64_t uid = append(newString(text));
            strings.emplace(text, uid);
            return uid;
        }
        case Kind::Data: {
            const auto& bytes = *value.asData();
            if (!value.isMutable()) return append(newData(bytes.data(), bytes.size()));
            return objectEntry(nullptr, nullptr, [&](plist_t dict) {
                plist_dict_set_item(dict, "NS.data", newData(bytes.data(), bytes.size()));
                return platformClassUid("NSMutableData");
            });
        }
        case Kind::Array:
        case Kind::Set:
            return objectEntry(value.identity(), &value, [&](plist_t dict) {
                const auto* items = value.kind() == Kind::Array ? value.asArray() : value.asSet();
                plist_dict_set_item(dict, "NS.objects", uidArray(*items));
                return platformClassUid(archiveClassNameOf(value));
            });
        case Kind::Dictionary:
            return objectEntry(value.identity(), &value, [&](plist_t dict) {
                std::vector<ArchiveValue> keys, values;
                for (const auto& [k, v] : value.asDictionary()->entries) {
                    keys.push_back(k);
                    values.push_back(v);
                }
                plist_dict_set_item(dict, "NS.keys", uidArray(keys));
                plist_dict_set_item(dict, "NS.objects", uidArray(values));
                return platformClassUid(archiveClassNameOf(value));
            });
        case Kind::Date:
            return objectEntry(nullptr, nullptr, [&](plist_t dict) {
                plist_dict_set_item(dict, "NS.time", plist_new_real(value.asDate()->timeIntervalSinceReferenceDate));
                return platformClassUid("NSDate");
            });
        case Kind::Uuid:
            return objectEntry(nullptr, nullptr, [&](plist_t dict) {
                const auto& b = value.asUuid()->bytes();
                plist_dict_set_item(dict, "NS.uuidbytes", newData(b.data(), b.size()));
                return platformClassUid("NSUUID");
            });
        case Kind::Url:
            return objectEntry(nullptr, nullptr, [&](plist_t dict) {
                const ArchivedUrl& url = *value.asUrl();
                uint64_t base = url.base ? reference(ArchiveValue(ArchivedUrl{*url.base, std::nullopt})) : 0;
                uint64_t relative = reference(ArchiveValue(url.relative));
                plist_dict_set_item(dict, "NS.base", plist_new_uid(base));
                plist_dict_set_item(dict, "NS.relative", plist_new_uid(relative));
                return platformClassUid("NSURL");
            });
        case Kind::Color:
            return objectEntry(nullptr, nullptr, [&](plist_t dict) {
                const Color& c = *value.asColor();
                std::vector<double> components{c.red, c.green, c.blue};
                if (c.alpha != 1) components.push_back(c.alpha);
                std::string text = componentText(components);
                uint64_t space = 0;
                if (!c.iccProfile.empty()) {
                    space = objectEntry(nullptr, nullptr, [&](plist_t spaceDict) {
                        plist_dict_set_item(spaceDict, "NSICC", newData(c.iccProfile.data(), c.iccProfile.size()));
                        return platformClassUid("NSColorSpace");
                    });
                }
                plist_dict_set_item(dict, "NSColorSpace", plist_new_uint(colorSpaceCalibratedRGB));
                // The platform stores the text with its terminating NUL.
                plist_dict_set_item(dict, "NSRGB", newData(text.c_str(), text.size() + 1));
                if (space) plist_dict_set_item(dict, "NSCustomColorSpace", plist_new_uid(space));
                if (c.extendedRange) plist_dict_set_item(dict, colorExtendedRangeKey, plist_new_bool(1));
                return platformClassUid("NSColor");
            });
        case Kind::Vector:
            return objectEntry(nullptr, nullptr, [&](plist_t dict) {
                const auto& comps = value.asVector()->components;
                if (comps.size() > 4)
                    throw Error("The archive can't be written because a vector has more than four components.");
                plist_dict_set_item(dict, vectorCountKey, plist_new_uint(comps.size()));
                for (size_t i = 0; i < comps.size(); ++i)
                    plist_dict_set_item(dict, vectorComponentKeys[i], plist_new_real(comps[i]));
                return classUid(vectorClassName, {vectorClassName, "NSObject"});
            });
        case Kind::Image:
            return objectEntry(nullptr, nullptr, [&](plist_t dict) {
                const auto& bytes = value.asImage()->encodedData;
                plist_dict_set_item(dict, imageDataKey, newData(bytes.data(), bytes.size()));
                return classUid(imageClassName, {imageClassName, "NSObject"});
            });
        case Kind::Object: {
            auto object = value.asObject();
            auto info = ArchiveClassRegistry::shared().infoForClass(object->classForCoder());
            if (!info)
                throw Error(std::string("The archive can't be written because objects of type “") +
                            object->classForCoder().name() + "” have no registered archive class name.");
            return objectEntry(value.identity(), &value, [&](plist_t) {
                object->encodeWithCoder(*owner);
                return classUid(info->className, info->classes);
            });
        }
        }
        return 0;
    }

    KeyedArchiver* owner = nullptr;
};

KeyedArchiver::KeyedArchiver() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }
KeyedArchiver::~KeyedArchiver() = default;

std::vector<uint8_t> KeyedArchiver::archivedDataWithRootObject(const ArchiveValue& root) {
    KeyedArchiver archiver;
    archiver.encodeObject(root, "root");
    return archiver.finishEncoding();
}

void KeyedArchiver::encodeObject(const ArchiveValue& object, const std::string& key) {
    impl_->checkOpen();
    uint64_t uid = impl_->reference(object);
    impl_->set(key, plist_new_uid(uid));
}

void KeyedArchiver::encodeConditionalObject(const ArchiveValue& object, const std::string& key) {
    impl_->checkOpen();
    const void* id = object.identity();
    if (!id) {
        // Plain values have no identity to wait for; they are written as they are.
        encodeObject(object, key);
        return;
    }
    auto it = impl_->identities.find(id);
    if (it != impl_->identities.end()) {
        impl_->set(key, plist_new_uid(it->second));
        return;
    }
    // Not written (yet): `$null` for now, resolved when the archive is finished.
    impl_->set(key, plist_new_uid(0));
    impl_->patches.push_back({impl_->current(), escapedKey(key), id});
    impl_->keepAlive.push_back(object);
}

void KeyedArchiver::encodeInt(int value, const std::string& key) { encodeInt64(value, key); }
void KeyedArchiver::encodeInt32(int32_t value, const std::string& key) { encodeInt64(value, key); }
void KeyedArchiver::encodeInteger(int64_t value, const std::string& key) { encodeInt64(value, key); }
void KeyedArchiver::encodeInt64(int64_t value, const std::string& key) {
    impl_->checkOpen();
    impl_->set(key, plist_new_uint(static_cast<uint64_t>(value)));
}
void KeyedArchiver::encodeBool(bool value, const std::string& key) {
    impl_->checkOpen();
    impl_->set(key, plist_new_bool(value ? 1 : 0));
}
void KeyedArchiver::encodeFloat(float value, const std::string& key) { encodeDouble(value, key); }
void KeyedArchiver::encodeDouble(double value, const std::string& key) {
    impl_->checkOpen();
    impl_->set(key, plist_new_real(value));
}
void KeyedArchiver::encodeBytes(const uint8_t* bytes, size_t length, const std::string& key) {
    impl_->checkOpen();
    if (!bytes) length = 0;
    impl_->set(key, newData(bytes, length));
}

std::vector<uint8_t> KeyedArchiver::finishEncoding() {
    impl_->checkOpen();
    impl_->finished = true;
    for (const auto& patch : impl_->patches) {
        auto it = impl_->identities.find(patch.identity);
        if (it != impl_->identities.end()) plist_dict_set_item(patch.dict, patch.key.c_str(), plist_new_uid(it->second));
    }

    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$version", plist_new_uint(archiveVersion));
    plist_dict_set_item(root, "$archiver", plist_new_string(archiverName));
    plist_dict_set_item(root, "$top", impl_->top);
    impl_->top = nullptr;
    plist_t objects = plist_new_array();
    for (plist_t node : impl_->objects) plist_array_append_item(objects, node);
    impl_->objects.clear();
    plist_dict_set_item(root, "$objects", objects);

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    if (!bytes) throw Error("The archive could not be written as a property list.");
    std::vector<uint8_t> result(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + length);
    plist_to_bin_free(bytes);
    impl_->keepAlive.clear();
    return result;
}

}  // namespace pivora
