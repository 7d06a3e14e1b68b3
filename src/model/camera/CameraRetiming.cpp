#include "model/camera/CameraRetiming.h"

#include "platform/foundation/Codable.h"

#include <cmath>

namespace pivora {

bool CameraRetimeSection::isValid(double lower, double upper, double durationScale) {
    return std::isfinite(lower) && std::isfinite(upper) && std::isfinite(durationScale) && lower >= 0 &&
           upper <= 1 && upper - lower >= 0.000999999999 && durationScale > 0;
}

CameraRetimeSection CameraRetimeSection::make(double lower, double upper, double durationScale) {
    if (!isValid(lower, upper, durationScale))
        throw Error("The camera speed section is outside its move. Choose a section inside the move.");
    return {lower, upper, durationScale};
}

void encodeValue(Encoder& encoder, const CameraRetimeSection& v) {
    auto c = encoder.keyed();
    c.encode("lower", v.lower);
    c.encode("upper", v.upper);
    c.encode("durationScale", v.durationScale);
}

CameraRetimeSection decodeValue(const Decoder& decoder, CodingTag<CameraRetimeSection>) {
    auto c = decoder.keyed();
    const double lower = c.decode<double>("lower");
    const double upper = c.decode<double>("upper");
    const double scale = c.decode<double>("durationScale");
    if (!CameraRetimeSection::isValid(lower, upper, scale))
        throw c.dataCorruptedError("durationScale", "Invalid retime source interval");
    return {lower, upper, scale};
}

void encodeValue(Encoder& encoder, const CameraSplitEasing& v) {
    auto c = encoder.keyed();
    c.encode("name", v.name);
    c.encode("group", v.group);
    c.encode("controlPoints", v.controlPoints);
    c.encode("propertyCurves", v.propertyCurves);
}

CameraSplitEasing decodeValue(const Decoder& decoder, CodingTag<CameraSplitEasing>) {
    auto c = decoder.keyed();
    CameraSplitEasing v;
    v.name = c.decode<std::string>("name");
    v.group = c.decode<std::int64_t>("group");
    v.controlPoints = c.decode<std::vector<double>>("controlPoints");
    v.propertyCurves = c.decode<std::map<std::string, std::vector<double>>>("propertyCurves");
    return v;
}

void encodeValue(Encoder& encoder, const CameraSplitOrigin& v) {
    auto c = encoder.keyed();
    c.encode("familyID", v.familyID);
    c.encode("source", v.source);
    c.encode("lower", v.lower);
    c.encode("upper", v.upper);
    c.encode("propertyEnvelopes", v.propertyEnvelopes);
}

CameraSplitOrigin decodeValue(const Decoder& decoder, CodingTag<CameraSplitOrigin>) {
    auto c = decoder.keyed();
    CameraSplitOrigin v;
    v.familyID = c.decode<Uuid>("familyID");
    v.source = c.decode<std::vector<std::uint8_t>>("source");
    v.lower = c.decode<double>("lower");
    v.upper = c.decode<double>("upper");
    v.propertyEnvelopes = c.decode<std::map<std::string, std::vector<double>>>("propertyEnvelopes");
    return v;
}

namespace {
template <class T>
std::optional<std::vector<std::uint8_t>> jsonBytes(const T& value) {
    try {
        const std::string text = encodeJSON(value);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    } catch (const Error&) {
        return std::nullopt;
    }
}
template <class T>
std::optional<T> fromJSONBytes(const std::vector<std::uint8_t>& data) {
    try {
        return decodeJSON<T>(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const Error&) {
        return std::nullopt;
    }
}
}  // namespace

std::optional<std::vector<std::uint8_t>> jsonData(const CameraRetimeSection& v) { return jsonBytes(v); }
std::optional<std::vector<std::uint8_t>> jsonData(const CameraSplitEasing& v) { return jsonBytes(v); }
std::optional<std::vector<std::uint8_t>> jsonData(const CameraSplitOrigin& v) { return jsonBytes(v); }
std::optional<CameraRetimeSection> cameraRetimeSectionFromJSONData(const std::vector<std::uint8_t>& data) {
    return fromJSONBytes<CameraRetimeSection>(data);
}
std::optional<CameraSplitEasing> cameraSplitEasingFromJSONData(const std::vector<std::uint8_t>& data) {
    return fromJSONBytes<CameraSplitEasing>(data);
}
std::optional<CameraSplitOrigin> cameraSplitOriginFromJSONData(const std::vector<std::uint8_t>& data) {
    return fromJSONBytes<CameraSplitOrigin>(data);
}

}  // namespace pivora
