// ArchiveValue is one object of a keyed archive as the coding API sees it: nothing (the archive's
// `$null`), the null object, a number (Boolean, integer or floating point), a string, bytes, an array,
// a set, a dictionary, a date, a UUID, a URL, a colour, a boxed vector, an encoded image, or a coded
// object of a registered class (held by std::shared_ptr, so identity is preserved).
//
// Platform values use the platform's public keyed forms where those are widely documented: dates
// (`NS.time`), UUIDs (`NS.uuidbytes`), URLs (`NS.base`, `NS.relative`), colours (NSColor with
// `NSColorSpace` and the components as text under `NSRGB` or `NSWhite`; an ICC profile goes in an
// NSColorSpace object under `NSCustomColorSpace` as `NSICC`, and the extended-range flag, which has no
// public key, under "PivoraExtendedRange"). Colours in catalogue, pattern or CMYK spaces read as
// nothing. Boxed vectors and images have no such public form and use our own classes:
// "PivoraVectorValue" with "count" and "x", "y", "z", "w", and "PivoraImageValue" with "imageData"
// (the encoded image file).
//
// Plain values are copied. Arrays, sets and dictionaries are immutable once made and shared between
// copies of the value; like coded objects, the archiver writes one shared container once. Decoding
// gives back the same shared container or object wherever the archive refers to the same entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Color.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Uuid.h"

namespace pivora {

class KeyedCodable;
class ArchiveValue;

// A URL as the archive stores it: text relative to an optional base URL's text.
struct ArchivedUrl {
    std::string relative;
    std::optional<std::string> base;

    friend bool operator==(const ArchivedUrl&, const ArchivedUrl&) = default;
};

// A boxed vector of 64-bit floats (two to four components: points, 3-vectors, quaternions).
struct ArchivedVector {
    std::vector<double> components;

    friend bool operator==(const ArchivedVector&, const ArchivedVector&) = default;
};

// An image carried as its encoded file bytes (PNG, JPEG, ...); decoding the pixels is the caller's.
struct ArchivedImage {
    std::vector<uint8_t> encodedData;

    friend bool operator==(const ArchivedImage&, const ArchivedImage&) = default;
};

struct ArchiveArray;
struct ArchiveDictionary;

class ArchiveValue {
public:
    enum class Kind {
        None,        // no object (the archive's `$null`)
        Null,        // the null object, a placeholder inside collections
        Boolean,
        Integer,
        Real,
        String,
        Data,
        Array,
        Set,
        Dictionary,
        Date,
        Uuid,
        Url,
        Color,
        Vector,
        Image,
        Object,      // a coded object of a registered class
    };

    ArchiveValue() = default;
    ArchiveValue(std::nullptr_t) {}
    ArchiveValue(std::string text);
    ArchiveValue(const char* text);
    ArchiveValue(std::vector<uint8_t> bytes);
    ArchiveValue(Date date);
    ArchiveValue(Uuid uuid);
    ArchiveValue(Color color);
    ArchiveValue(ArchivedUrl url);
    ArchiveValue(ArchivedVector vector);
    ArchiveValue(ArchivedImage image);
    ArchiveValue(std::shared_ptr<KeyedCodable> object);
    template <class T, class = std::enable_if_t<std::is_base_of_v<KeyedCodable, T> &&
                                                !std::is_same_v<KeyedCodable, T>>>
    ArchiveValue(std::shared_ptr<T> object) : ArchiveValue(std::shared_ptr<KeyedCodable>(std::move(object))) {}
    // An optional value: nothing when absent.
    template <class T>
    ArchiveValue(const std::optional<T>& value) {
        if (value) *this = ArchiveValue(*value);
    }

    // Numbers are made explicitly so that a stray bool or pointer never becomes one.
    static ArchiveValue boolean(bool value);
    static ArchiveValue integer(int64_t value);
    static ArchiveValue real(double value);
    static ArchiveValue null();
    static ArchiveValue mutableString(std::string text);
    static ArchiveValue mutableData(std::vector<uint8_t> bytes);
    static ArchiveValue array(std::vector<ArchiveValue> items, bool isMutable = false);
    static ArchiveValue set(std::vector<ArchiveValue> items, bool isMutable = false);
    static ArchiveValue dictionary(std::vector<std::pair<ArchiveValue, ArchiveValue>> entries,
                                   bool isMutable = false);
    // Arrays of numbers and dictionaries with string keys are common enough to have their own makers.
    static ArchiveValue arrayOfReals(const std::vector<double>& values);
    static ArchiveValue stringDictionary(std::vector<std::pair<std::string, ArchiveValue>> entries,
                                         bool isMutable = false);

    Kind kind() const { return kind_; }
    bool isNone() const { return kind_ == Kind::None; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isNumber() const { return kind_ == Kind::Boolean || kind_ == Kind::Integer || kind_ == Kind::Real; }
    // Mutable strings, data and collections are written under the platform's mutable class names.
    bool isMutable() const { return mutable_; }

    // Typed access; nullptr or nullopt when the value is of another kind. Numbers convert among
    // themselves as the platform's number object does (true is 1, a real gives its integer part).
    // Pointers point into this value, so they cannot be taken from a temporary: hold the value in a
    // variable first.
    std::optional<bool> asBool() const;
    std::optional<int64_t> asInteger() const;
    std::optional<double> asDouble() const;
    const std::string* asString() const&;
    const std::string* asString() const&& = delete;
    const std::vector<uint8_t>* asData() const&;
    const std::vector<uint8_t>* asData() const&& = delete;
    const std::vector<ArchiveValue>* asArray() const&;
    const std::vector<ArchiveValue>* asArray() const&& = delete;
    const std::vector<ArchiveValue>* asSet() const&;
    const std::vector<ArchiveValue>* asSet() const&& = delete;
    const ArchiveDictionary* asDictionary() const&;
    const ArchiveDictionary* asDictionary() const&& = delete;
    const Date* asDate() const&;
    const Date* asDate() const&& = delete;
    const Uuid* asUuid() const&;
    const Uuid* asUuid() const&& = delete;
    const Color* asColor() const&;
    const Color* asColor() const&& = delete;
    const ArchivedUrl* asUrl() const&;
    const ArchivedUrl* asUrl() const&& = delete;
    const ArchivedVector* asVector() const&;
    const ArchivedVector* asVector() const&& = delete;
    const ArchivedImage* asImage() const&;
    const ArchivedImage* asImage() const&& = delete;
    std::shared_ptr<KeyedCodable> asObject() const;
    template <class T>
    std::shared_ptr<T> asObjectOf() const {
        return std::dynamic_pointer_cast<T>(asObject());
    }

    // The address that makes two values the same archived entry (objects and collections), or
    // nullptr for plain values.
    const void* identity() const;
    // Shares ownership of what identity() points at, so that the address stays taken while held.
    std::shared_ptr<const void> identityOwner() const;

    // Deep equality for values and collections; coded objects compare by identity.
    friend bool operator==(const ArchiveValue& a, const ArchiveValue& b);

private:
    using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<uint8_t>,
                                 std::shared_ptr<const ArchiveArray>, std::shared_ptr<const ArchiveDictionary>,
                                 Date, Uuid, Color, ArchivedUrl, ArchivedVector, ArchivedImage,
                                 std::shared_ptr<KeyedCodable>>;
    ArchiveValue(Kind kind, Storage storage, bool isMutable = false)
        : kind_(kind), mutable_(isMutable), storage_(std::move(storage)) {}

    Kind kind_ = Kind::None;
    bool mutable_ = false;
    Storage storage_;
};

struct ArchiveArray {
    std::vector<ArchiveValue> items;
};

struct ArchiveDictionary {
    std::vector<std::pair<ArchiveValue, ArchiveValue>> entries;

    // The value stored under a string key, or nullptr.
    const ArchiveValue* valueForKey(const std::string& key) const;
};

// The platform's class name for a value kind as the archiver writes it ("NSMutableArray", ...);
// for coded objects the registered name. Used in messages and by callers that log types.
std::string archiveClassNameOf(const ArchiveValue& value);

}  // namespace pivora
