// Coding of value types to and from JSON, with one set of conventions so that every
// coded type of the code base reads and writes the same way:
//   - absent optionals are omitted, and a `null` reads as absent;
//   - bytes (std::vector<uint8_t>) are base64 text; dates are seconds since 2001-01-01 (Date);
//     UUIDs are upper-case canonical text;
//   - dictionaries with string or integer keys are objects; other key types are arrays of
//     alternating keys and values;
//   - enums with payloads are one-member objects ({"case": {"_0": ...}}, see encodeEnumCase).
//
// A type becomes codable either with members
//     void encode(Encoder& encoder) const;
//     static T decode(const Decoder& decoder);
// or with free functions found by argument lookup
//     void encodeValue(Encoder& encoder, const T& value);
//     T decodeValue(const Decoder& decoder, CodingTag<T>);
// or by specialising Coding<T>. Inside, keyed types use the containers:
//     auto c = decoder.keyed();  name = c.decode<std::string>("name");  count = c.decodeIfPresent<int>("count");
//     auto c = encoder.keyed();  c.encode("name", name);  c.encodeIfPresent("count", count);
// Containers carry the coding path, so errors say where in the document they happened.
//
// Failures throw DecodingError or EncodingError (both pivora::Error). Their message (what()) is the
// standard description sentence ("The data couldn’t be read because it is missing."); the
// detail sentence ("No value associated with key \"name\".") is debugDescription().
#pragma once

#include "platform/foundation/CodableFwd.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pivora {

// Keys from the root to a value; array elements appear as "Index <n>".
using CodingPath = std::vector<std::string>;
// The path joined with dots, e.g. "devices.Index 0.name"; empty for the root.
std::string codingPathString(const CodingPath& path);

class DecodingError : public Error {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription, std::string key = {});

    Kind kind() const { return kind_; }
    // For keyNotFound the path of the container that lacked the key; otherwise the failing value's path.
    const CodingPath& codingPath() const { return codingPath_; }
    // The missing key (keyNotFound only).
    const std::string& key() const { return key_; }
    const std::string& debugDescription() const { return debugDescription_; }
    // The detail sentence followed by the coding path, for logs.
    std::string detailedDescription() const;

    // "The data couldn’t be read because it is missing." / "… because it isn’t in the correct format."
    static std::string localizedDescription(Kind kind);

    static DecodingError keyNotFound(const std::string& key, CodingPath containerPath);
    static DecodingError valueNotFound(std::string_view typeName, CodingPath path);
    static DecodingError typeMismatch(std::string_view typeName, const nlohmann::json& found, CodingPath path);
    static DecodingError dataCorrupted(CodingPath path, std::string description);

private:
    Kind kind_;
    CodingPath codingPath_;
    std::string debugDescription_;
    std::string key_;
};

class EncodingError : public Error {
public:
    enum class Kind { invalidValue };
    EncodingError(CodingPath codingPath, std::string debugDescription);
    Kind kind() const { return Kind::invalidValue; }
    const CodingPath& codingPath() const { return codingPath_; }
    const std::string& debugDescription() const { return debugDescription_; }

private:
    CodingPath codingPath_;
    std::string debugDescription_;
};

template <class T>
struct CodingTag {};

template <class T>
struct Coding;

// The name a type goes by in error messages.
template <class T>
struct CodingTypeName {
    static constexpr const char* value = "Dictionary<String, Any>";
};

// One value being decoded, at a coding path.
class Decoder {
public:
    explicit Decoder(const nlohmann::json& value, CodingPath path = {}) : value_(&value), path_(std::move(path)) {}

    const nlohmann::json& json() const { return *value_; }
    const CodingPath& codingPath() const { return path_; }
    bool isNull() const { return value_->is_null(); }

    // Throws typeMismatch when the value is no object (valueNotFound for null).
    KeyedDecoder keyed() const;
    UnkeyedDecoder unkeyed() const;
    template <class T>
    T decode() const {
        return Coding<T>::decode(*this);
    }
    // A data-corrupted error at this value's path.
    DecodingError dataCorruptedError(std::string description) const {
        return DecodingError::dataCorrupted(path_, std::move(description));
    }

private:
    const nlohmann::json* value_;
    CodingPath path_;
};

class KeyedDecoder {
public:
    KeyedDecoder(const nlohmann::json& object, CodingPath path) : object_(&object), path_(std::move(path)) {}

    const CodingPath& codingPath() const { return path_; }
    const nlohmann::json& json() const { return *object_; }
    bool contains(const std::string& key) const { return object_->contains(key); }
    std::vector<std::string> allKeys() const;

    // Absent key: keyNotFound; null: valueNotFound (a std::optional<T> reads null as nullopt).
    template <class T>
    T decode(const std::string& key) const {
        return Coding<T>::decode(valueDecoder(key));
    }
    // Absent key or null: nullopt.
    template <class T>
    std::optional<T> decodeIfPresent(const std::string& key) const {
        auto it = object_->find(key);
        if (it == object_->end() || it->is_null()) return std::nullopt;
        return Coding<T>::decode(Decoder(*it, childPath(key)));
    }
    // The value under key, or fallback when absent or null.
    template <class T>
    T decodeOr(const std::string& key, T fallback) const {
        auto v = decodeIfPresent<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }
    // Whether the value under key is null; throws keyNotFound when the key is absent.
    bool decodeNil(const std::string& key) const;

    Decoder valueDecoder(const std::string& key) const;
    KeyedDecoder nestedKeyed(const std::string& key) const { return valueDecoder(key).keyed(); }
    UnkeyedDecoder nestedUnkeyed(const std::string& key) const;

    DecodingError dataCorruptedError(const std::string& key, std::string description) const {
        return DecodingError::dataCorrupted(childPath(key), std::move(description));
    }
    CodingPath childPath(const std::string& key) const {
        CodingPath p = path_;
        p.push_back(key);
        return p;
    }

private:
    const nlohmann::json* object_;
    CodingPath path_;
};

class UnkeyedDecoder {
public:
    UnkeyedDecoder(const nlohmann::json& array, CodingPath path) : array_(&array), path_(std::move(path)) {}

    const CodingPath& codingPath() const { return path_; }
    size_t count() const { return array_->size(); }
    bool isAtEnd() const { return index_ >= array_->size(); }
    size_t currentIndex() const { return index_; }

    // At the end: valueNotFound "Unkeyed container is at end.".
    template <class T>
    T decode() {
        Decoder d = next(CodingTypeName<T>::value);
        T value = Coding<T>::decode(d);
        ++index_;
        return value;
    }
    template <class T>
    std::optional<T> decodeIfPresent() {
        if (isAtEnd()) return std::nullopt;
        if ((*array_)[index_].is_null()) {
            ++index_;
            return std::nullopt;
        }
        return decode<T>();
    }
    // True (and moves on) when the current element is null.
    bool decodeNil();
    KeyedDecoder nestedKeyed();
    UnkeyedDecoder nestedUnkeyed();

private:
    Decoder next(std::string_view typeName) const;

    const nlohmann::json* array_;
    CodingPath path_;
    size_t index_ = 0;
};

// One value being encoded. Encoders address their value by a JSON pointer into the root document, so
// nested containers stay valid however the document grows.
class Encoder {
public:
    Encoder(nlohmann::json& root, nlohmann::json::json_pointer pointer = nlohmann::json::json_pointer(), CodingPath path = {})
        : root_(&root), pointer_(std::move(pointer)), path_(std::move(path)) {}

    const CodingPath& codingPath() const { return path_; }
    nlohmann::json& json() { return (*root_)[pointer_]; }

    // Makes the value an object (keeping members already written) and returns its container.
    KeyedEncoder keyed();
    UnkeyedEncoder unkeyed();
    template <class T>
    void encode(const T& value) {
        Coding<T>::encode(*this, value);
    }
    void encodeNil() { json() = nullptr; }
    EncodingError invalidValueError(std::string description) const {
        return EncodingError(path_, std::move(description));
    }

private:
    nlohmann::json* root_;
    nlohmann::json::json_pointer pointer_;
    CodingPath path_;
};

class KeyedEncoder {
public:
    KeyedEncoder(nlohmann::json& root, nlohmann::json::json_pointer pointer, CodingPath path)
        : root_(&root), pointer_(std::move(pointer)), path_(std::move(path)) {}

    const CodingPath& codingPath() const { return path_; }

    template <class T>
    void encode(const std::string& key, const T& value) {
        Encoder e = valueEncoder(key);
        Coding<T>::encode(e, value);
    }
    // Writes nothing for nullopt.
    template <class T>
    void encodeIfPresent(const std::string& key, const std::optional<T>& value) {
        if (value) encode(key, *value);
    }
    void encodeNil(const std::string& key) { valueEncoder(key).encodeNil(); }

    Encoder valueEncoder(const std::string& key);
    KeyedEncoder nestedKeyed(const std::string& key) { return valueEncoder(key).keyed(); }
    UnkeyedEncoder nestedUnkeyed(const std::string& key);

private:
    nlohmann::json* root_;
    nlohmann::json::json_pointer pointer_;
    CodingPath path_;
};

class UnkeyedEncoder {
public:
    UnkeyedEncoder(nlohmann::json& root, nlohmann::json::json_pointer pointer, CodingPath path)
        : root_(&root), pointer_(std::move(pointer)), path_(std::move(path)) {}

    const CodingPath& codingPath() const { return path_; }
    size_t count() const { return (*root_)[pointer_].size(); }

    template <class T>
    void encode(const T& value) {
        Encoder e = nextEncoder();
        Coding<T>::encode(e, value);
    }
    void encodeNil() { nextEncoder().encodeNil(); }
    // Appends an element and returns its encoder.
    Encoder nextEncoder();
    KeyedEncoder nestedKeyed() { return nextEncoder().keyed(); }
    UnkeyedEncoder nestedUnkeyed() { return nextEncoder().unkeyed(); }

private:
    nlohmann::json* root_;
    nlohmann::json::json_pointer pointer_;
    CodingPath path_;
};

// ---- Whole values ----

template <class T>
nlohmann::json toJSON(const T& value) {
    nlohmann::json root;
    Encoder e(root);
    Coding<T>::encode(e, value);
    return root;
}
// Compact text unless indent >= 0.
template <class T>
std::string encodeJSON(const T& value, int indent = -1) {
    return toJSON(value).dump(indent);
}
template <class T>
T fromJSON(const nlohmann::json& json) {
    return Coding<T>::decode(Decoder(json));
}
// Text that is not JSON fails with dataCorrupted "The given data was not valid JSON.".
nlohmann::json parseJSONForDecoding(std::string_view text);
template <class T>
T decodeJSON(std::string_view text) {
    const nlohmann::json json = parseJSONForDecoding(text);
    return fromJSON<T>(json);
}

// ---- Base64 ----

std::string base64Encode(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

// ---- Enums ----

// Enums with payloads: {"caseName": {...}}. Decoding requires exactly one member ("Invalid number
// of keys found, expected one." otherwise) and returns the case name and the payload container.
std::pair<std::string, KeyedDecoder> decodeEnumCase(const Decoder& decoder);
KeyedEncoder encodeEnumCase(Encoder& encoder, const std::string& caseName);
// What decodeEnumCase throws when the object does not hold exactly one case: a type mismatch
// "Invalid number of keys found, expected one." at the decoder's path. For readers that count the
// case keys themselves.
DecodingError enumCaseCountError(const Decoder& decoder);

// Raw-value enums: table of (value, raw text). An unknown text fails with dataCorrupted
// "Cannot initialize <typeName> from invalid String value <raw>".
template <class E, size_t N>
E decodeRawValue(const Decoder& decoder, const std::pair<E, const char*> (&table)[N], std::string_view typeName) {
    const std::string raw = decoder.decode<std::string>();
    for (const auto& [value, text] : table)
        if (raw == text) return value;
    throw decoder.dataCorruptedError("Cannot initialize " + std::string(typeName) + " from invalid String value " + raw);
}
template <class E, size_t N>
void encodeRawValue(Encoder& encoder, E value, const std::pair<E, const char*> (&table)[N]) {
    for (const auto& [v, text] : table)
        if (v == value) {
            encoder.encode(std::string(text));
            return;
        }
    throw encoder.invalidValueError("The enumeration value has no raw value.");
}
template <class E, size_t N>
std::optional<E> rawValueEnum(std::string_view raw, const std::pair<E, const char*> (&table)[N]) {
    for (const auto& [value, text] : table)
        if (raw == text) return value;
    return std::nullopt;
}

// ---- Built-in codings ----

namespace detail {
[[noreturn]] void throwTypeMismatch(const Decoder& d, std::string_view typeName);
[[noreturn]] void throwNumberDoesNotFit(const Decoder& d, std::string_view typeName);
void requireFinite(const Encoder& e, double value, std::string_view typeName);

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

// Messages call every integer of 32 bits or more "Int" (or "UInt"); narrower ones keep their width.
template <class T>
const char* integerTypeName() {
    if constexpr (std::is_same_v<T, int8_t>) return "Int8";
    else if constexpr (std::is_same_v<T, int16_t>) return "Int16";
    else if constexpr (std::is_same_v<T, uint8_t>) return "UInt8";
    else if constexpr (std::is_same_v<T, uint16_t>) return "UInt16";
    else if constexpr (std::is_signed_v<T>) return "Int";
    else return "UInt";
}
}  // namespace detail

template <> struct CodingTypeName<bool> { static constexpr const char* value = "Bool"; };
template <> struct CodingTypeName<std::string> { static constexpr const char* value = "String"; };
template <> struct CodingTypeName<double> { static constexpr const char* value = "Double"; };
template <> struct CodingTypeName<float> { static constexpr const char* value = "Float"; };
template <> struct CodingTypeName<Date> { static constexpr const char* value = "Double"; };
template <> struct CodingTypeName<Uuid> { static constexpr const char* value = "String"; };
template <> struct CodingTypeName<std::vector<uint8_t>> { static constexpr const char* value = "String"; };
template <class T> struct CodingTypeName<std::vector<T>> { static constexpr const char* value = "Array<Any>"; };
template <class T> struct CodingTypeName<std::set<T>> { static constexpr const char* value = "Array<Any>"; };
template <class T> struct CodingTypeName<std::optional<T>> { static constexpr const char* value = CodingTypeName<T>::value; };

// The default: the type's own members, or free functions found by argument lookup.
template <class T>
struct Coding {
    static void encode(Encoder& e, const T& v) {
        if constexpr (requires { v.encode(e); }) v.encode(e);
        else if constexpr (requires { encodeValue(e, v); }) encodeValue(e, v);
        else static_assert(sizeof(T) == 0, "Coding: the type is not encodable");
    }
    static T decode(const Decoder& d) {
        if constexpr (requires { T::decode(d); }) return T::decode(d);
        else if constexpr (requires { decodeValue(d, CodingTag<T>{}); }) return decodeValue(d, CodingTag<T>{});
        else static_assert(sizeof(T) == 0, "Coding: the type is not decodable");
    }
};

template <>
struct Coding<bool> {
    static void encode(Encoder& e, bool v) { e.json() = v; }
    static bool decode(const Decoder& d) {
        if (!d.json().is_boolean()) detail::throwTypeMismatch(d, "Bool");
        return d.json().get<bool>();
    }
};

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct CodingTypeName<T> {
    static constexpr const char* value = "Int";
};

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Coding<T> {
    static void encode(Encoder& e, T v) { e.json() = v; }
    static T decode(const Decoder& d) {
        const auto& j = d.json();
        const char* name = detail::integerTypeName<T>();
        if (j.is_number_unsigned()) {
            const uint64_t u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) detail::throwNumberDoesNotFit(d, name);
            return static_cast<T>(u);
        }
        if (j.is_number_integer()) {
            const int64_t i = j.get<int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (i < 0 || static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                    detail::throwNumberDoesNotFit(d, name);
            } else {
                if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                    i > static_cast<int64_t>(std::numeric_limits<T>::max()))
                    detail::throwNumberDoesNotFit(d, name);
            }
            return static_cast<T>(i);
        }
        if (j.is_number_float()) {
            const double f = j.get<double>();
            if (!std::isfinite(f) || std::trunc(f) != f || f < static_cast<double>(std::numeric_limits<T>::min()) ||
                f >= std::ldexp(1.0, std::numeric_limits<T>::digits))
                detail::throwNumberDoesNotFit(d, name);
            return static_cast<T>(f);
        }
        detail::throwTypeMismatch(d, name);
    }
};

template <class T>
    requires std::is_floating_point_v<T>
struct Coding<T> {
    static void encode(Encoder& e, T v) {
        detail::requireFinite(e, static_cast<double>(v), CodingTypeName<T>::value);
        e.json() = static_cast<double>(v);
    }
    static T decode(const Decoder& d) {
        if (!d.json().is_number()) detail::throwTypeMismatch(d, CodingTypeName<T>::value);
        const double v = d.json().get<double>();
        if constexpr (std::is_same_v<T, float>) {
            if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
                detail::throwNumberDoesNotFit(d, "Float");
        }
        return static_cast<T>(v);
    }
};

template <>
struct Coding<std::string> {
    static void encode(Encoder& e, const std::string& v) { e.json() = v; }
    static std::string decode(const Decoder& d) {
        if (!d.json().is_string()) detail::throwTypeMismatch(d, "String");
        return d.json().get<std::string>();
    }
};

template <>
struct Coding<nlohmann::json> {
    static void encode(Encoder& e, const nlohmann::json& v) { e.json() = v; }
    static nlohmann::json decode(const Decoder& d) { return d.json(); }
};

template <>
struct Coding<Date> {
    static void encode(Encoder& e, const Date& v) { Coding<double>::encode(e, v.timeIntervalSinceReferenceDate); }
    static Date decode(const Decoder& d) { return Date{Coding<double>::decode(d)}; }
};

template <>
struct Coding<Uuid> {
    static void encode(Encoder& e, const Uuid& v) { e.json() = v.uuidString(); }
    static Uuid decode(const Decoder& d);
};

// Bytes: base64 text.
template <>
struct Coding<std::vector<uint8_t>> {
    static void encode(Encoder& e, const std::vector<uint8_t>& v) { e.json() = base64Encode(v); }
    static std::vector<uint8_t> decode(const Decoder& d);
};

// A top-level or element optional: null for nullopt. Keyed members use encodeIfPresent/decodeIfPresent.
template <class T>
struct Coding<std::optional<T>> {
    static void encode(Encoder& e, const std::optional<T>& v) {
        if (v) Coding<T>::encode(e, *v);
        else e.encodeNil();
    }
    static std::optional<T> decode(const Decoder& d) {
        if (d.isNull()) return std::nullopt;
        return Coding<T>::decode(d);
    }
};

template <class T>
struct Coding<std::vector<T>> {
    static void encode(Encoder& e, const std::vector<T>& v) {
        UnkeyedEncoder c = e.unkeyed();
        for (const auto& item : v) c.encode(item);
    }
    static std::vector<T> decode(const Decoder& d) {
        UnkeyedDecoder c = d.unkeyed();
        std::vector<T> out;
        out.reserve(c.count());
        while (!c.isAtEnd()) {
            if constexpr (detail::isOptional<T>) {
                if (c.decodeNil()) {
                    out.push_back(std::nullopt);
                    continue;
                }
            }
            out.push_back(c.decode<T>());
        }
        return out;
    }
};

template <class T>
struct Coding<std::set<T>> {
    static void encode(Encoder& e, const std::set<T>& v) {
        UnkeyedEncoder c = e.unkeyed();
        for (const auto& item : v) c.encode(item);
    }
    static std::set<T> decode(const Decoder& d) {
        UnkeyedDecoder c = d.unkeyed();
        std::set<T> out;
        while (!c.isAtEnd()) out.insert(c.decode<T>());
        return out;
    }
};

// String and integer keys make an object; any other key type an array [key, value, key, value, ...].
template <class K, class V>
struct Coding<std::map<K, V>> {
    static void encode(Encoder& e, const std::map<K, V>& m) {
        if constexpr (std::is_same_v<K, std::string>) {
            KeyedEncoder c = e.keyed();
            for (const auto& [k, v] : m) c.encode(k, v);
        } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
            KeyedEncoder c = e.keyed();
            for (const auto& [k, v] : m) c.encode(std::to_string(k), v);
        } else {
            UnkeyedEncoder c = e.unkeyed();
            for (const auto& [k, v] : m) {
                c.encode(k);
                c.encode(v);
            }
        }
    }
    static std::map<K, V> decode(const Decoder& d) {
        std::map<K, V> out;
        if constexpr (std::is_same_v<K, std::string>) {
            KeyedDecoder c = d.keyed();
            for (const auto& key : c.allKeys()) out.emplace(key, c.decode<V>(key));
        } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
            KeyedDecoder c = d.keyed();
            for (const auto& key : c.allKeys()) {
                K k{};
                const auto* end = key.data() + key.size();
                auto [p, ec] = std::from_chars(key.data(), end, k);
                if (ec != std::errc() || p != end)
                    throw c.dataCorruptedError(key, "Expected Int key but found String key instead.");
                out.emplace(k, c.decode<V>(key));
            }
        } else {
            UnkeyedDecoder c = d.unkeyed();
            if (c.count() % 2 != 0)
                throw d.dataCorruptedError("Expected collection of key-value pairs; encountered odd-length array instead.");
            while (!c.isAtEnd()) {
                K k = c.decode<K>();
                V v = c.decode<V>();
                out.emplace(std::move(k), std::move(v));
            }
        }
        return out;
    }
};

}  // namespace pivora
