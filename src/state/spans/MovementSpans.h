// Movement spans of the camera keyframes and of a device's transform units. Neither list stores
// times: each item carries the duration to the next, and a pair test decides which neighbouring
// pairs move. An item marked `startsTimelineAnimationUnit` opens a movement of exactly two items,
// and the pair after such a movement is always a hold.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pivora {

class Keyframe;
class DeviceTransformAnimationUnit;

// One flag per neighbouring pair (none for fewer than two items).
template <class Item>
std::vector<bool> timelineAnimationFlags(const std::vector<std::shared_ptr<Item>>& items,
                                         const std::function<bool(const Item&, const Item&)>& flags) {
    std::vector<bool> result;
    if (items.size() < 2) return result;
    bool closesUnit = false;
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (closesUnit) {
            result.push_back(false);
            closesUnit = false;
        } else if (!flags(*items[i], *items[i + 1])) {
            result.push_back(false);
        } else {
            result.push_back(true);
            closesUnit = items[i]->startsTimelineAnimationUnit;
        }
    }
    return result;
}

// (start, end) in seconds of every movement, in item order.
template <class Item>
std::vector<std::pair<double, double>> timelineMovementSpans(
    const std::vector<std::shared_ptr<Item>>& items, const std::function<bool(const Item&, const Item&)>& flags) {
    std::vector<std::pair<double, double>> spans;
    const auto f = timelineAnimationFlags(items, flags);
    double position = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const double duration = items[i]->duration.get();
        if (f[i]) spans.emplace_back(position, position + duration);
        position += duration;
    }
    return spans;
}

// The standard pair tests: a start mark on the first item says yes, one on the second says no,
// otherwise the pair moves exactly when the poses differ.
bool isTimelineMovement(const Keyframe& from, const Keyframe& to);
bool isTimelineMovement(const DeviceTransformAnimationUnit& from, const DeviceTransformAnimationUnit& to);

std::vector<std::pair<double, double>> deviceMovementSpans(
    const std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>& units);

}  // namespace pivora
