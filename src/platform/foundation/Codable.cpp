#include "platform/foundation/Codable.h"
#include "platform/foundation/InputLimits.h"

#include <QByteArray>

namespace pivora {

namespace {

std::string kindSentence(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::keyNotFound:
    case DecodingError::Kind::valueNotFound:
        return "The data couldn\u2019t be read because it is missing.";
    case DecodingError::Kind::typeMismatch:
    case DecodingError::Kind::dataCorrupted:
        break;
    }
    return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
}

std::string foundDescription(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "bool";
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "a dictionary";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::binary: return "data";
    default: return "number";
    }
}

CodingPath appended(const CodingPath& path, std::string key) {
    CodingPath p = path;
    p.push_back(std::move(key));
    return p;
}

std::string indexKey(size_t index) { return "Index " + std::to_string(index); }

}  // namespace

std::string codingPathString(const CodingPath& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i) out += '.';
        out += path[i];
    }
    return out;
}

DecodingError::DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription, std::string key)
    : Error(kindSentence(kind)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)),
      key_(std::move(key)) {}

std::string DecodingError::localizedDescription(Kind kind) { return kindSentence(kind); }

std::string DecodingError::detailedDescription() const {
    std::string path = codingPathString(kind_ == Kind::keyNotFound ? appended(codingPath_, key_) : codingPath_);
    return debugDescription_ + (path.empty() ? std::string() : " (at \"" + path + "\")");
}

DecodingError DecodingError::keyNotFound(const std::string& key, CodingPath containerPath) {
    return DecodingError(Kind::keyNotFound, std::move(containerPath),
                         "No value associated with key \"" + key + "\".",
                         key);
}

DecodingError DecodingError::valueNotFound(std::string_view typeName, CodingPath path) {
    return DecodingError(Kind::valueNotFound, std::move(path),
                         "Expected " + std::string(typeName) + " value but found null instead.");
}

DecodingError DecodingError::typeMismatch(std::string_view typeName, const nlohmann::json& found, CodingPath path) {
    return DecodingError(Kind::typeMismatch, std::move(path),
                         "Expected to decode " + std::string(typeName) + " but found " + foundDescription(found) +
                             " instead.");
}

DecodingError DecodingError::dataCorrupted(CodingPath path, std::string description) {
    return DecodingError(Kind::dataCorrupted, std::move(path), std::move(description));
}

EncodingError::EncodingError(CodingPath codingPath, std::string debugDescription)
    : Error("The data couldn\u2019t be written because it isn\u2019t in the correct format."),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)) {}

namespace detail {

void throwTypeMismatch(const Decoder& d, std::string_view typeName) {
    if (d.isNull()) throw DecodingError::valueNotFound(typeName, d.codingPath());
    throw DecodingError::typeMismatch(typeName, d.json(), d.codingPath());
}

void throwNumberDoesNotFit(const Decoder& d, std::string_view typeName) {
    throw DecodingError::dataCorrupted(
        d.codingPath(), "Parsed JSON number <" + d.json().dump() + "> does not fit in " + std::string(typeName) + ".");
}

void requireFinite(const Encoder& e, double value, std::string_view typeName) {
    if (std::isfinite(value)) return;
    const std::string what = std::isnan(value) ? ".nan" : (value > 0 ? ".infinity" : ".infinity (negative)");
    throw e.invalidValueError("Unable to encode " + std::string(typeName) + what + " directly in JSON.");
}

}  // namespace detail

// ---- Decoders ----

KeyedDecoder Decoder::keyed() const {
    if (value_->is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, path_,
                            "Cannot get keyed decoding container -- found null value instead.");
    if (!value_->is_object()) throw DecodingError::typeMismatch("Dictionary<String, Any>", *value_, path_);
    return KeyedDecoder(*value_, path_);
}

UnkeyedDecoder Decoder::unkeyed() const {
    if (value_->is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, path_,
                            "Cannot get unkeyed decoding container -- found null value instead.");
    if (!value_->is_array()) throw DecodingError::typeMismatch("Array<Any>", *value_, path_);
    return UnkeyedDecoder(*value_, path_);
}

std::vector<std::string> KeyedDecoder::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(object_->size());
    for (auto it = object_->begin(); it != object_->end(); ++it) keys.push_back(it.key());
    return keys;
}

Decoder KeyedDecoder::valueDecoder(const std::string& key) const {
    auto it = object_->find(key);
    if (it == object_->end()) throw DecodingError::keyNotFound(key, path_);
    return Decoder(*it, childPath(key));
}

bool KeyedDecoder::decodeNil(const std::string& key) const { return valueDecoder(key).isNull(); }

UnkeyedDecoder KeyedDecoder::nestedUnkeyed(const std::string& key) const { return valueDecoder(key).unkeyed(); }

Decoder UnkeyedDecoder::next(std::string_view typeName) const {
    if (isAtEnd())
        throw DecodingError(DecodingError::Kind::valueNotFound, appended(path_, indexKey(index_)),
                            "Unkeyed container is at end.");
    (void)typeName;
    return Decoder((*array_)[index_], appended(path_, indexKey(index_)));
}

bool UnkeyedDecoder::decodeNil() {
    if (isAtEnd())
        throw DecodingError(DecodingError::Kind::valueNotFound, appended(path_, indexKey(index_)),
                            "Unkeyed container is at end.");
    if (!(*array_)[index_].is_null()) return false;
    ++index_;
    return true;
}

KeyedDecoder UnkeyedDecoder::nestedKeyed() {
    KeyedDecoder k = next("Dictionary<String, Any>").keyed();
    ++index_;
    return k;
}

UnkeyedDecoder UnkeyedDecoder::nestedUnkeyed() {
    UnkeyedDecoder u = next("Array<Any>").unkeyed();
    ++index_;
    return u;
}

// ---- Encoders ----

KeyedEncoder Encoder::keyed() {
    nlohmann::json& v = json();
    if (!v.is_object()) v = nlohmann::json::object();
    return KeyedEncoder(*root_, pointer_, path_);
}

UnkeyedEncoder Encoder::unkeyed() {
    nlohmann::json& v = json();
    if (!v.is_array()) v = nlohmann::json::array();
    return UnkeyedEncoder(*root_, pointer_, path_);
}

Encoder KeyedEncoder::valueEncoder(const std::string& key) {
    (*root_)[pointer_][key] = nullptr;
    return Encoder(*root_, pointer_ / key, appended(path_, key));
}

UnkeyedEncoder KeyedEncoder::nestedUnkeyed(const std::string& key) { return valueEncoder(key).unkeyed(); }

Encoder UnkeyedEncoder::nextEncoder() {
    nlohmann::json& array = (*root_)[pointer_];
    const size_t index = array.size();
    array.push_back(nullptr);
    return Encoder(*root_, pointer_ / index, appended(path_, indexKey(index)));
}

// ---- Whole values, bytes, UUIDs, enums ----

nlohmann::json parseJSONForDecoding(std::string_view text) {
    // Nesting is bounded before parsing: the decoders that walk the result recurse per level.
    if (!jsonNestingAllowed(text))
        throw DecodingError::dataCorrupted({}, "The given data was not valid JSON: it is nested more than " +
                                                   std::to_string(kMaximumJSONNesting) + " levels deep.");
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) throw DecodingError::dataCorrupted({}, "The given data was not valid JSON.");
    return json;
}

std::string base64Encode(const std::vector<uint8_t>& bytes) {
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    const QByteArray encoded = raw.toBase64();
    return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
    const QByteArray raw(text.data(), static_cast<qsizetype>(text.size()));
    auto result = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    const QByteArray& decoded = *result;
    return std::vector<uint8_t>(decoded.begin(), decoded.end());
}

std::vector<uint8_t> Coding<std::vector<uint8_t>>::decode(const Decoder& d) {
    const std::string text = Coding<std::string>::decode(d);
    auto bytes = base64Decode(text);
    if (!bytes) throw d.dataCorruptedError("Encountered Data is not valid Base64.");
    return *bytes;
}

Uuid Coding<Uuid>::decode(const Decoder& d) {
    const std::string text = Coding<std::string>::decode(d);
    auto uuid = Uuid::fromString(text);
    if (!uuid) throw d.dataCorruptedError("Attempted to decode UUID from invalid UUID string.");
    return *uuid;
}

DecodingError enumCaseCountError(const Decoder& decoder) {
    // The platform coder reports a wrong number of case keys as a type mismatch, not as corrupt data.
    return DecodingError(DecodingError::Kind::typeMismatch, decoder.codingPath(),
                         "Invalid number of keys found, expected one.");
}

std::pair<std::string, KeyedDecoder> decodeEnumCase(const Decoder& decoder) {
    KeyedDecoder outer = decoder.keyed();
    if (outer.json().size() != 1) throw enumCaseCountError(decoder);
    const std::string name = outer.json().begin().key();
    return {name, outer.nestedKeyed(name)};
}

KeyedEncoder encodeEnumCase(Encoder& encoder, const std::string& caseName) {
    KeyedEncoder outer = encoder.keyed();
    return outer.nestedKeyed(caseName);
}

}  // namespace pivora
