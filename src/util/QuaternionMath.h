// Rotation quaternion helpers for the gizmos, the camera maths and the canvas. Quaternions are
// glm::dquat (x, y, z vector part, w scalar part; note glm's constructor takes w first) and
// vectors glm::dvec3. Several steps deliberately drop to single precision: the results must match,
// to the last digit, the handle orientations and camera poses that documents already store, so
// the mix of float and double below is part of the contract, not an accident.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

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

}  // namespace pivora
