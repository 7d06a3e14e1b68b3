// Small maths shared by the scene graph: the Euler-angle convention of our scenes, axis-aligned boxes
// and bounding spheres. All angles are radians; the coordinate system is right-handed with Y up and
// cameras looking down −Z.
//
// Euler angles are (pitch about X, yaw about Y, roll about Z). The rotation applies roll first, then
// pitch, then yaw to a point, which for column vectors is  R = Ry(yaw) · Rx(pitch) · Rz(roll).
// This is the order a free camera needs: yaw turns about the world's up axis and pitch tilts about
// the camera's own horizontal axis.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <limits>

namespace pivora {

glm::quat quatFromEulerAngles(const glm::vec3& euler);
// Angles of a rotation, x in [−π/2, π/2], y and z in (−π, π]; at the poles roll is 0.
glm::vec3 eulerAnglesFromQuat(const glm::quat& q);
glm::mat4 matrixFromEulerAngles(const glm::vec3& euler);

// Translation · rotation · scale.
glm::mat4 composeTransform(const glm::vec3& position, const glm::quat& orientation, const glm::vec3& scale);
// Splits an affine matrix into translation, rotation and (possibly negative) scale. Shear is lost.
void decomposeTransform(const glm::mat4& m, glm::vec3& position, glm::quat& orientation, glm::vec3& scale);

// An axis-aligned box. An empty box (no points yet) has min > max.
struct BoundingBox {
    glm::vec3 min{std::numeric_limits<float>::infinity()};
    glm::vec3 max{-std::numeric_limits<float>::infinity()};

    BoundingBox() = default;
    BoundingBox(const glm::vec3& lo, const glm::vec3& hi) : min(lo), max(hi) {}

    bool isEmpty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return isEmpty() ? glm::vec3(0) : max - min; }
    void extend(const glm::vec3& p);
    void extend(const BoundingBox& b);
    // The eight corners, x varying fastest: (min,min,min), (max,min,min), (min,max,min), ...
    std::array<glm::vec3, 8> corners() const;
    // The axis-aligned box around the eight corners after the transform. Components that are not
    // a number are ignored, so one bad corner does not spoil the others.
    BoundingBox transformed(const glm::mat4& m) const;
    bool contains(const glm::vec3& p) const;

    friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

struct BoundingSphere {
    glm::vec3 center{0};
    float radius = 0;
};

// The sphere around a box (centre of the box, half its diagonal); radius 0 for an empty box.
BoundingSphere sphereAround(const BoundingBox& box);

}  // namespace pivora
