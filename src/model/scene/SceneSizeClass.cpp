#include "model/scene/SceneSizeClass.h"

#include "platform/foundation/Codable.h"

namespace pivora {

const std::vector<SceneSizeClass::SizeClass>& SceneSizeClass::allCases() {
    static const std::vector<SizeClass> cases{SizeClass::phone,   SizeClass::tablet,   SizeClass::laptop, SizeClass::monitor,
                                              SizeClass::desktop, SizeClass::homeview, SizeClass::multi};
    return cases;
}

const char* SceneSizeClass::rawValue(SizeClass size) {
    switch (size) {
    case SizeClass::phone: return "Phone";
    case SizeClass::tablet: return "Tablet";
    case SizeClass::laptop: return "Laptop";
    case SizeClass::monitor: return "Monitor";
    case SizeClass::desktop: return "Desktop";
    case SizeClass::homeview: return "HomeView";
    case SizeClass::multi: return "Multi";
    }
    return "";
}

std::optional<SceneSizeClass::SizeClass> SceneSizeClass::sizeClass(std::string_view raw) {
    for (SizeClass size : allCases())
        if (raw == rawValue(size)) return size;
    return std::nullopt;
}

SceneSizeClass SceneSizeClass::decode(const Decoder& decoder) {
    auto c = decoder.keyed();
    SceneSizeClass value;
    const auto size = sizeClass(c.decode<std::string>("name"));
    if (!size) throw SceneSizeClassDecodeError(DecodeError::cantDecodeSize);
    value.size = *size;
    value.priority = c.decode<int64_t>("priority");
    value.id = c.decode<std::string>("id");
    return value;
}

SceneSizeClassDecodeError::SceneSizeClassDecodeError(SceneSizeClass::DecodeError kind)
    : Error("The catalogue names a size class this version does not know."), m_kind(kind) {}

SceneSizeClass::SizeClass decodeValue(const Decoder& decoder, CodingTag<SceneSizeClass::SizeClass>) {
    const auto text = decoder.decode<std::string>();
    if (auto size = SceneSizeClass::sizeClass(text)) return *size;
    throw DecodingError::dataCorrupted(decoder.codingPath(), "Cannot initialize SizeClass from invalid String value " + text);
}

}  // namespace pivora

size_t std::hash<pivora::SceneSizeClass>::operator()(const pivora::SceneSizeClass& value) const noexcept {
    // The id text, the raw value text, then the priority, combined in that order.
    size_t seed = std::hash<std::string>{}(value.id);
    auto combine = [&seed](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string_view>{}(pivora::SceneSizeClass::rawValue(value.size)));
    combine(std::hash<int64_t>{}(value.priority));
    return seed;
}
