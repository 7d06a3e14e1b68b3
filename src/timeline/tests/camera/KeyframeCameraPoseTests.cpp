#include "platform/scenegraph/Node.h"
#include "timeline/Keyframe.h"
#include "timeline/camera/KeyframeCameraPose.h"
#include "util/QuaternionMath.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

using namespace pivora;

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

void expectVec4Near(const glm::dvec4& a, const glm::dvec4& b, double tolerance) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

// The same rotation, whichever sign the quaternion carries.
void expectSameOrientation(const glm::dvec4& a, const glm::dvec4& b, double tolerance) {
    const double sign = glm::dot(a, b) < 0 ? -1 : 1;
    expectVec4Near(a * sign, b, tolerance);
}
}  // namespace

// A pose written into a node, read back as the node's transform matrix, set on another node from
// that matrix and read back again is the same pose.
TEST(KeyframeCameraPose, RoundTripsThroughTheNodeTransform) {
    struct Case {
        glm::dvec3 position;
        glm::dvec4 rotation;  // axis-angle
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0, 0}},
        {{1, 2, 3}, {0, 1, 0, 0.5}},
        {{-4, 0.5, 10}, {0, 0, 1, -1.2}},
        {{0.25, -7, 2}, {1, 1, 0, 2.5}},
        {{3, 3, -3}, {0.2, -0.5, 0.9, 3.1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation.w);
        Keyframe k;
        k.position = c.position;
        k.rotation = c.rotation;
        k.orientation = xyzwFromQuaternion(quaternionFromAxisAngle(c.rotation));
        const KeyframeCameraPose pose = k.finiteCameraPose();

        auto node = Node::make();
        node->setPosition(glm::vec3(pose.position));
        node->setOrientation(glm::quat(quaternionFromXYZW(pose.orientation)));
        const glm::mat4 matrix = node->transform();
        auto copy = Node::make();
        copy->setTransform(matrix);

        Keyframe back;
        KeyframeCameraPose read;
        read.position = glm::dvec3(copy->position());
        const glm::quat q = copy->orientation();
        read.orientation = {q.x, q.y, q.z, q.w};
        read.rotation = axisAngleFromQuaternion(quaternionFromXYZW(read.orientation));
        back.applyCameraPose(read);

        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.position[i], c.position[i], 1e-5);
        expectSameOrientation(back.orientation, k.orientation, 1e-6);
        // The axis-angle form comes back with a unit axis and the angle in [0, π].
        const glm::dquat original = quaternionFromAxisAngle(c.rotation);
        const glm::dquat returned = quaternionFromAxisAngle(back.rotation);
        expectSameOrientation(xyzwFromQuaternion(returned), xyzwFromQuaternion(original), 1e-6);
    }
}

TEST(KeyframeCameraPose, QuaternionConversionsAtTheirEdges) {
    const glm::dvec4 identity = xyzwFromQuaternion(identityQuaternion());
    EXPECT_EQ(xyzwFromQuaternion(quaternionFromAxisAngle(glm::dvec4(0, 0, 0, 1))), identity);
    EXPECT_EQ(xyzwFromQuaternion(quaternionFromAxisAngle(glm::dvec4(1, 0, 0, 0))), identity);
    EXPECT_EQ(axisAngleFromQuaternion(identityQuaternion()), glm::dvec4(1, 0, 0, 0));
    const glm::dquat tiny = quaternionFromXYZW({1e-9, 0, 0, 0});
    const glm::dvec4 inverse = xyzwFromQuaternion(quaternionInverse(tiny));
    EXPECT_EQ(inverse, glm::dvec4(0, 0, 0, 1));
    EXPECT_TRUE(std::signbit(inverse.x));
    expectVec4Near(applyRotationDelta({0, 1, 0, 0.5}, {0, 1, 0, 0.8}, {0, 1, 0, 1}), {0, 1, 0, 1.3}, 1e-6);
    // Equal ends give the base back as stored, not normalised.
    EXPECT_EQ(applyOrientationDelta({0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 2}), glm::dvec4(0, 0, 0, 2));
    const glm::dvec4 quarterZ = xyzwFromQuaternion(quaternionFromAxisAngle(glm::dvec4(0, 0, 1, M_PI / 2)));
    const glm::dvec4 halfZ = xyzwFromQuaternion(quaternionFromAxisAngle(glm::dvec4(0, 0, 1, M_PI)));
    expectSameOrientation(applyOrientationDelta({0, 0, 0, 1}, quarterZ, quarterZ), halfZ, 1e-6);
}

TEST(KeyframeCameraPose, NonFiniteVectorsNeverReachAKeyframe) {
    Keyframe source;
    source.eulerAngles = {notANumber, 0, 0};
    source.position = {1, 2, 3};
    source.focusDistance = 9;
    source.fStop = 0.2;
    source.orientation = {0, 0, 0, inf};
    source.rigTransform = glm::translate(glm::dmat4(1), glm::dvec3(5, 0, 0));
    Keyframe target;
    target.eulerAngles = {0.1, 0.2, 0.3};
    target.orientation = {0, 0, 0, 1};
    target.copyCameraPose(source);
    EXPECT_EQ(target.eulerAngles, glm::dvec3(0.1, 0.2, 0.3));
    EXPECT_EQ(target.orientation, glm::dvec4(0, 0, 0, 1));
    EXPECT_EQ(target.position, glm::dvec3(1, 2, 3));
    EXPECT_EQ(target.focusDistance, 9);
    EXPECT_EQ(target.fStop, 0.2);
    EXPECT_EQ(target.rigTransform, source.rigTransform);

    const KeyframeCameraPose read = source.finiteCameraPose();
    EXPECT_EQ(read.orientation, glm::dvec4(0));
    EXPECT_EQ(read.eulerAngles, glm::dvec3(0));

    KeyframeCameraPose a = target.finiteCameraPose(), b = a;
    b.focusDistance = 1;
    b.fStop = 1;
    EXPECT_TRUE(cameraPosesEqual(a, b));
    b.labelsPosition.x = notANumber;
    EXPECT_FALSE(cameraPosesEqual(b, b));
}

TEST(KeyframeCameraPose, DeltaMovesEveryEditedKeyframeAlike) {
    KeyframeCameraPose from, to;
    from.position = {1, 1, 1};
    to.position = {2, 3, 4};
    from.rotation = {0, 1, 0, 0.5};
    to.rotation = {0, 1, 0, 0.8};
    from.orientation = to.orientation = {0, 0, 0, 1};

    Keyframe k;
    k.position = {10, 0, 0};
    k.rotation = {0, 1, 0, 1};
    k.orientation = {0, 0, 0, 1};
    k.rigEulerAngles = {notANumber, 0, 0};
    k.applyCameraPoseDelta(from, to);
    EXPECT_EQ(k.position, glm::dvec3(11, 2, 3));
    expectVec4Near(k.rotation, {0, 1, 0, 1.3}, 1e-6);
    EXPECT_EQ(k.rigEulerAngles, glm::dvec3(0));  // non-finite: based on zero

    Keyframe lost;
    lost.position = {inf, 0, 0};
    lost.applyCameraPoseDelta(from, to);
    EXPECT_EQ(lost.position, glm::dvec3(1, 2, 3));

    Keyframe same;
    same.position = {1, 2, 3};
    same.rotation = {0.3, 0.4, 0.5, 0.6};
    same.orientation = {0.1, 0.2, 0.3, 0.9};
    const KeyframeCameraPose before = same.finiteCameraPose();
    same.applyCameraPoseDelta(to, to);
    EXPECT_TRUE(cameraPosesEqual(same.finiteCameraPose(), before));
}

TEST(KeyframeCameraPose, NodeScaleResetsOnlyWhenOff) {
    struct Case {
        glm::vec3 scale;
        glm::vec3 expected;
    } cases[] = {{{1.00005f, 1, 1}, {1.00005f, 1, 1}},
                 {{1.0002f, 1, 1}, {1, 1, 1}},
                 {{NAN, 1, 1}, {1, 1, 1}},
                 {{1, 1, 0.5f}, {1, 1, 1}}};
    for (const auto& c : cases) {
        auto node = Node::make();
        node->setScale(c.scale);
        resetNodeScaleToOne(*node);
        EXPECT_EQ(node->scale(), c.expected);
    }
}
