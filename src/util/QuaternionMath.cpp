#include "util/QuaternionMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace pivora {

namespace {

// The float just below the true value; the single-precision constant the stored poses were made with.
constexpr float kSinglePi = 3.1415925f;
constexpr float kSmallness = FLT_EPSILON;  // 2^-23

glm::dquat makeQuaternion(double x, double y, double z, double w) { return glm::dquat(w, x, y, z); }

}  // namespace

glm::dquat identityQuaternion() { return makeQuaternion(0, 0, 0, 1); }

glm::dquat normalizedQuaternion(const glm::dquat& q) {
    const double s = q.w * q.w + (q.z * q.z + (q.y * q.y + q.x * q.x));
    const float n = std::sqrt(static_cast<float>(s));
    if (n < kSmallness) return identityQuaternion();
    const double d = n;
    return makeQuaternion(q.x / d, q.y / d, q.z / d, q.w / d);
}

void normalizeQuaternion(glm::dquat& q) { q = normalizedQuaternion(q); }

float quaternionLength(const glm::dquat& q) {
    const double s = q.w * q.w + (q.z * q.z + (q.y * q.y + q.x * q.x));
    return static_cast<float>(std::sqrt(s));
}

float quaternionDot(const glm::dquat& p, const glm::dquat& q) {
    return static_cast<float>(p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w);
}

glm::dquat multiplyQuaternions(const glm::dquat& p, const glm::dquat& q) {
    const double a = p.x, b = p.y, c = p.z, d = p.w;
    const double e = q.x, f = q.y, g = q.z, h = q.w;
    return makeQuaternion(d * e + a * h + b * g - c * f,
                          d * f + b * h + c * e - a * g,
                          d * g + c * h + a * f - b * e,
                          d * h - a * e - b * f - c * g);
}

glm::dvec3 quaternionRotateVector(const glm::dquat& q, const glm::dvec3& v) {
    const double a = q.x, b = q.y, c = q.z, d = q.w;
    const double e = v.x, f = v.y, g = v.z;
    const double x = e * (1 - (2 * b * b + 2 * c * c)) + f * (2 * a * b - 2 * c * d) + g * (2 * a * c + 2 * b * d);
    const double y = e * (2 * a * b + 2 * c * d) + f * (1 - (2 * a * a + 2 * c * c)) + g * (2 * b * c - 2 * a * d);
    const double z = e * (2 * a * c - 2 * b * d) + f * (2 * a * d + 2 * b * c) + g * (1 - (2 * a * a + 2 * b * b));
    return {x, y, z};
}

glm::dquat quaternionFromAxisAngle(float angleDegrees, const glm::dvec3& axis) {
    const double s = axis.z * axis.z + (axis.y * axis.y + axis.x * axis.x);
    if (static_cast<float>(s) == 0.0f) return identityQuaternion();
    const float half = ((angleDegrees * kSinglePi) / 180.0f) * 0.5f;
    const float n = static_cast<float>(std::sqrt(s));
    glm::dvec3 unit = axis;
    if (n != 0.0f) unit /= static_cast<double>(n);
    const double sine = static_cast<double>(std::sin(half));   // single precision
    const double cosine = std::cos(static_cast<double>(half));  // double precision
    return normalizedQuaternion(makeQuaternion(sine * unit.x, sine * unit.y, sine * unit.z, cosine));
}

glm::dquat quaternionFromEulerAngles(float x, float y, float z) {
    const float hp = x * 0.5f, hq = y * 0.5f, hr = z * 0.5f;
    const float sp = std::sin(hp), cp = std::cos(hp);
    const float sq = std::sin(hq), cq = std::cos(hq);
    const float sr = std::sin(hr), cr = std::cos(hr);
    const float qx = sp * (cq * cr) - cp * (sq * sr);
    const float qy = cp * (sq * cr) + sp * (cq * sr);
    const float qz = cp * (cq * sr) - sp * (sq * cr);
    const float qw = sp * (sq * sr) + cp * (cq * cr);
    return makeQuaternion(qx, qy, qz, qw);
}

glm::dquat quaternionFromAxisAngle(const glm::dvec4& a) {
    const double s = a.x * a.x + a.y * a.y + a.z * a.z;
    if (!(static_cast<float>(s) > 0.0f) || a.w == 0) return identityQuaternion();
    const double len = static_cast<float>(std::sqrt(s));
    glm::dvec3 axis(a.x, a.y, a.z);
    if (len != 0) axis /= len;
    const double sine = std::sin(a.w * 0.5), cosine = std::cos(a.w * 0.5);
    return normalizedQuaternion(makeQuaternion(axis.x * sine, axis.y * sine, axis.z * sine, cosine));
}

glm::dquat quaternionInverse(const glm::dquat& q) {
    const double n = quaternionLength(q);
    if (n < kSmallness) return makeQuaternion(-0.0, -0.0, -0.0, 1);
    return makeQuaternion(-q.x / n, -q.y / n, -q.z / n, q.w / n);
}

glm::dvec4 axisAngleFromQuaternion(const glm::dquat& q) {
    const glm::dquat n = normalizedQuaternion(q);
    const double s = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const double angle = 2 * std::atan2(s, std::clamp(n.w, -1.0, 1.0));
    if (s > 2.220446049250313e-16) return {n.x / s, n.y / s, n.z / s, angle};
    return {1, 0, 0, angle};
}

glm::dquat quaternionFromXYZW(const glm::dvec4& v) { return makeQuaternion(v.x, v.y, v.z, v.w); }
glm::dvec4 xyzwFromQuaternion(const glm::dquat& q) { return {q.x, q.y, q.z, q.w}; }

glm::dvec4 applyRotationDelta(const glm::dvec4& from, const glm::dvec4& to, const glm::dvec4& base) {
    if (from == to) return base;
    const glm::dquat delta = multiplyQuaternions(quaternionFromAxisAngle(to), quaternionInverse(quaternionFromAxisAngle(from)));
    return axisAngleFromQuaternion(normalizedQuaternion(multiplyQuaternions(delta, quaternionFromAxisAngle(base))));
}

glm::dvec4 applyOrientationDelta(const glm::dvec4& from, const glm::dvec4& to, const glm::dvec4& base) {
    if (from == to) return base;
    const glm::dquat delta = multiplyQuaternions(normalizedQuaternion(quaternionFromXYZW(to)),
                                                 quaternionInverse(normalizedQuaternion(quaternionFromXYZW(from))));
    return xyzwFromQuaternion(normalizedQuaternion(multiplyQuaternions(delta, normalizedQuaternion(quaternionFromXYZW(base)))));
}

}  // namespace pivora
