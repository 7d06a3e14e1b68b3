#include "platform/archive/ArchiveValue.h"

#include <cmath>
#include <limits>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedCodable.h"

namespace pivora {

ArchiveValue::ArchiveValue(std::string text) : kind_(Kind::String), storage_(std::move(text)) {}
ArchiveValue::ArchiveValue(const char* text) : kind_(Kind::String), storage_(std::string(text ? text : "")) {}
ArchiveValue::ArchiveValue(std::vector<uint8_t> bytes) : kind_(Kind::Data), storage_(std::move(bytes)) {}
ArchiveValue::ArchiveValue(Date date) : kind_(Kind::Date), storage_(date) {}
ArchiveValue::ArchiveValue(Uuid uuid) : kind_(Kind::Uuid), storage_(uuid) {}
ArchiveValue::ArchiveValue(Color color) : kind_(Kind::Color), storage_(std::move(color)) {}
ArchiveValue::ArchiveValue(ArchivedUrl url) : kind_(Kind::Url), storage_(std::move(url)) {}
ArchiveValue::ArchiveValue(ArchivedVector vector) : kind_(Kind::Vector), storage_(std::move(vector)) {}
ArchiveValue::ArchiveValue(ArchivedImage image) : kind_(Kind::Image), storage_(std::move(image)) {}
ArchiveValue::ArchiveValue(std::shared_ptr<KeyedCodable> object) {
    if (object) {
        kind_ = Kind::Object;
        storage_ = std::move(object);
    }
}

ArchiveValue ArchiveValue::boolean(bool value) { return ArchiveValue(Kind::Boolean, value); }
ArchiveValue ArchiveValue::integer(int64_t value) { return ArchiveValue(Kind::Integer, value); }
ArchiveValue ArchiveValue::real(double value) { return ArchiveValue(Kind::Real, value); }
ArchiveValue ArchiveValue::null() { return ArchiveValue(Kind::Null, std::monostate{}); }
ArchiveValue ArchiveValue::mutableString(std::string text) { return ArchiveValue(Kind::String, std::move(text), true); }
ArchiveValue ArchiveValue::mutableData(std::vector<uint8_t> bytes) {
    return ArchiveValue(Kind::Data, std::move(bytes), true);
}

ArchiveValue ArchiveValue::array(std::vector<ArchiveValue> items, bool isMutable) {
    auto a = std::make_shared<ArchiveArray>();
    a->items = std::move(items);
    return ArchiveValue(Kind::Array, std::shared_ptr<const ArchiveArray>(std::move(a)), isMutable);
}

ArchiveValue ArchiveValue::set(std::vector<ArchiveValue> items, bool isMutable) {
    auto a = std::make_shared<ArchiveArray>();
    a->items = std::move(items);
    return ArchiveValue(Kind::Set, std::shared_ptr<const ArchiveArray>(std::move(a)), isMutable);
}

ArchiveValue ArchiveValue::dictionary(std::vector<std::pair<ArchiveValue, ArchiveValue>> entries, bool isMutable) {
    auto d = std::make_shared<ArchiveDictionary>();
    d->entries = std::move(entries);
    return ArchiveValue(Kind::Dictionary, std::shared_ptr<const ArchiveDictionary>(std::move(d)), isMutable);
}

ArchiveValue ArchiveValue::arrayOfReals(const std::vector<double>& values) {
    std::vector<ArchiveValue> items;
    items.reserve(values.size());
    for (double v : values) items.push_back(real(v));
    return array(std::move(items));
}

ArchiveValue ArchiveValue::stringDictionary(std::vector<std::pair<std::string, ArchiveValue>> entries, bool isMutable) {
    std::vector<std::pair<ArchiveValue, ArchiveValue>> converted;
    converted.reserve(entries.size());
    for (auto& [k, v] : entries) converted.emplace_back(ArchiveValue(std::move(k)), std::move(v));
    return dictionary(std::move(converted), isMutable);
}

std::optional<bool> ArchiveValue::asBool() const {
    switch (kind_) {
    case Kind::Boolean: return std::get<bool>(storage_);
    case Kind::Integer: return std::get<int64_t>(storage_) != 0;
    case Kind::Real: return std::get<double>(storage_) != 0;
    default: return std::nullopt;
    }
}

std::optional<int64_t> ArchiveValue::asInteger() const {
    switch (kind_) {
    case Kind::Boolean: return std::get<bool>(storage_) ? 1 : 0;
    case Kind::Integer: return std::get<int64_t>(storage_);
    case Kind::Real: {
        double d = std::get<double>(storage_);
        if (std::isnan(d)) return 0;
        // Saturate instead of invoking undefined behaviour on out-of-range conversion.
        if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    default: return std::nullopt;
    }
}

std::optional<double> ArchiveValue::asDouble() const {
    switch (kind_) {
    case Kind::Boolean: return std::get<bool>(storage_) ? 1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(std::get<int64_t>(storage_));
    case Kind::Real: return std::get<double>(storage_);
    default: return std::nullopt;
    }
}

const std::string* ArchiveValue::asString() const& {
    return kind_ == Kind::String ? &std::get<std::string>(storage_) : nullptr;
}
const std::vector<uint8_t>* ArchiveValue::asData() const& {
    return kind_ == Kind::Data ? &std::get<std::vector<uint8_t>>(storage_) : nullptr;
}
const std::vector<ArchiveValue>* ArchiveValue::asArray() const& {
    return kind_ == Kind::Array ? &std::get<std::shared_ptr<const ArchiveArray>>(storage_)->items : nullptr;
}
const std::vector<ArchiveValue>* ArchiveValue::asSet() const& {
    return kind_ == Kind::Set ? &std::get<std::shared_ptr<const ArchiveArray>>(storage_)->items : nullptr;
}
const ArchiveDictionary* ArchiveValue::asDictionary() const& {
    return kind_ == Kind::Dictionary ? std::get<std::shared_ptr<const ArchiveDictionary>>(storage_).get() : nullptr;
}
const Date* ArchiveValue::asDate() const& { return kind_ == Kind::Date ? &std::get<Date>(storage_) : nullptr; }
const Uuid* ArchiveValue::asUuid() const& { return kind_ == Kind::Uuid ? &std::get<Uuid>(storage_) : nullptr; }
const Color* ArchiveValue::asColor() const& { return kind_ == Kind::Color ? &std::get<Color>(storage_) : nullptr; }
const ArchivedUrl* ArchiveValue::asUrl() const& {
    return kind_ == Kind::Url ? &std::get<ArchivedUrl>(storage_) : nullptr;
}
const ArchivedVector* ArchiveValue::asVector() const& {
    return kind_ == Kind::Vector ? &std::get<ArchivedVector>(storage_) : nullptr;
}
const ArchivedImage* ArchiveValue::asImage() const& {
    return kind_ == Kind::Image ? &std::get<ArchivedImage>(storage_) : nullptr;
}
std::shared_ptr<KeyedCodable> ArchiveValue::asObject() const {
    return kind_ == Kind::Object ? std::get<std::shared_ptr<KeyedCodable>>(storage_) : nullptr;
}

const void* ArchiveValue::identity() const {
    switch (kind_) {
    case Kind::Array:
    case Kind::Set: return std::get<std::shared_ptr<const ArchiveArray>>(storage_).get();
    case Kind::Dictionary: return std::get<std::shared_ptr<const ArchiveDictionary>>(storage_).get();
    case Kind::Object: return std::get<std::shared_ptr<KeyedCodable>>(storage_).get();
    default: return nullptr;
    }
}

std::shared_ptr<const void> ArchiveValue::identityOwner() const {
    switch (kind_) {
    case Kind::Array:
    case Kind::Set: return std::get<std::shared_ptr<const ArchiveArray>>(storage_);
    case Kind::Dictionary: return std::get<std::shared_ptr<const ArchiveDictionary>>(storage_);
    case Kind::Object: return std::get<std::shared_ptr<KeyedCodable>>(storage_);
    default: return nullptr;
    }
}

bool operator==(const ArchiveValue& a, const ArchiveValue& b) {
    if (a.kind_ != b.kind_ || a.mutable_ != b.mutable_) return false;
    switch (a.kind_) {
    case ArchiveValue::Kind::None:
    case ArchiveValue::Kind::Null: return true;
    case ArchiveValue::Kind::Array:
    case ArchiveValue::Kind::Set:
        return a.identity() == b.identity() ||
               std::get<std::shared_ptr<const ArchiveArray>>(a.storage_)->items ==
                   std::get<std::shared_ptr<const ArchiveArray>>(b.storage_)->items;
    case ArchiveValue::Kind::Dictionary:
        return a.identity() == b.identity() ||
               a.asDictionary()->entries == b.asDictionary()->entries;
    case ArchiveValue::Kind::Object: return a.identity() == b.identity();
    default: return a.storage_ == b.storage_;
    }
}

const ArchiveValue* ArchiveDictionary::valueForKey(const std::string& key) const {
    for (const auto& [k, v] : entries) {
        if (const std::string* s = k.asString(); s && *s == key) return &v;
    }
    return nullptr;
}

std::string archiveClassNameOf(const ArchiveValue& value) {
    using Kind = ArchiveValue::Kind;
    const bool m = value.isMutable();
    switch (value.kind()) {
    case Kind::None: return "nil";
    case Kind::Null: return "NSNull";
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Real: return "NSNumber";
    case Kind::String: return m ? "NSMutableString" : "NSString";
    case Kind::Data: return m ? "NSMutableData" : "NSData";
    case Kind::Array: return m ? "NSMutableArray" : "NSArray";
    case Kind::Set: return m ? "NSMutableSet" : "NSSet";
    case Kind::Dictionary: return m ? "NSMutableDictionary" : "NSDictionary";
    case Kind::Date: return "NSDate";
    case Kind::Uuid: return "NSUUID";
    case Kind::Url: return "NSURL";
    case Kind::Color: return "NSColor";
    case Kind::Vector: return "PivoraVectorValue";
    case Kind::Image: return "PivoraImageValue";
    case Kind::Object: {
        auto object = value.asObject();
        auto info = ArchiveClassRegistry::shared().infoForClass(object->classForCoder());
        return info ? info->className : std::string(object->classForCoder().name());
    }
    }
    return "nil";
}

}  // namespace pivora
