// The camera pose a camera keyframe stores, as one value, and the operations that compare poses and
// reset node scales before a pose is captured. A pose read from a keyframe never carries a NaN or
// infinite vector (such a vector reads as zeros), and no operation writes one into a keyframe.
// Rotations combine through unit quaternions (util/QuaternionMath.h).
#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace pivora {

class Node;

struct KeyframeCameraPose {
    glm::dvec3 position{0};
    glm::dvec3 eulerAngles{0};     // radians
    glm::dvec4 rotation{0};        // axis x, y, z and angle in radians
    glm::dvec4 orientation{0};     // quaternion x, y, z, w
    double focusDistance = 0;
    double fStop = 0;
    glm::dvec3 rigEulerAngles{0};  // radians
    glm::dvec3 labelsPosition{0};
};

// Exact equality of position, Euler angles, rotation, orientation, rig angles and labels position;
// focus distance and f-stop do not count, and any NaN makes the poses differ.
bool cameraPosesEqual(const KeyframeCameraPose& a, const KeyframeCameraPose& b);

// Sets the node's scale to 1 unless every component is finite and closer than 1e-4 to 1.
void resetNodeScaleToOne(Node& node);

}  // namespace pivora
