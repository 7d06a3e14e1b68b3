#include "state/spans/MovementSpans.h"

#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"

namespace pivora {

bool isTimelineMovement(const Keyframe& from, const Keyframe& to) {
    if (from.startsTimelineAnimationUnit) return true;
    if (to.startsTimelineAnimationUnit) return false;
    return !Keyframe::isSameCameraPose(from, to);
}

bool isTimelineMovement(const DeviceTransformAnimationUnit& from, const DeviceTransformAnimationUnit& to) {
    if (from.startsTimelineAnimationUnit) return true;
    if (to.startsTimelineAnimationUnit) return false;
    return !from.hasSameTransform(to);
}

std::vector<std::pair<double, double>> deviceMovementSpans(
    const std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>& units) {
    return timelineMovementSpans<DeviceTransformAnimationUnit>(
        units, [](const DeviceTransformAnimationUnit& a, const DeviceTransformAnimationUnit& b) {
            return isTimelineMovement(a, b);
        });
}

}  // namespace pivora
