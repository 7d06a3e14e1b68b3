// Where a device's 3D labels hang and how big the device is for laying them out.
//
// Labels do not hang under the device node: they hang under a per-device attachment root, a
// sibling of the device node named "Device Labels Attachment <id>", holding one "Labels"
// container. So labels follow the device's placement (its parent) but not the device node's own
// turns. `Device` implements the attachment operations; this header holds their shared names and
// the box that label layout works in.
#pragma once

#include <glm/vec3.hpp>

#include <optional>
#include <string>

namespace pivora {

// "Device Labels Attachment " (with the blank); followed by the device id.
extern const char* const kDeviceLabelsAttachmentPrefix;

// An axis-aligned box in the space of a device node's parent.
struct LabelLayoutBox {
    glm::dvec3 min{0};
    glm::dvec3 max{0};

    // None when a coordinate is not finite or the box is empty in x or y (a flat extent in z, as
    // of a screen plane seen edge-on, is allowed).
    static std::optional<LabelLayoutBox> make(const glm::dvec3& min, const glm::dvec3& max);
};

}  // namespace pivora
