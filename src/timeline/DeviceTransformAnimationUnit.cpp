#include "timeline/DeviceTransformAnimationUnit.h"

#include "platform/foundation/Codable.h"
#include "timeline/TimelinePropertyTimingCoding.h"

namespace pivora {

DeviceTransformAnimationUnit::DeviceTransformAnimationUnit() : DeviceTransformAnimationUnit(Uuid::random().uuidString()) {}
DeviceTransformAnimationUnit::DeviceTransformAnimationUnit(std::string id) : id(std::move(id)) {}

const std::vector<TimelineAnimatableProperty>& DeviceTransformAnimationUnit::animatableProperties() {
    using P = TimelineAnimatableProperty;
    static const std::vector<P> list{P::positionX, P::positionY, P::positionZ, P::rotationX,
                                     P::rotationY, P::rotationZ, P::scale};
    return list;
}

DeviceTransformAnimationUnitRef DeviceTransformAnimationUnit::copy(std::string withID) const {
    auto u = std::make_shared<DeviceTransformAnimationUnit>(std::move(withID));
    u->position = position;
    u->eulerAngles = eulerAngles;
    u->scale = scale;
    u->duration = duration.get();
    u->easing = easing;
    u->isJumpcut = isJumpcut.get();
    u->startsTimelineAnimationUnit = startsTimelineAnimationUnit;
    u->propertyTimings = copyPropertyTimings(propertyTimings);
    return u;
}

std::vector<DeviceTransformAnimationUnitRef> DeviceTransformAnimationUnit::offsetCopies(
    const std::vector<DeviceTransformAnimationUnitRef>& units, const glm::dvec3& offset) {
    std::vector<DeviceTransformAnimationUnitRef> out;
    out.reserve(units.size());
    for (const auto& unit : units) {
        auto c = unit->copy(Uuid::random().uuidString());
        c->position += offset;
        out.push_back(std::move(c));
    }
    return out;
}

bool DeviceTransformAnimationUnit::hasSameTransform(const DeviceTransformAnimationUnit& other) const {
    return position == other.position && eulerAngles == other.eulerAngles && scale == other.scale;
}

std::vector<DeviceTransformAnimationUnitRef> copyDeviceTransformUnits(
    const std::vector<DeviceTransformAnimationUnitRef>& units) {
    std::vector<DeviceTransformAnimationUnitRef> out;
    out.reserve(units.size());
    for (const auto& unit : units) out.push_back(unit->copy(unit->id));
    return out;
}

std::vector<DeviceTransformAnimationUnitRef> copyDeviceTransformUnitsWithOffset(
    const std::vector<DeviceTransformAnimationUnitRef>& units, const glm::dvec3& offset) {
    return DeviceTransformAnimationUnit::offsetCopies(units, offset);
}

namespace {
void encodeVector(KeyedEncoder& c, const std::string& key, const glm::dvec3& v) {
    auto n = c.nestedKeyed(key);
    n.encode("x", v.x);
    n.encode("y", v.y);
    n.encode("z", v.z);
}
glm::dvec3 decodeVector(const KeyedDecoder& c, const std::string& key) {
    auto n = c.nestedKeyed(key);
    return {n.decode<double>("x"), n.decode<double>("y"), n.decode<double>("z")};
}
}  // namespace

void encodeValue(Encoder& encoder, const DeviceTransformAnimationUnitRef& unit) {
    if (!unit) throw encoder.invalidValueError("A transform animation unit is missing.");
    auto c = encoder.keyed();
    c.encode("id", unit->id);
    encodeVector(c, "position", unit->position);
    encodeVector(c, "eulerAngles", unit->eulerAngles);
    c.encode("scale", unit->scale);
    c.encode("duration", unit->duration.get());
    c.encode("easingName", unit->easing ? unit->easing->name : Easing::defaultName());
    c.encode("isJumpcut", unit->isJumpcut.get());
    c.encode("startsTimelineAnimationUnit", unit->startsTimelineAnimationUnit);
    c.encode("propertyTimings", unit->propertyTimings);
}

DeviceTransformAnimationUnitRef decodeValue(const Decoder& decoder, CodingTag<DeviceTransformAnimationUnitRef>) {
    auto c = decoder.keyed();
    auto id = c.decodeIfPresent<std::string>("id");
    auto unit = id ? std::make_shared<DeviceTransformAnimationUnit>(*id) : std::make_shared<DeviceTransformAnimationUnit>();
    if (c.decodeIfPresent<nlohmann::json>("position")) unit->position = decodeVector(c, "position");
    if (c.decodeIfPresent<nlohmann::json>("eulerAngles")) unit->eulerAngles = decodeVector(c, "eulerAngles");
    unit->scale = c.decodeOr<double>("scale", 1.0);
    unit->duration = c.decodeOr<double>("duration", 1.0);
    // A name outside the table keeps the default easing, as the table lookup does.
    if (auto name = c.decodeIfPresent<std::string>("easingName")) unit->easing = Easing::named(*name);
    unit->isJumpcut = c.decodeOr<bool>("isJumpcut", false);
    unit->startsTimelineAnimationUnit = c.decodeOr<bool>("startsTimelineAnimationUnit", false);
    unit->propertyTimings = c.decodeOr<TimelinePropertyTimings>("propertyTimings", {});
    return unit;
}

}  // namespace pivora
