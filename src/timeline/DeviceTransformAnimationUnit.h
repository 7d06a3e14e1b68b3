// DeviceTransformAnimationUnit: one stop of a device's movement on the timeline: where the device
// stands at that moment (position, Euler angles, uniform scale), the time to the next stop, and how it
// moves there. Each device keeps an ordered list of units (held by shared_ptr) in its per-device
// state; like camera keyframes a unit has no start time of its own. Plain copies of a device state
// share their units; `copy` and `copyDeviceTransformUnits` make independent ones.
//
// Coded as JSON inside the per-device state (through Codable.h) and archivable with keyed coding.
#pragma once

#include "timeline/TimelineKeyframeValue.h"
#include "timeline/TimelinePropertyTiming.h"

#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

class DeviceTransformAnimationUnit;
using DeviceTransformAnimationUnitRef = std::shared_ptr<DeviceTransformAnimationUnit>;

class DeviceTransformAnimationUnit : public TimelineInspectableKeyframe {
public:
    DeviceTransformAnimationUnit();  // a new UUID string as id
    explicit DeviceTransformAnimationUnit(std::string id);
    static DeviceTransformAnimationUnitRef make() { return std::make_shared<DeviceTransformAnimationUnit>(); }

    const std::string id;
    glm::dvec3 position{0};
    glm::dvec3 eulerAngles{0};
    double scale = 1.0;
    bool startsTimelineAnimationUnit = false;
    TimelinePropertyTimings propertyTimings;

    // Position x, y, z, rotation x, y, z (the Euler angles) and scale.
    static const std::vector<TimelineAnimatableProperty>& animatableProperties();

    // A new unit with the given id and this unit's values, the same easing object and new copies of
    // the property timings.
    DeviceTransformAnimationUnitRef copy(std::string withID) const;

    // Copies with fresh ids and positions moved by the offset, in order.
    static std::vector<DeviceTransformAnimationUnitRef> offsetCopies(
        const std::vector<DeviceTransformAnimationUnitRef>& units, const glm::dvec3& offset);

    // Exact equality of position, Euler angles and scale (a NaN component is never equal).
    bool hasSameTransform(const DeviceTransformAnimationUnit& other) const;
};

// Independent copies with the same ids, in order.
std::vector<DeviceTransformAnimationUnitRef> copyDeviceTransformUnits(
    const std::vector<DeviceTransformAnimationUnitRef>& units);
// Copies with fresh ids and positions moved by the offset, in order.
std::vector<DeviceTransformAnimationUnitRef> copyDeviceTransformUnitsWithOffset(
    const std::vector<DeviceTransformAnimationUnitRef>& units, const glm::dvec3& offset);


// JSON form inside the per-device state. Every key is optional when reading ("easingName" resolves
// through the easing table); a present key of the wrong type, a vector without "x", "y" or "z" or a
// bad timing fails with the decoder's error.
// Use through Codable.h: toJSON(unitRef), fromJSON<DeviceTransformAnimationUnitRef>(json).
void encodeValue(Encoder& encoder, const DeviceTransformAnimationUnitRef& unit);
DeviceTransformAnimationUnitRef decodeValue(const Decoder& decoder, CodingTag<DeviceTransformAnimationUnitRef>);

}  // namespace pivora
