// KeyedUnarchiver reads a keyed archive written by KeyedArchiver or by the platform's own keyed
// archiver. Construct it over the archive's bytes (the container is checked at once), then read the
// top-level keys, usually `decodeObject("root")`; while a coded object's `initWithCoder` runs, the
// decode calls read that object's keys.
//
// Each archived entry is decoded once: references to the same entry give the same shared_ptr (or the
// same shared container), including a reference back to an object still being decoded. Class names
// are looked up in ArchiveClassRegistry (written and legacy names) after the platform's own value
// classes.
//
// A coded object is decoded only where the caller asks for its class: decodeObjectOfClass<T> and
// decodeObjectOfClasses<Ts...> name the classes a key may hold (for arrays, sets and dictionaries
// under the key, the classes their elements may have), and decodeObject reads plain values and
// collections of them only. An object of any other class reads as nothing and is never made ready
// (its initWithCoder does not run), so an archive cannot make a class do its work under a key that
// never asked for it.
//
// Reading is defensive: a value of the wrong kind reads as the call's default (0, false, nothing),
// never as an error, because older archives may hold anything under a key. A damaged or hostile
// archive (bad container, a UID outside `$objects`, a broken `$class` entry, a collection that
// contains itself, nesting deeper than maxNestingDepth, an unknown class name) throws pivora::Error
// with a whole-sentence message. A coded class may catch that error around one decode call (for
// example an object of a class that cannot exist here) and go on reading its other keys; the
// unarchiver stays usable. Platform boxed values and images (NSValue, NSImage) read as nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive/KeyedCodable.h"

namespace pivora {

class KeyedUnarchiver {
public:
    static constexpr int maxNestingDepth = 512;

    explicit KeyedUnarchiver(const std::vector<uint8_t>& data);
    KeyedUnarchiver(const uint8_t* data, size_t size);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // The value under the top-level key "root" (nothing when the archive has none); coded objects
    // only of the classes named.
    static ArchiveValue unarchiveTopLevelObject(const std::vector<uint8_t>& data);
    template <class... Ts>
    static ArchiveValue unarchiveTopLevelObjectOfClasses(const std::vector<uint8_t>& data) {
        KeyedUnarchiver unarchiver(data);
        return unarchiver.decodeObjectOfClasses<Ts...>("root");
    }
    template <class T>
    static std::shared_ptr<T> unarchiveTopLevelObjectOfClass(const std::vector<uint8_t>& data) {
        return unarchiveTopLevelObjectOfClasses<T>(data).template asObjectOf<T>();
    }

    // Makes objects archived under `archivedName` with this factory in this unarchiver only, ahead of
    // the process-wide registry (for readers that want their own class for a name).
    template <class T>
    void setClassForClassName(const std::string& archivedName) {
        setFactoryForClassName(archivedName, [] { return std::make_shared<T>(); });
    }
    void setFactoryForClassName(const std::string& archivedName, std::function<std::shared_ptr<KeyedCodable>()> make);

    bool containsValueForKey(const std::string& key) const;
    // Nothing when the key is absent or holds the `$null` reference. Plain values and collections of
    // them only: a coded object reads as nothing.
    ArchiveValue decodeObject(const std::string& key);
    // As decodeObject, and coded objects of the classes Ts (or their subclasses), alone or as elements
    // of the collection under the key.
    template <class... Ts>
    ArchiveValue decodeObjectOfClasses(const std::string& key) {
        return decodeObjectAllowing(key, &isOneOf<Ts...>);
    }
    // The coded object under the key when it is of class T (or a subclass), else nullptr.
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(const std::string& key) {
        return decodeObjectOfClasses<T>(key).template asObjectOf<T>();
    }
    bool decodeBool(const std::string& key);
    // Integers out of the asked width saturate at its limits.
    int decodeInt(const std::string& key);
    int32_t decodeInt32(const std::string& key);
    int64_t decodeInteger(const std::string& key);
    int64_t decodeInt64(const std::string& key);
    float decodeFloat(const std::string& key);
    double decodeDouble(const std::string& key);
    std::vector<uint8_t> decodeBytes(const std::string& key);

    // Conveniences over decodeObject with the type checks callers make most.
    std::optional<std::string> decodeString(const std::string& key);
    std::optional<double> decodeNumber(const std::string& key);

    // The keys of the object being decoded (or of the top level), in archive order.
    std::vector<std::string> allKeys() const;
    // The `$classname` of the object being decoded; empty at the top level.
    std::string decodingClassName() const;
    // The `$classname` of the object under a key of the object being decoded, without decoding it;
    // empty when the key holds no coded object.
    std::string archivedClassNameForKey(const std::string& key) const;

    // Says whether an object just made (not yet read) is of a class the caller asked for.
    using ClassCheck = bool (*)(const KeyedCodable&);
    ArchiveValue decodeObjectAllowing(const std::string& key, ClassCheck allowed);

private:
    template <class... Ts>
    static bool isOneOf(const KeyedCodable& object) {
        return ((dynamic_cast<const Ts*>(&object) != nullptr) || ...);
    }

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pivora
