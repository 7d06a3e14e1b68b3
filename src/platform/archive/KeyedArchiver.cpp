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

    // Objects made one after another sit near each other in memory, and are mostly archived in the
    // order they were made: slots follow the address (with its high bits folded in), so that
    // neighbours share cache lines instead of each lookup landing somewhere new.
    size_t slotOf(const void* identity) const {
        const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(identity));
        return static_cast<size_t>((address >> 4) ^ (address >> 28)) & (slots_.size() - 1);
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
    // One key of a dictionary still being filled: the key's reference to a string in the property
    // list and the value's reference. The open dictionaries (the top-level keys at the bottom, then
    // each object being encoded inside the one before) keep their keys on one stack: an object's
    // keys are the top of it, and when the object is done its dictionary is written and its keys
    // are dropped, so the stack stays as small as the nesting.
    struct DictEntry {
        Ref key;
        Ref value;
    };
    // A key given an object that was not written yet (a conditional object): its value is `$null`
    // until the archive is finished. `entry` is its place on the stack while its dictionary is
    // open; then `dictionary` and `position` say where the value stands in the written one.
    struct ConditionalPatch {
        size_t entry;
        const void* identity;
        Ref dictionary = 0;
        uint32_t position = 0;
        bool written = false;
    };
    static constexpr Ref unfinished = std::numeric_limits<Ref>::max();

    BinaryPlistWriter writer;
    std::vector<Ref> objects;  // `$objects`; an object's entry is `unfinished` until it is done
    std::vector<DictEntry> entries;
    IdentityTable identities;
    std::vector<std::shared_ptr<const void>> keepAlive;  // so that no identity is reused while we archive
    // Equal strings and numbers share one `$objects` entry: the writer already finds equal leaves,
    // so the entry is found through the leaf's reference (see sharedEntry).
    std::unordered_map<std::string, uint64_t> classes;
    uint64_t nullObject = 0;
    std::vector<ConditionalPatch> patches;
    std::vector<size_t> openPatches;  // those whose dictionaries are still open, by rising `entry`
    // For dictionaries with many keys: the last dictionary (by `closed`) each key reference was
    // seen in, and its place there.
    std::vector<uint32_t> seen, place;
    uint32_t closed = 0;
    std::vector<std::pair<Ref, Ref>> unique;
    Ref classKey;
    int depth = 0;
    bool finished = false;

    Impl() {
        append(writer.string(nullMarker));
        classKey = writer.string("$class");
    }

    void checkOpen() const {
        if (finished) throw Error("The archive was already finished, so nothing more can be written to it.");
    }

    void setIn(const char* key, Ref value) { entries.push_back({writer.string(key), value}); }
    void set(const std::string& key, Ref value) {
        entries.push_back({writer.string(checkedText(escapedKey(key))), value});
    }

    uint64_t append(Ref value) {
        if (objects.size() >= std::numeric_limits<uint32_t>::max())
            throw Error("The archive can't be written because it holds too many objects.");
        objects.push_back(value);
        return objects.size() - 1;
    }

    uint64_t classUid(const std::string& name, const std::vector<std::string>& chain) {
        auto it = classes.find(name);
        if (it != classes.end()) return it->second;
        std::vector<Ref> list;
        for (const auto& c : chain) list.push_back(writer.string(checkedText(c)));
        const std::pair<Ref, Ref> keys[] = {{writer.string("$classname"), writer.string(checkedText(name))},
                                            {writer.string("$classes"), writer.array(list)}};
        const uint64_t uid = append(writer.dictionary(keys, 2));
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

    // The leaf's `$objects` index is kept as the writer's note on the leaf (0 when none).
    uint64_t sharedEntry(Ref leaf) {
        if (const uint32_t known = writer.note(leaf)) return known;
        const uint64_t uid = append(leaf);
        writer.note(leaf) = static_cast<uint32_t>(uid);
        return uid;
    }

    // Writes an object's dictionary: reserves its UID first so that references met while its
    // contents are written (cycles) resolve to it, has `fill` push its keys, and writes the
    // dictionary once they are all there.
    template <class Fill>
    uint64_t objectEntry(const void* identity, const ArchiveValue* keep, Fill&& fill) {
        if (depth >= maxNestingDepth)
            throw Error("The archive can't be written because its objects are nested too deeply.");
        const uint64_t uid = append(unfinished);
        if (identity) {
            identities.insert(identity, uid);
            keepAlive.push_back(keep->identityOwner());
        }
        ++depth;
        const size_t begin = entries.size();
        struct Restore {
            Impl& impl;
            ~Restore() { --impl.depth; }
        } restore{*this};
        const uint64_t classRef = fill();
        entries.push_back({classKey, writer.uid(classRef)});
        objects[uid] = closeDictionary(begin);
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
                nullObject = objectEntry(nullptr, nullptr, [&] { return platformClassUid("NSNull"); });
            return nullObject;
        case Kind::Boolean: return sharedEntry(writer.boolean(*value.asBool()));
        case Kind::Integer: return sharedEntry(writer.integer(*value.asInteger()));
        case Kind::Real: return sharedEntry(writer.real(*value.asDouble()));
        case Kind::String: {
            const std::string& string = *value.asString();
            if (value.isMutable()) {
                return objectEntry(nullptr, nullptr, [&] {
                    setIn("NS.string", text(string));
                    return platformClassUid("NSMutableString");
                });
            }
            return sharedEntry(text(string));
        }
        case Kind::Data: {
            const auto& data = *value.asData();
            if (!value.isMutable()) return append(bytes(data));
            return objectEntry(nullptr, nullptr, [&] {
                setIn("NS.data", bytes(data));
                return platformClassUid("NSMutableData");
            });
        }
        case Kind::Array:
        case Kind::Set:
            return objectEntry(value.identity(), &value, [&] {
                const auto* items = value.kind() == Kind::Array ? value.asArray() : value.asSet();
                const Ref list = uidArray(*items);
                setIn("NS.objects", list);
                return platformClassUid(archiveClassNameOf(value));
            });
        case Kind::Dictionary:
            return objectEntry(value.identity(), &value, [&] {
                std::vector<ArchiveValue> keys, values;
                for (const auto& [k, v] : value.asDictionary()->entries) {
                    keys.push_back(k);
                    values.push_back(v);
                }
                const Ref keyList = uidArray(keys);
                const Ref valueList = uidArray(values);
                setIn("NS.keys", keyList);
                setIn("NS.objects", valueList);
                return platformClassUid(archiveClassNameOf(value));
            });
        case Kind::Date:
            return objectEntry(nullptr, nullptr, [&] {
                setIn("NS.time", writer.real(value.asDate()->timeIntervalSinceReferenceDate));
                return platformClassUid("NSDate");
            });
        case Kind::Uuid:
            return objectEntry(nullptr, nullptr, [&] {
                const auto& b = value.asUuid()->bytes();
                setIn("NS.uuidbytes", writer.data(b.data(), b.size()));
                return platformClassUid("NSUUID");
            });
        case Kind::Url:
            return objectEntry(nullptr, nullptr, [&] {
                const ArchivedUrl& url = *value.asUrl();
                uint64_t base = url.base ? reference(ArchiveValue(ArchivedUrl{*url.base, std::nullopt})) : 0;
                uint64_t relative = reference(ArchiveValue(url.relative));
                setIn("NS.base", writer.uid(base));
                setIn("NS.relative", writer.uid(relative));
                return platformClassUid("NSURL");
            });
        case Kind::Color:
            return objectEntry(nullptr, nullptr, [&] {
                const Color& c = *value.asColor();
                std::vector<double> components{c.red, c.green, c.blue};
                if (c.alpha != 1) components.push_back(c.alpha);
                std::string rgb = componentText(components);
                uint64_t space = 0;
                if (!c.iccProfile.empty()) {
                    space = objectEntry(nullptr, nullptr, [&] {
                        setIn("NSICC", writer.data(c.iccProfile.data(), c.iccProfile.size()));
                        return platformClassUid("NSColorSpace");
                    });
                }
                setIn("NSColorSpace", writer.integer(colorSpaceCalibratedRGB));
                // The platform stores the text with its terminating NUL.
                setIn("NSRGB", writer.data(rgb.c_str(), rgb.size() + 1));
                if (space) setIn("NSCustomColorSpace", writer.uid(space));
                if (c.extendedRange) setIn(colorExtendedRangeKey, writer.boolean(true));
                return platformClassUid("NSColor");
            });
        case Kind::Vector:
            return objectEntry(nullptr, nullptr, [&] {
                const auto& comps = value.asVector()->components;
                if (comps.size() > 4)
                    throw Error("The archive can't be written because a vector has more than four components.");
                setIn(vectorCountKey, writer.integer(static_cast<int64_t>(comps.size())));
                for (size_t i = 0; i < comps.size(); ++i) setIn(vectorComponentKeys[i], writer.real(comps[i]));
                return classUid(vectorClassName, {vectorClassName, "NSObject"});
            });
        case Kind::Image:
            return objectEntry(nullptr, nullptr, [&] {
                setIn(imageDataKey, bytes(value.asImage()->encodedData));
                return classUid(imageClassName, {imageClassName, "NSObject"});
            });
        case Kind::Object: {
            auto object = value.asObject();
            auto info = ArchiveClassRegistry::shared().infoForClass(object->classForCoder());
            if (!info)
                throw Error(std::string("The archive can't be written because objects of type “") +
                            object->classForCoder().name() + "” have no registered archive class name.");
            return objectEntry(value.identity(), &value, [&] {
                object->encodeWithCoder(*owner);
                return classUid(info->className, info->classes);
            });
        }
        }
        return 0;
    }

    // The open dictionary's keys from `begin` to the top of the stack, each once: a key written
    // again keeps its first place and takes the value written last.
    void uniqueEntries(size_t begin) {
        unique.clear();
        const DictEntry* first = entries.data() + begin;
        const DictEntry* end = entries.data() + entries.size();
        if (end - first <= 16) {
            // Most objects have a handful of keys: a look through those written so far is cheapest.
            for (const DictEntry* e = first; e != end; ++e) {
                auto same = std::find_if(unique.begin(), unique.end(), [&](const auto& kv) { return kv.first == e->key; });
                if (same != unique.end()) same->second = e->value;
                else unique.emplace_back(e->key, e->value);
            }
            return;
        }
        if (seen.size() < writer.objectCount()) {
            seen.resize(writer.objectCount() * 2, std::numeric_limits<uint32_t>::max());
            place.resize(seen.size(), 0);
        }
        ++closed;
        for (const DictEntry* e = first; e != end; ++e) {
            if (seen[e->key] == closed) {
                unique[place[e->key]].second = e->value;
                continue;
            }
            seen[e->key] = closed;
            place[e->key] = static_cast<uint32_t>(unique.size());
            unique.emplace_back(e->key, e->value);
        }
    }

    // Writes the open dictionary whose keys start at `begin` and drops them from the stack.
    Ref closeDictionary(size_t begin) {
        uniqueEntries(begin);
        const Ref dictionary = writer.dictionary(unique);
        // Conditional values given in this dictionary (the open ones from the top of the stack
        // down to `begin`): where they stand in it, unless the key was given another value later.
        while (!openPatches.empty() && patches[openPatches.back()].entry >= begin) {
            ConditionalPatch& patch = patches[openPatches.back()];
            openPatches.pop_back();
            const Ref key = entries[patch.entry].key;
            bool overwritten = false;
            for (size_t e = patch.entry + 1; e < entries.size() && !overwritten; ++e) overwritten = entries[e].key == key;
            if (overwritten) continue;
            const auto at = std::find_if(unique.begin(), unique.end(), [&](const auto& kv) { return kv.first == key; });
            patch.dictionary = dictionary;
            patch.position = static_cast<uint32_t>(at - unique.begin());
            patch.written = true;
        }
        entries.resize(begin);
        return dictionary;
    }

    std::vector<uint8_t> finish() {
        const Ref version = writer.integer(archiveVersion);
        const Ref archiver = writer.string(archiverName);
        const Ref top = closeDictionary(0);
        for (const auto& patch : patches) {
            if (!patch.written) continue;
            if (const uint64_t* known = identities.find(patch.identity))
                writer.setDictionaryValue(patch.dictionary, patch.position, writer.uid(*known));
        }
        const Ref objectList = writer.array(objects);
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
    impl_->openPatches.push_back(impl_->patches.size());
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
