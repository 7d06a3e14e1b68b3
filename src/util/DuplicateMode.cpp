#include "util/DuplicateMode.h"

#include <utility>

namespace pivora {

namespace {

constexpr std::pair<DuplicateMode, const char*> kNames[] = {
    {DuplicateMode::onTop, "onTop"},
    {DuplicateMode::above, "above"},
    {DuplicateMode::below, "below"},
    {DuplicateMode::right, "right"},
    {DuplicateMode::left, "left"},
    {DuplicateMode::rightHalfDown, "rightHalfDown"},
    {DuplicateMode::leftHalfDown, "leftHalfDown"},
};

}  // namespace

DuplicateMode duplicateModeFromIdentifier(std::string_view identifier) {
    for (const auto& [mode, name] : kNames)
        if (identifier == name) return mode;
    return DuplicateMode::onTop;
}

const char* duplicateModeName(DuplicateMode mode) {
    for (const auto& [m, name] : kNames)
        if (m == mode) return name;
    return "onTop";
}

glm::dvec3 duplicationPlacementOffset(DuplicateMode mode, double width, double height, double /*depth*/) {
    constexpr double gap = 1;
    switch (mode) {
    case DuplicateMode::onTop:
        return {0, 0, 0};
    case DuplicateMode::above:
        return {0, height + gap, 0};
    case DuplicateMode::below:
        return {0, -(height + gap), 0};
    case DuplicateMode::right:
        return {width + gap, 0, 0};
    case DuplicateMode::left:
        return {-(width + gap), 0, 0};
    case DuplicateMode::rightHalfDown:
        return {width + gap, -(height / 2 + gap), 0};
    case DuplicateMode::leftHalfDown:
        return {-(width + gap), -(height / 2 + gap), 0};
    }
    return {0, 0, 0};
}

}  // namespace pivora
