#include "platform/archive/KeyedUnarchiver.h"

#include <plist/plist.h>

#include <algorithm>
#include <charconv>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <unordered_map>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/BinaryPlistCheck.h"
#include "platform/foundation/Error.h"

namespace pivora {

using namespace archive_detail;

namespace {

[[noreturn]] void damaged(const std::string& detail) {
    throw Error("The archive can't be read because it is damaged (" + detail + ").");
}

std::string escapedKey(const std::string& key) { return !key.empty() && key[0] == '$' ? "$" + key : key; }

// By pointer and length: the copying getters assert on text with a NUL inside, which a damaged file
// may hold.
std::string stringOf(plist_t node) {
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? std::string(text, length) : std::string();
}

std::vector<uint8_t> dataOf(plist_t node) {
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(node, &length);
    if (!bytes) return {};
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
}

// The items of a list in one pass (lookups by index walk the list each time).
std::vector<plist_t> itemsOf(plist_t list) {
    std::vector<plist_t> items;
    const uint32_t n = plist_array_get_size(list);
    items.reserve(n);
    plist_array_iter it = nullptr;
    plist_array_new_iter(list, &it);
    for (uint32_t i = 0; i < n; ++i) {
        plist_t item = nullptr;
        plist_array_next_item(list, it, &item);
        if (!item) break;
        items.push_back(item);
    }
    std::free(it);
    return items;
}

uint64_t uidOf(plist_t node) {
    uint64_t v = 0;
    plist_get_uid_val(node, &v);
    return v;
}

std::optional<double> realOf(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return static_cast<double>(static_cast<int64_t>(v));
    }
    default: return std::nullopt;
    }
}

// Component text of the platform's colour form: numbers separated by spaces, possibly NUL-ended.
std::vector<double> componentsOf(const std::vector<uint8_t>& bytes) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* end = p + bytes.size();
    std::vector<double> values;
    while (p < end && values.size() < 5) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
        if (p == end || *p == '\0') break;
        double v = 0;
        auto result = std::from_chars(p, end, v);
        if (result.ec != std::errc()) break;
        values.push_back(v);
        p = result.ptr;
    }
    return values;
}

}  // namespace

struct KeyedUnarchiver::Impl {
    using ClassCheck = KeyedUnarchiver::ClassCheck;

    struct Frame {
        plist_t dict;
        std::string className;
    };

    plist_t root = nullptr;
    std::vector<plist_t> objects;
    std::vector<Frame> frames;
    std::vector<std::optional<ArchiveValue>> decoded;
    std::vector<uint8_t> inProgress;
    int depth = 0;
    std::unordered_map<std::string, std::function<std::shared_ptr<KeyedCodable>()>> localClasses;
    // The classes the current decode call asked for; none while plain values are asked for.
    ClassCheck allowed = nullptr;
    // Set when the entry just decoded was a coded object of a class nobody asked for.
    bool refused = false;

    bool isAllowed(const KeyedCodable& object) const { return allowed && allowed(object); }

    ~Impl() {
        // Decoded objects may point at each other in cycles; let their owners decide, but drop ours.
        decoded.clear();
        if (root) plist_free(root);
    }

    plist_t lookup(const std::string& key) const {
        return plist_dict_get_item(frames.back().dict, escapedKey(key).c_str());
    }

    struct DepthGuard {
        Impl& impl;
        explicit DepthGuard(Impl& i) : impl(i) {
            if (++impl.depth > maxNestingDepth) {
                --impl.depth;
                damaged("its objects are nested too deeply");
            }
        }
        ~DepthGuard() { --impl.depth; }
    };

    // A value written in place (a number, a string, bytes) or a UID reference to an entry.
    ArchiveValue valueOfNode(plist_t node) {
        switch (plist_get_node_type(node)) {
        case PLIST_UID: return valueAt(uidOf(node));
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return ArchiveValue::boolean(b != 0);
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return ArchiveValue::integer(static_cast<int64_t>(v));
        }
        case PLIST_REAL: return ArchiveValue::real(*realOf(node));
        case PLIST_STRING: return ArchiveValue(stringOf(node));
        case PLIST_DATA: return ArchiveValue(dataOf(node));
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return ArchiveValue(Date{sec + usec / 1e6});
        }
        case PLIST_ARRAY: {
            DepthGuard guard(*this);
            std::vector<ArchiveValue> items;
            for (plist_t item : itemsOf(node)) items.push_back(valueOfNode(item));
            return ArchiveValue::array(std::move(items));
        }
        default: damaged("a value has a form that no archive uses");
        }
    }

    std::vector<ArchiveValue> elements(plist_t dict, const char* key) {
        plist_t list = plist_dict_get_item(dict, key);
        std::vector<ArchiveValue> items;
        if (!list) return items;
        if (plist_get_node_type(list) != PLIST_ARRAY) damaged(std::string("the “") + key + "” entry is not a list");
        for (plist_t item : itemsOf(list)) items.push_back(valueOfNode(item));
        return items;
    }

    ArchiveValue valueAt(uint64_t uid) {
        if (uid == 0) return {};
        if (uid >= objects.size()) damaged("an object reference points past the end of the object list");
        if (decoded[uid]) {
            // An object decoded for another key is handed out again only where its class is asked for.
            if (auto object = decoded[uid]->asObject(); object && !isAllowed(*object)) return {};
            return *decoded[uid];
        }
        if (inProgress[uid]) damaged("a collection contains itself");
        DepthGuard guard(*this);
        // On an error the entry is left undecoded, so that a class that catches the error for one
        // key can go on reading its other keys.
        struct Unwind {
            Impl& impl;
            uint64_t uid;
            bool done = false;
            ~Unwind() {
                impl.inProgress[uid] = 0;
                if (!done) impl.decoded[uid].reset();
            }
        } unwind{*this, uid};
        inProgress[uid] = 1;
        refused = false;
        ArchiveValue value = decodeEntry(uid);
        if (refused) {
            // Left undecoded, so that a key that does ask for the class can still read it.
            refused = false;
            return {};
        }
        decoded[uid] = value;
        unwind.done = true;
        return value;
    }

    ArchiveValue decodeEntry(uint64_t uid) {
        plist_t node = objects[uid];
        const plist_type type = plist_get_node_type(node);
        if (type == PLIST_UID) damaged("an object entry is a bare reference");
        if (type == PLIST_ARRAY) damaged("an object entry is a bare list");
        if (type != PLIST_DICT) return valueOfNode(node);

        plist_t classRef = plist_dict_get_item(node, "$class");
        if (!classRef || plist_get_node_type(classRef) != PLIST_UID) damaged("an object has no class reference");
        const uint64_t classUid = uidOf(classRef);
        if (classUid == 0 || classUid >= objects.size()) damaged("a class reference is out of range");
        plist_t classDict = objects[classUid];
        plist_t nameNode = plist_get_node_type(classDict) == PLIST_DICT ? plist_dict_get_item(classDict, "$classname") : nullptr;
        if (!nameNode || plist_get_node_type(nameNode) != PLIST_STRING) damaged("a class entry has no class name");
        const std::string className = stringOf(nameNode);

        // The written name first, then the fall-back classes the archive lists after it.
        std::vector<std::string> candidates{className};
        if (plist_t chain = plist_dict_get_item(classDict, "$classes"); chain && plist_get_node_type(chain) == PLIST_ARRAY) {
            for (plist_t item : itemsOf(chain))
                if (plist_get_node_type(item) == PLIST_STRING) candidates.push_back(stringOf(item));
        }
        for (const auto& name : candidates) {
            if (auto local = localClasses.find(name); local != localClasses.end())
                return decodeCodedObject(uid, node, className, local->second);
            if (auto value = decodePlatformValue(uid, node, name)) return *value;
            if (auto info = ArchiveClassRegistry::shared().infoForClassName(name)) {
                if (!info->make)
                    throw Error("The archive can't be read because objects of class “" + name + "” can't be read back.");
                return decodeCodedObject(uid, node, className, info->make);
            }
        }
        throw Error("The archive can't be read because it holds an object of class “" + className +
                    "”, which this version of Pivora doesn't know.");
    }

    ArchiveValue decodeCodedObject(uint64_t uid, plist_t dict, const std::string& className,
                                   const std::function<std::shared_ptr<KeyedCodable>()>& make);

    // The value under a key of the object being decoded, with coded objects of `classes` only.
    ArchiveValue decodeKey(const std::string& key, ClassCheck classes) {
        plist_t node = lookup(key);
        if (!node) return {};
        const ClassCheck outer = allowed;
        allowed = classes;
        struct Restore {
            Impl& impl;
            ClassCheck outer;
            ~Restore() { impl.allowed = outer; }
        } restore{*this, outer};
        return valueOfNode(node);
    }

    std::optional<ArchiveValue> decodePlatformValue(uint64_t uid, plist_t dict, const std::string& name);

    KeyedUnarchiver* owner = nullptr;
};

ArchiveValue KeyedUnarchiver::Impl::decodeCodedObject(uint64_t uid, plist_t dict, const std::string& className,
                                                      const std::function<std::shared_ptr<KeyedCodable>()>& make) {
    std::shared_ptr<KeyedCodable> object = make();
    if (!object) throw Error("The archive can't be read because an object of class “" + className + "” could not be made.");
    if (!isAllowed(*object)) {
        // Made but never read: its initWithCoder, and whatever work that does, does not run.
        refused = true;
        return {};
    }
    // Entered before its keys are read, so that references back to it (cycles) find it.
    ArchiveValue value(object);
    decoded[uid] = value;
    inProgress[uid] = 0;
    frames.push_back({dict, className});
    struct Pop {
        Impl& impl;
        ~Pop() { impl.frames.pop_back(); }
    } pop{*this};
    object->initWithCoder(*owner);
    return value;
}

std::optional<ArchiveValue> KeyedUnarchiver::Impl::decodePlatformValue(uint64_t uid, plist_t dict, const std::string& name) {
    (void)uid;
    auto item = [&](const char* key) { return plist_dict_get_item(dict, key); };
    auto requireType = [&](const char* key, plist_type type) {
        plist_t node = item(key);
        if (!node || plist_get_node_type(node) != type)
            damaged("a “" + name + "” object has no valid “" + key + "” entry");
        return node;
    };

    if (name == "NSArray" || name == "NSMutableArray")
        return ArchiveValue::array(elements(dict, "NS.objects"), name == "NSMutableArray");
    if (name == "NSSet" || name == "NSMutableSet")
        return ArchiveValue::set(elements(dict, "NS.objects"), name == "NSMutableSet");
    if (name == "NSDictionary" || name == "NSMutableDictionary") {
        auto keys = elements(dict, "NS.keys");
        auto values = elements(dict, "NS.objects");
        if (keys.size() != values.size()) damaged("a dictionary has different numbers of keys and values");
        std::vector<std::pair<ArchiveValue, ArchiveValue>> entries;
        entries.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) entries.emplace_back(std::move(keys[i]), std::move(values[i]));
        return ArchiveValue::dictionary(std::move(entries), name == "NSMutableDictionary");
    }
    if (name == "NSString" || name == "NSMutableString") {
        ArchiveValue text = valueOfNode(requireType("NS.string", PLIST_STRING));
        return name == "NSMutableString" ? ArchiveValue::mutableString(*text.asString()) : text;
    }
    if (name == "NSData" || name == "NSMutableData") {
        plist_t node = item("NS.data");
        if (!node) damaged("a data object has no bytes");
        ArchiveValue bytes = valueOfNode(node);
        if (!bytes.asData()) {
            if (bytes.isNone()) return ArchiveValue::mutableData({});
            damaged("a data object holds something other than bytes");
        }
        return name == "NSMutableData" ? ArchiveValue::mutableData(*bytes.asData()) : ArchiveValue(*bytes.asData());
    }
    if (name == "NSNull") return ArchiveValue::null();
    if (name == "NSDate") {
        plist_t node = item("NS.time");
        auto seconds = node ? realOf(node) : std::nullopt;
        if (!seconds) damaged("a date has no time");
        return ArchiveValue(Date{*seconds});
    }
    if (name == "NSUUID") {
        auto bytes = dataOf(requireType("NS.uuidbytes", PLIST_DATA));
        if (bytes.size() != 16) damaged("a UUID does not have 16 bytes");
        std::array<uint8_t, 16> b{};
        std::copy(bytes.begin(), bytes.end(), b.begin());
        return ArchiveValue(Uuid(b));
    }
    if (name == "NSURL") {
        plist_t relativeNode = item("NS.relative");
        ArchiveValue relative = relativeNode ? valueOfNode(relativeNode) : ArchiveValue();
        if (!relative.asString()) damaged("a URL has no text");
        ArchivedUrl url{*relative.asString(), std::nullopt};
        if (plist_t baseNode = item("NS.base")) {
            ArchiveValue base = valueOfNode(baseNode);
            if (const ArchivedUrl* b = base.asUrl()) url.base = b->relative;
            else if (!base.isNone()) damaged("a URL's base is not a URL");
        }
        return ArchiveValue(std::move(url));
    }
    if (name == "NSColor") {
        plist_t spaceNode = item("NSColorSpace");
        uint64_t space = colorSpaceCalibratedRGB;
        if (spaceNode && plist_get_node_type(spaceNode) == PLIST_UINT) plist_get_uint_val(spaceNode, &space);
        Color color;
        if ((space == colorSpaceCalibratedRGB || space == colorSpaceDeviceRGB) && item("NSRGB") &&
            plist_get_node_type(item("NSRGB")) == PLIST_DATA) {
            auto c = componentsOf(dataOf(item("NSRGB")));
            if (c.size() < 3) damaged("a colour has too few components");
            color = Color{c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0, {}, false};
        } else if ((space == colorSpaceCalibratedWhite || space == colorSpaceDeviceWhite) && item("NSWhite") &&
                   plist_get_node_type(item("NSWhite")) == PLIST_DATA) {
            auto c = componentsOf(dataOf(item("NSWhite")));
            if (c.empty()) damaged("a colour has too few components");
            color = Color::white(c[0], c.size() > 1 ? c[1] : 1.0);
        } else {
            // Catalogue, pattern and CMYK colours have no counterpart here: they read as no colour,
            // which callers treat like a value of the wrong kind.
            return ArchiveValue();
        }
        if (plist_t custom = item("NSCustomColorSpace")) {
            ArchiveValue spaceValue = valueOfNode(custom);
            if (const ArchiveDictionary* d = spaceValue.asDictionary()) {
                if (const ArchiveValue* icc = d->valueForKey("NSICC"); icc && icc->asData())
                    color.iccProfile.assign(icc->asData()->begin(), icc->asData()->end());
            }
        }
        if (plist_t ext = item(colorExtendedRangeKey); ext && plist_get_node_type(ext) == PLIST_BOOLEAN) {
            uint8_t b = 0;
            plist_get_bool_val(ext, &b);
            color.extendedRange = b != 0;
        }
        return ArchiveValue(std::move(color));
    }
    if (name == "NSColorSpace") {
        // Only meaningful inside a colour; handed back as a dictionary of its profile.
        std::vector<std::pair<std::string, ArchiveValue>> entries;
        if (plist_t icc = item("NSICC"); icc && plist_get_node_type(icc) == PLIST_DATA)
            entries.emplace_back("NSICC", ArchiveValue(dataOf(icc)));
        return ArchiveValue::stringDictionary(std::move(entries));
    }
    if (name == vectorClassName) {
        uint64_t count = 0;
        plist_get_uint_val(requireType(vectorCountKey, PLIST_UINT), &count);
        if (count > 4) damaged("a vector has more than four components");
        ArchivedVector vector;
        for (uint64_t i = 0; i < count; ++i) {
            plist_t c = item(vectorComponentKeys[i]);
            auto v = c ? realOf(c) : std::nullopt;
            if (!v) damaged("a vector is missing a component");
            vector.components.push_back(*v);
        }
        return ArchiveValue(std::move(vector));
    }
    // The platform's boxed values and images have no reader here (ours use the classes above); they
    // read as nothing, like a value of the wrong kind, so that the rest of a document still opens.
    if (name == "NSValue" || name == "NSImage") return ArchiveValue();
    if (name == imageClassName) return ArchiveValue(ArchivedImage{dataOf(requireType(imageDataKey, PLIST_DATA))});
    return std::nullopt;
}

KeyedUnarchiver::KeyedUnarchiver(const std::vector<uint8_t>& data) : KeyedUnarchiver(data.data(), data.size()) {}

KeyedUnarchiver::KeyedUnarchiver(const uint8_t* data, size_t size) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    if (!data || size == 0) throw Error("The archive can't be read because it is empty.");
    archive_detail::checkBinaryPlist(data, size);
    plist_from_bin(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), &impl_->root);
    plist_t root = impl_->root;
    if (!root) damaged("the property list could not be parsed");
    if (plist_get_node_type(root) != PLIST_DICT) throw Error("The data can't be read because it is not a keyed archive.");

    plist_t archiver = plist_dict_get_item(root, "$archiver");
    if (!archiver || plist_get_node_type(archiver) != PLIST_STRING || stringOf(archiver) != archiverName)
        throw Error("The data can't be read because it is not a keyed archive.");
    plist_t top = plist_dict_get_item(root, "$top");
    plist_t objects = plist_dict_get_item(root, "$objects");
    if (!top || plist_get_node_type(top) != PLIST_DICT) damaged("it has no top-level keys");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY) damaged("it has no object list");

    impl_->objects = itemsOf(objects);
    if (impl_->objects.size() != plist_array_get_size(objects)) damaged("its object list is shorter than it says");
    const size_t count = impl_->objects.size();
    impl_->decoded.resize(count);
    impl_->inProgress.resize(count, 0);
    impl_->frames.push_back({top, {}});
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

ArchiveValue KeyedUnarchiver::unarchiveTopLevelObject(const std::vector<uint8_t>& data) {
    KeyedUnarchiver unarchiver(data);
    return unarchiver.decodeObject("root");
}

void KeyedUnarchiver::setFactoryForClassName(const std::string& archivedName,
                                             std::function<std::shared_ptr<KeyedCodable>()> make) {
    impl_->localClasses.insert_or_assign(archivedName, std::move(make));
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const { return impl_->lookup(key) != nullptr; }

ArchiveValue KeyedUnarchiver::decodeObject(const std::string& key) { return impl_->decodeKey(key, nullptr); }

ArchiveValue KeyedUnarchiver::decodeObjectAllowing(const std::string& key, ClassCheck allowed) {
    return impl_->decodeKey(key, allowed);
}

bool KeyedUnarchiver::decodeBool(const std::string& key) { return decodeObject(key).asBool().value_or(false); }

namespace {
template <class T>
T saturated(std::optional<int64_t> v) {
    if (!v) return 0;
    if (*v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    if (*v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    return static_cast<T>(*v);
}
}  // namespace

int KeyedUnarchiver::decodeInt(const std::string& key) { return saturated<int>(decodeObject(key).asInteger()); }
int32_t KeyedUnarchiver::decodeInt32(const std::string& key) { return saturated<int32_t>(decodeObject(key).asInteger()); }
int64_t KeyedUnarchiver::decodeInteger(const std::string& key) { return decodeObject(key).asInteger().value_or(0); }
int64_t KeyedUnarchiver::decodeInt64(const std::string& key) { return decodeObject(key).asInteger().value_or(0); }
float KeyedUnarchiver::decodeFloat(const std::string& key) {
    return static_cast<float>(decodeObject(key).asDouble().value_or(0));
}
double KeyedUnarchiver::decodeDouble(const std::string& key) { return decodeObject(key).asDouble().value_or(0); }

std::vector<uint8_t> KeyedUnarchiver::decodeBytes(const std::string& key) {
    ArchiveValue value = decodeObject(key);
    if (const auto* bytes = value.asData()) return *bytes;
    return {};
}

std::optional<std::string> KeyedUnarchiver::decodeString(const std::string& key) {
    ArchiveValue value = decodeObject(key);
    if (const auto* text = value.asString()) return *text;
    return std::nullopt;
}

std::optional<double> KeyedUnarchiver::decodeNumber(const std::string& key) { return decodeObject(key).asDouble(); }

std::vector<std::string> KeyedUnarchiver::allKeys() const {
    std::vector<std::string> keys;
    plist_t dict = impl_->frames.back().dict;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (!key) break;
        std::string k = key;
        std::free(key);
        if (k == "$class") continue;
        if (k.size() > 1 && k[0] == '$' && k[1] == '$') k.erase(0, 1);
        keys.push_back(std::move(k));
    }
    std::free(it);
    return keys;
}

std::string KeyedUnarchiver::decodingClassName() const { return impl_->frames.back().className; }

std::string KeyedUnarchiver::archivedClassNameForKey(const std::string& key) const {
    plist_t node = impl_->lookup(key);
    if (!node || plist_get_node_type(node) != PLIST_UID) return {};
    const uint64_t uid = uidOf(node);
    if (uid == 0 || uid >= impl_->objects.size()) return {};
    plist_t entry = impl_->objects[uid];
    if (plist_get_node_type(entry) != PLIST_DICT) return {};
    plist_t classRef = plist_dict_get_item(entry, "$class");
    if (!classRef || plist_get_node_type(classRef) != PLIST_UID) return {};
    const uint64_t classUid = uidOf(classRef);
    if (classUid >= impl_->objects.size() || plist_get_node_type(impl_->objects[classUid]) != PLIST_DICT) return {};
    plist_t name = plist_dict_get_item(impl_->objects[classUid], "$classname");
    return name && plist_get_node_type(name) == PLIST_STRING ? stringOf(name) : std::string();
}

}  // namespace pivora
