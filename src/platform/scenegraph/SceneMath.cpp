#include "platform/scenegraph/SceneMath.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cmath>

namespace pivora {

glm::quat quatFromEulerAngles(const glm::vec3& e) {
    // R = Ry · Rx · Rz, so q = qy · qx · qz.
    const glm::quat qx = glm::angleAxis(e.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(e.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(e.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 eulerAnglesFromQuat(const glm::quat& qIn) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // glm is column-major: m[col][row]. With R = Ry·Rx·Rz:
    //   R(1,2) = −sin x, R(0,2) = sin y cos x, R(2,2) = cos y cos x,
    //   R(1,0) = cos x sin z, R(1,1) = cos x cos z.
    auto r = [&](int row, int col) { return double(m[col][row]); };
    const double sx = std::clamp(-r(1, 2), -1.0, 1.0);
    double x = std::asin(sx), y, z;
    if (std::abs(sx) < 0.9999999) {
        y = std::atan2(r(0, 2), r(2, 2));
        z = std::atan2(r(1, 0), r(1, 1));
    } else {
        // Gimbal lock: yaw and roll turn about the same axis; give it all to yaw.
        z = 0;
        y = std::atan2(-r(2, 0), r(0, 0));
    }
    return {float(x), float(y), float(z)};
}

glm::mat4 matrixFromEulerAngles(const glm::vec3& e) {
    return glm::mat4_cast(quatFromEulerAngles(e));
}

glm::mat4 composeTransform(const glm::vec3& p, const glm::quat& q, const glm::vec3& s) {
    glm::mat4 m = glm::mat4_cast(q);
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = glm::vec4(p, 1);
    return m;
}

void decomposeTransform(const glm::mat4& m, glm::vec3& position, glm::quat& orientation, glm::vec3& scale) {
    position = glm::vec3(m[3]);
    glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]);
    scale = {glm::length(c0), glm::length(c1), glm::length(c2)};
    // A mirrored basis keeps a proper rotation by flipping one scale axis.
    if (glm::dot(glm::cross(c0, c1), c2) < 0) scale.x = -scale.x;
    glm::mat3 r(scale.x != 0 ? c0 / scale.x : glm::vec3(1, 0, 0), scale.y != 0 ? c1 / scale.y : glm::vec3(0, 1, 0),
                scale.z != 0 ? c2 / scale.z : glm::vec3(0, 0, 1));
    orientation = glm::normalize(glm::quat_cast(r));
}

void BoundingBox::extend(const glm::vec3& p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
}

void BoundingBox::extend(const BoundingBox& b) {
    if (b.isEmpty()) return;
    extend(b.min);
    extend(b.max);
}

std::array<glm::vec3, 8> BoundingBox::corners() const {
    std::array<glm::vec3, 8> c;
    for (int i = 0; i < 8; ++i)
        c[i] = {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
    return c;
}

BoundingBox BoundingBox::transformed(const glm::mat4& m) const {
    BoundingBox out;
    if (isEmpty()) return out;
    for (const glm::vec3& c : corners()) {
        const glm::vec3 p = glm::vec3(m * glm::vec4(c, 1));
        for (int k = 0; k < 3; ++k) {
            if (std::isnan(p[k])) continue;
            out.min[k] = std::min(out.min[k], p[k]);
            out.max[k] = std::max(out.max[k], p[k]);
        }
    }
    return out;
}

bool BoundingBox::contains(const glm::vec3& p) const {
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
}

BoundingSphere sphereAround(const BoundingBox& box) {
    if (box.isEmpty()) return {};
    return {box.center(), glm::length(box.max - box.min) * 0.5f};
}

}  // namespace pivora
