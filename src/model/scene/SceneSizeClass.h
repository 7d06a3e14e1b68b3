// The kind of screen a template or a device scene is made for, as the template catalogue lists it:
// an id (the identity the gallery's selection holds), the kind and an ordering weight. Only read:
// decoded from the catalogue's records {"name": "<kind>", "priority": <integer>, "id": "<text>"}.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/CodableFwd.h"
#include "platform/foundation/Error.h"

namespace pivora {

struct SceneSizeClass {
    enum class SizeClass { phone, tablet, laptop, monitor, desktop, homeview, multi };
    enum class DecodeError { cantDecodeSize };

    std::string id;
    SizeClass size = SizeClass::phone;
    int64_t priority = 0;

    // In declaration order.
    static const std::vector<SizeClass>& allCases();
    // "Phone", "Tablet", "Laptop", "Monitor", "Desktop", "HomeView", "Multi".
    static const char* rawValue(SizeClass size);
    // Exact match, case and spaces included; none for any other text.
    static std::optional<SizeClass> sizeClass(std::string_view rawValue);

    // Reads "name", then "priority", then "id"; a "name" that is no kind fails with
    // `SceneSizeClassDecodeError` (cantDecodeSize), anything else missing or mistyped with the
    // decoder's own error.
    static SceneSizeClass decode(const Decoder& decoder);

    friend bool operator==(const SceneSizeClass&, const SceneSizeClass&) = default;
};

class SceneSizeClassDecodeError : public Error {
public:
    explicit SceneSizeClassDecodeError(SceneSizeClass::DecodeError kind);
    SceneSizeClass::DecodeError kind() const { return m_kind; }

private:
    SceneSizeClass::DecodeError m_kind;
};

// A size class on its own is its raw value; other text fails as corrupted data.
SceneSizeClass::SizeClass decodeValue(const Decoder& decoder, CodingTag<SceneSizeClass::SizeClass>);

}  // namespace pivora

template <>
struct std::hash<pivora::SceneSizeClass> {
    size_t operator()(const pivora::SceneSizeClass& value) const noexcept;
};
