#include <gtest/gtest.h>

#include "util/QuaternionMath.h"

using namespace pivora;

namespace {

glm::dquat q(double x, double y, double z, double w) { return glm::dquat(w, x, y, z); }

void expectQuaternion(const glm::dquat& actual, double x, double y, double z, double w, double tolerance = 0) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
    EXPECT_NEAR(actual.w, w, tolerance);
}

}  // namespace

TEST(QuaternionMath, NormalisingTurnsDegenerateQuaternionsIntoTheIdentity) {
    struct Case {
        glm::dquat input;
        glm::dquat expected;
    } cases[] = {
        {q(0, 0, 0, 0), q(0, 0, 0, 1)},
        {q(1e-8, 0, 0, 0), q(0, 0, 0, 1)},
        {q(0, 0, 0, 2), q(0, 0, 0, 1)},
        {q(0, 3, 0, 4), q(0, 0.6, 0, 0.8)},
    };
    for (const Case& c : cases) {
        expectQuaternion(normalizedQuaternion(c.input), c.expected.x, c.expected.y, c.expected.z, c.expected.w, 1e-15);
        glm::dquat inPlace = c.input;
        normalizeQuaternion(inPlace);
        EXPECT_EQ(inPlace, normalizedQuaternion(c.input));
    }
    EXPECT_FLOAT_EQ(quaternionLength(q(0, 3, 0, 4)), 5.0f);
    EXPECT_FLOAT_EQ(quaternionDot(q(1, 2, 3, 4), q(5, 6, 7, 8)), 70.0f);
}

TEST(QuaternionMath, AxisAngleUsesTheSinglePrecisionPiAndMixedPrecisionTrigonometry) {
    for (float angle : {0.0f, 45.0f, 180.0f}) expectQuaternion(quaternionFromAxisAngle(angle, {0, 0, 0}), 0, 0, 0, 1);

    // Half of 180 degrees with pi = 3.1415925f is 1.5707962513 rad, whose cosine is 7.5497899549e-8.
    expectQuaternion(quaternionFromAxisAngle(180, {0, 0, 2}), 0, 0, 1, 7.549789954891874e-08, 1e-20);

    // 90 degrees about x: sine taken in float (0.70710677), cosine in double (0.70710681).
    const glm::dquat quarter = quaternionFromAxisAngle(90, {1, 0, 0});
    EXPECT_DOUBLE_EQ(quarter.x, 0.7071067690849304);
    EXPECT_DOUBLE_EQ(quarter.w, 0.7071068078790854);
    EXPECT_EQ(quarter.y, 0);
    EXPECT_EQ(quarter.z, 0);
}

TEST(QuaternionMath, HamiltonProduct) {
    expectQuaternion(multiplyQuaternions(q(1, 2, 3, 4), q(5, 6, 7, 8)), 24, 48, 48, -6);
    expectQuaternion(multiplyQuaternions(q(1, 0, 0, 0), q(0, 1, 0, 0)), 0, 0, 1, 0);   // i·j = k
    expectQuaternion(multiplyQuaternions(q(0, 1, 0, 0), q(1, 0, 0, 0)), 0, 0, -1, 0);  // j·i = -k
    const glm::dquat p = q(0.1, -0.2, 0.3, 0.9);
    EXPECT_EQ(multiplyQuaternions(identityQuaternion(), p), p);
    EXPECT_EQ(multiplyQuaternions(p, identityQuaternion()), p);
}

TEST(QuaternionMath, RotatingVectors) {
    const glm::dvec3 v{1, 2, 3};
    EXPECT_EQ(quaternionRotateVector(identityQuaternion(), v), v);
    const glm::dvec3 turned = quaternionRotateVector(quaternionFromAxisAngle(90, {0, 0, 1}), {1, 0, 0});
    EXPECT_NEAR(turned.x, 0, 1e-7);
    EXPECT_NEAR(turned.y, 1, 1e-7);
    EXPECT_EQ(turned.z, 0);
    // Half a turn about x flips y and z; the matrix is used as it is, without normalising.
    EXPECT_EQ(quaternionRotateVector(q(1, 0, 0, 0), v), glm::dvec3(1, -2, -3));
    EXPECT_EQ(quaternionRotateVector(q(0, 0, 0, 5), v), v);
}

TEST(QuaternionMath, EulerAnglesTurnAboutXThenYThenZ) {
    expectQuaternion(quaternionFromEulerAngles(1.5707963705062866f, 0, 0), 0.7071067690849304, 0, 0,
                     0.7071067690849304, 1e-7);
    const float ax = 0.3f, ay = -0.5f, az = 0.7f;
    const glm::dquat composed =
        multiplyQuaternions(quaternionFromAxisAngle(az * 180 / 3.14159265f, {0, 0, 1}),
                            multiplyQuaternions(quaternionFromAxisAngle(ay * 180 / 3.14159265f, {0, 1, 0}),
                                                quaternionFromAxisAngle(ax * 180 / 3.14159265f, {1, 0, 0})));
    const glm::dquat euler = quaternionFromEulerAngles(ax, ay, az);
    expectQuaternion(euler, composed.x, composed.y, composed.z, composed.w, 1e-6);
}
