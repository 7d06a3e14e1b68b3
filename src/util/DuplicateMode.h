// Where a duplicated device goes relative to its source: the direction the duplicate command was
// asked for, read from its menu item's identifier, and the offset of the copy from the source.
#pragma once

#include <string_view>

#include <glm/vec3.hpp>

namespace pivora {

enum class DuplicateMode { onTop, above, below, right, left, rightHalfDown, leftHalfDown };

// The case whose name equals the identifier exactly (case-sensitive); anything else is onTop.
DuplicateMode duplicateModeFromIdentifier(std::string_view identifier);
// The case's name ("onTop", "rightHalfDown", ...).
const char* duplicateModeName(DuplicateMode mode);

// The copy's offset from the source device with a one-unit gap. width and height are the source's
// extents along x and y (bounding-box size times node scale); depth is accepted for symmetry with
// callers that measure all three and ignored: the copy never moves along z.
glm::dvec3 duplicationPlacementOffset(DuplicateMode mode, double width, double height, double depth);

}  // namespace pivora
