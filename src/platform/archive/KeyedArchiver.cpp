#include "platform/archive/KeyedArchiver.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/BinaryPlistWriter.h"
#include "platform/foundation/Error.h"

namespace pivora {

using namespace archive_detail;

namespace {

using Ref = BinaryPlistWriter::Ref;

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

// Readers refuse text with a NUL inside (and many cut it short), so it is refused here first.
const std::string& checkedText(const std::string& text) {
    if (text.find('\0') != std::string::npos)
        throw Error("The archive can't be written because a text holds a NUL character.");
    return text;
}

// The `$objects` index of every object and collection written so far, by address. Open addressing
// with linear probing: archives hold hundreds of thousands of objects, and a lookup should cost one
// cache line, not a walk through allocated nodes.
class IdentityTable {
public:
    IdentityTable() : slots_(1024) {}

    const uint64_t* find(const void* identity) const {
        for (size_t i = slotOf(identity);; i = (i + 1) & (slots_.size() - 1)) {
            if (!slots_[i].identity) return nullptr;
            if (slots_[i].identity == identity) return &slots_[i].uid;
        }
    }

    void insert(const void* identity, uint64_t uid) {
        size_t i = slotOf(identity);
        while (slots_[i].identity && slots_[i].identity != identity) i = (i + 1) & (slots_.size() - 1);
        if (!slots_[i].identity) ++used_;
        slots_[i] = {identity, uid};
        if (used_ * 2 > slots_.size()) grow();
    }

private:
    struct Slot {
        const void* identity = nullptr;
        uint64_t uid = 0;
    };

    size_t slotOf(const void* identity) const {
        const uint64_t h = (reinterpret_cast<uintptr_t>(identity) >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 20) & (slots_.size() - 1);
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.identity) insert(slot.identity, slot.uid);
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

}  // namespace

struct KeyedArchiver::Impl {
    // One key of a dictionary still being filled (an object's keys, or the top-level keys): the
    // dictionary's number, the key's reference to a string in the property list and the value's
    // reference. Entries of all dictionaries go into one list, in the order they were written, and
    // are grouped by dictionary when the archive is finished.
    struct DictEntry {
        uint32_t dict;
        Ref key;
        Ref value;
    };
    // One entry of `$objects`: a value already in the property list, or a dictionary still open.
    struct Entry {
        bool isDict;
        uint32_t index;  // a dictionary's number, or a property-list reference
    };
    struct ConditionalPatch {
        size_t entry;
        const void* identity;
    };

    BinaryPlistWriter writer;
    std::vector<Entry> objects;
    std::vector<DictEntry> entries;
    uint32_t dictCount = 1;               // dictionary 0 holds the top-level keys
    std::vector<uint32_t> containers{0};  // the dictionary the current writes go to
    IdentityTable identities;
    std::vector<std::shared_ptr<const void>> keepAlive;  // so that no identity is reused while we archive
    // Equal strings and numbers share one `$objects` entry: the writer already finds equal leaves,
    // so the entry is looked up by the leaf's reference.
    std::vector<uint32_t> entryOfLeaf;  // property-list reference -> `$objects` index, 0 when none
    std::unordered_map<std::string, uint64_t> classes;
    uint64_t nullObject = 0;
    std::vector<ConditionalPatch> patches;
    int depth = 0;
    bool finished = false;

    Impl() { append(writer.string(nullMarker)); }

    void checkOpen() const {
        if (finished) throw Error("The archive was already finished, so nothing more can be written to it.");
    }

    uint32_t newDict() {
        if (dictCount == std::numeric_limits<uint32_t>::max())
            throw Error("The archive can't be written because it holds too many objects.");
        return dictCount++;
    }
    void setIn(uint32_t dict, const char* key, Ref value) { entries.push_back({dict, writer.string(key), value}); }
    void set(const std::string& key, Ref value) {
        entries.push_back({containers.back(), writer.string(checkedText(escapedKey(key))), value});
    }

    uint64_t append(Ref value) {
        objects.push_back({false, value});
        return objects.size() - 1;
    }

    uint64_t classUid(const std::string& name, const std::vector<std::string>& chain) {
        auto it = classes.find(name);
        if (it != classes.end()) return it->second;
        const uint32_t dict = newDict();
        setIn(dict, "$classname", writer.string(checkedText(name)));
        std::vector<Ref> list;
        for (const auto& c : chain) list.push_back(writer.string(checkedText(c)));
        setIn(dict, "$classes", writer.array(list));
        objects.push_back({true, dict});
        const uint64_t uid = objects.size() - 1;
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

    uint64_t sharedEntry(Ref leaf) {
        if (leaf >= entryOfLeaf.size()) entryOfLeaf.resize(std::max<size_t>(leaf + 1, entryOfLeaf.size() * 2), 0);
        if (uint32_t known = entryOfLeaf[leaf]) return known;
        const uint64_t uid = append(leaf);
        entryOfLeaf[leaf] = static_cast<uint32_t>(uid);
        return uid;
    }

    // Writes an object's dictionary: reserves its UID first so that references met while its
    // contents are written (cycles) resolve to it, then fills it through `fill`.
    template <class Fill>
    uint64_t objectEntry(const void* identity, const ArchiveValue* keep, Fill&& fill) {
        if (depth >= maxNestingDepth)
            throw Error("The archive can't be written because its objects are nested too deeply.");
        const uint32_t dict = newDict();
        objects.push_back({true, dict});
        const uint64_t uid = objects.size() - 1;
        if (identity) {
            identities.insert(identity, uid);
            keepAlive.push_back(keep->identityOwner());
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
        setIn(dict, "$class", writer.uid(classRef));
        return uid;
    }

    Ref uidArray(const std::vector<ArchiveValue>& items) {
        std::vector<Ref> refs;
        refs.reserve(items.size());
        for (const auto& item : items) refs.push_back(writer.uid(reference(item)));
        return writer.array(refs);
    }

    Ref text(const std::string& value) { return writer.string(checkedText(value)); }
    Ref bytes(const std::vector<uint8_t>& value) { return writer.data(value.data(), value.size()); }

    uint64_t reference(const ArchiveValue& value) {
        using Kind = ArchiveValue::Kind;
        if (const void* id = value.identity()) {
            if (const uint64_t* known = identities.find(id)) return *known;
        }
        switch (value.kind()) {
        case Kind::None: return 0;
        case Kind::Null:
            if (!nullObject)
                nullObject = objectEntry(nullptr, nullptr, [&](uint32_t) { return platformClassUid("NSNull"); });
            return nullObject;
        case Kind::Boolean: return sharedEntry(writer.boolean(*value.asBool()));
        case Kind::Integer: return sharedEntry(writer.integer(*value.asInteger()));
        case Kind::Real: return sharedEntry(writer.real(*value.asDouble()));
        case Kind::String: {
            const std::string& string = *value.asString();
            if (value.isMutable()) {
                return objectEntry(nullptr, nullptr, [&](uint32_t dict) {
                    setIn(dict, "NS.string", text(string));
                    return platformClassUid("NSMutableString");
                });
            }
            return sharedEntry(text(string));
        }
        case Kind::Data: {
            const auto& data = *value.asData();
            if (!value.isMutable()) return append(bytes(data));
            return objectEntry(nullptr, nullptr, [&](uint32_t dict) {
                setIn(dict, "NS.data", bytes(data));
                return platformClassUid("NSMutableData");
            });
        }
        case Kind::Array:
        case Kind::Set:
            return objectEntry(value.identity(), &value, [&](uint32_t dict) {
                const auto* items = value.kind() == Kind::Array ? value.asArray() : value.asSet();
                const Ref list = uidArray(*items);
                setIn(dict, "NS.objects", list);
                return platformClassUid(archiveClassNameOf(value));
            });
        case Kind::Dictionary:
            return objectEntry(value.identity(), &value, [&](uint32_t dict) {
                std::vector<ArchiveValue> keys, values;
                for (const auto& [k, v] : value.asDictionary()->entries) {
                    keys.push_back(k);
                    values.push_back(v);
                }
                const Ref keyList = uidArray(keys);
                const Ref valueList = uidArray(values);
                setIn(dict, "NS.keys", keyList);
                setIn(dict, "NS.objects", valueList);
                return platformClassUid(archiveClassNameOf(value));
            });
        case Kind::Date:
            return objectEntry(nullptr, nullptr, [&](uint32_t dict) {
                setIn(dict, "NS.time", writer.real(value.asDate()->timeIntervalSinceReferenceDate));
                return platformClassUid("NSDate");
            });
        case Kind::Uuid:
            return objectEntry(nullptr, nullptr, [&](uint32_t dict) {
                const auto& b = value.asUuid()->bytes();
                setIn(dict, "NS.uuidbytes", writer.data(b.data(), b.size()));
                return platformClassUid("NSUUID");
            });
        case Kind::Url:
            return objectEntry(nullptr, nullptr, [&](uint32_t dict) {
                const ArchivedUrl& url = *value.asUrl();
                uint64_t base = url.base ? reference(ArchiveValue(ArchivedUrl{*url.base, std::nullopt})) : 0;
                uint64_t relative = reference(ArchiveValue(url.relative));
                setIn(dict, "NS.base", writer.uid(base));
                setIn(dict, "NS.relative", writer.uid(relative));
                return platformClassUid("NSURL");
            });
        case Kind::Color:
            return objectEntry(nullptr, nullptr, [&](uint32_t dict) {
                const Color& c = *value.asColor();
                std::vector<double> components{c.red, c.green, c.blue};
                if (c.alpha != 1) components.push_back(c.alpha);
                std::string rgb = componentText(components);
                uint64_t space = 0;
                if (!c.iccProfile.empty()) {
                    space = objectEntry(nullptr, nullptr, [&](uint32_t spaceDict) {
                        setIn(spaceDict, "NSICC", writer.data(c.iccProfile.data(), c.iccProfile.size()));
                        return platformClassUid("NSColorSpace");
                    });
                }
                setIn(dict, "NSColorSpace", writer.integer(colorSpaceCalibratedRGB));
                // The platform stores the text with its terminating NUL.
                setIn(dict, "NSRGB", writer.data(rgb.c_str(), rgb.size() + 1));
                if (space) setIn(dict, "NSCustomColorSpace", writer.uid(space));
                if (c.extendedRange) setIn(dict, colorExtendedRangeKey, writer.boolean(true));
                return platformClassUid("NSColor");
            });
        case Kind::Vector:
            return objectEntry(nullptr, nullptr, [&](uint32_t dict) {
                const auto& comps = value.asVector()->components;
                if (comps.size() > 4)
                    throw Error("The archive can't be written because a vector has more than four components.");
                setIn(dict, vectorCountKey, writer.integer(static_cast<int64_t>(comps.size())));
                for (size_t i = 0; i < comps.size(); ++i) setIn(dict, vectorComponentKeys[i], writer.real(comps[i]));
                return classUid(vectorClassName, {vectorClassName, "NSObject"});
            });
        case Kind::Image:
            return objectEntry(nullptr, nullptr, [&](uint32_t dict) {
                setIn(dict, imageDataKey, bytes(value.asImage()->encodedData));
                return classUid(imageClassName, {imageClassName, "NSObject"});
            });
        case Kind::Object: {
            auto object = value.asObject();
            auto info = ArchiveClassRegistry::shared().infoForClass(object->classForCoder());
            if (!info)
                throw Error(std::string("The archive can't be written because objects of type “") +
                            object->classForCoder().name() + "” have no registered archive class name.");
            return objectEntry(value.identity(), &value, [&](uint32_t) {
                object->encodeWithCoder(*owner);
                return classUid(info->className, info->classes);
            });
        }
        }
        return 0;
    }

    // A dictionary's entries with each key once: a key written again keeps its first place and
    // takes the value written last. `seen` and `place` are indexed by key reference.
    void uniqueEntries(const DictEntry* begin, const DictEntry* end, std::vector<uint32_t>& seen,
                       std::vector<uint32_t>& place, std::vector<std::pair<Ref, Ref>>& out) const {
        out.clear();
        if (end - begin <= 16) {
            // Most objects have a handful of keys: a look through those written so far is cheapest.
            for (const DictEntry* e = begin; e != end; ++e) {
                auto same = std::find_if(out.begin(), out.end(), [&](const auto& kv) { return kv.first == e->key; });
                if (same != out.end()) same->second = e->value;
                else out.emplace_back(e->key, e->value);
            }
            return;
        }
        if (seen.empty()) {
            seen.assign(writer.objectCount(), std::numeric_limits<uint32_t>::max());
            place.assign(writer.objectCount(), 0);
        }
        for (const DictEntry* e = begin; e != end; ++e) {
            if (seen[e->key] == e->dict) {
                out[place[e->key]].second = e->value;
                continue;
            }
            seen[e->key] = e->dict;
            place[e->key] = static_cast<uint32_t>(out.size());
            out.emplace_back(e->key, e->value);
        }
    }

    std::vector<uint8_t> finish() {
        for (const auto& patch : patches) {
            if (const uint64_t* known = identities.find(patch.identity))
                entries[patch.entry].value = writer.uid(*known);
        }
        const Ref version = writer.integer(archiveVersion);
        const Ref archiver = writer.string(archiverName);

        // Entries grouped by dictionary, keeping their order within each (a counting sort).
        std::vector<size_t> start(size_t{dictCount} + 1, 0);
        for (const DictEntry& e : entries) ++start[e.dict + 1];
        for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        std::vector<DictEntry> grouped(entries.size());
        {
            std::vector<size_t> next(start.begin(), start.end() - 1);
            for (const DictEntry& e : entries) grouped[next[e.dict]++] = e;
        }
        entries.clear();
        entries.shrink_to_fit();

        // Made when a large dictionary needs them: every key is in the property list by the time the
        // first dictionary is written, so they cover every key reference.
        std::vector<uint32_t> seen, place;
        std::vector<std::pair<Ref, Ref>> unique;
        auto dictionary = [&](uint32_t d) {
            uniqueEntries(grouped.data() + start[d], grouped.data() + start[d + 1], seen, place, unique);
            return writer.dictionary(unique);
        };
        std::vector<Ref> list;
        list.reserve(objects.size());
        for (const Entry& entry : objects) list.push_back(entry.isDict ? dictionary(entry.index) : entry.index);
        const Ref top = dictionary(0);
        const Ref objectList = writer.array(list);
        const std::pair<Ref, Ref> root[] = {{writer.string("$version"), version},
                                            {writer.string("$archiver"), archiver},
                                            {writer.string("$top"), top},
                                            {writer.string("$objects"), objectList}};
        const Ref rootRef = writer.dictionary(root, 4);
        return writer.finish(rootRef);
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
    impl_->set(key, impl_->writer.uid(uid));
}

void KeyedArchiver::encodeConditionalObject(const ArchiveValue& object, const std::string& key) {
    impl_->checkOpen();
    const void* id = object.identity();
    if (!id) {
        // Plain values have no identity to wait for; they are written as they are.
        encodeObject(object, key);
        return;
    }
    if (const uint64_t* known = impl_->identities.find(id)) {
        impl_->set(key, impl_->writer.uid(*known));
        return;
    }
    // Not written (yet): `$null` for now, resolved when the archive is finished.
    impl_->set(key, impl_->writer.uid(0));
    impl_->patches.push_back({impl_->entries.size() - 1, id});
    impl_->keepAlive.push_back(object.identityOwner());
}

void KeyedArchiver::encodeInt(int value, const std::string& key) { encodeInt64(value, key); }
void KeyedArchiver::encodeInt32(int32_t value, const std::string& key) { encodeInt64(value, key); }
void KeyedArchiver::encodeInteger(int64_t value, const std::string& key) { encodeInt64(value, key); }
void KeyedArchiver::encodeInt64(int64_t value, const std::string& key) {
    impl_->checkOpen();
    impl_->set(key, impl_->writer.integer(value));
}
void KeyedArchiver::encodeBool(bool value, const std::string& key) {
    impl_->checkOpen();
    impl_->set(key, impl_->writer.boolean(value));
}
void KeyedArchiver::encodeFloat(float value, const std::string& key) { encodeDouble(value, key); }
void KeyedArchiver::encodeDouble(double value, const std::string& key) {
    impl_->checkOpen();
    impl_->set(key, impl_->writer.real(value));
}
void KeyedArchiver::encodeBytes(const uint8_t* bytes, size_t length, const std::string& key) {
    impl_->checkOpen();
    if (!bytes) length = 0;
    impl_->set(key, impl_->writer.data(bytes, length));
}

std::vector<uint8_t> KeyedArchiver::finishEncoding() {
    impl_->checkOpen();
    impl_->finished = true;
    auto result = impl_->finish();
    impl_->keepAlive.clear();
    return result;
}

}  // namespace pivora
