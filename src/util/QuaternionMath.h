// Rotation quaternion helpers for the gizmos, the camera maths and the canvas. Quaternions are
// glm::dquat (x, y, z vector part, w scalar part; note glm's constructor takes w first) and
// vectors glm::dvec3. Several steps deliberately drop to single precision: the results must match,
// to the last digit, the handle orientations and camera poses that documents already store, so
// the mix of float and double below is part of the contract, not an accident.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace pivora {

// (0, 0, 0, 1).
glm::dquat identityQuaternion();
// Unit-length copy; a quaternion shorter than 2^-23 (its length taken in single precision)
// becomes the identity.
glm::dquat normalizedQuaternion(const glm::dquat& q);
void normalizeQuaternion(glm::dquat& q);
// Length and dot product summed in double precision, returned in single precision.
float quaternionLength(const glm::dquat& q);
float quaternionDot(const glm::dquat& p, const glm::dquat& q);
// The Hamilton product p·q, not normalised.
glm::dquat multiplyQuaternions(const glm::dquat& p, const glm::dquat& q);
// v rotated by q through q's rotation matrix; q is not normalised first.
glm::dvec3 quaternionRotateVector(const glm::dquat& q, const glm::dvec3& v);
// The unit rotation by angleDegrees about axis (any length); a zero axis gives the identity.
glm::dquat quaternionFromAxisAngle(float angleDegrees, const glm::dvec3& axis);
// Rotation about x first, then y, then z (angles in radians), worked in single precision.
glm::dquat quaternionFromEulerAngles(float x, float y, float z);

// The unit rotation of an axis-angle value (x, y, z, angle in radians); a zero axis or a zero angle
// gives the identity. The axis length is taken in single precision.
glm::dquat quaternionFromAxisAngle(const glm::dvec4& axisAngle);
// The inverse of a rotation: the conjugate over the single-precision length; (−0, −0, −0, 1) for a
// quaternion shorter than 2^-23.
glm::dquat quaternionInverse(const glm::dquat& q);
// (axis x, y, z, angle) of the normalised quaternion; axis (1, 0, 0) for a rotation by nothing.
glm::dvec4 axisAngleFromQuaternion(const glm::dquat& q);
// Quaternions stored as (x, y, z, w) vectors, as poses keep them.
glm::dquat quaternionFromXYZW(const glm::dvec4& v);
glm::dvec4 xyzwFromQuaternion(const glm::dquat& q);
// The base rotation turned by the rotation that takes `from` into `to`: on axis-angle values, and on
// (x, y, z, w) quaternions. Equal `from` and `to` give `base` back untouched.
glm::dvec4 applyRotationDelta(const glm::dvec4& from, const glm::dvec4& to, const glm::dvec4& base);
glm::dvec4 applyOrientationDelta(const glm::dvec4& from, const glm::dvec4& to, const glm::dvec4& base);

}  // namespace pivora
