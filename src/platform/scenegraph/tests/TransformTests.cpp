#include "platform/foundation/Error.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/SceneMath.h"
#include "platform/scenegraph/Shapes.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

using namespace pivora;

namespace {

void expectMatNear(const glm::mat4& a, const glm::mat4& b, float tol = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], tol) << "column " << c << " row " << r;
}

void expectVecNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

constexpr float kHalfPi = 1.57079632679f;

}  // namespace

TEST(SceneMath, EulerRotationMatrixMatchesYawPitchRollOrder) {
    // Hand-built R = Ry · Rx · Rz with glm's single-axis rotations.
    const glm::vec3 e(0.3f, -1.1f, 0.7f);
    const glm::mat4 expected = glm::rotate(glm::mat4(1), e.y, {0, 1, 0}) * glm::rotate(glm::mat4(1), e.x, {1, 0, 0}) *
                               glm::rotate(glm::mat4(1), e.z, {0, 0, 1});
    expectMatNear(matrixFromEulerAngles(e), expected);

    // Pitch alone tips −Z towards +Y; yaw alone turns −Z towards −X.
    expectVecNear(glm::vec3(matrixFromEulerAngles({kHalfPi, 0, 0}) * glm::vec4(0, 0, -1, 0)), {0, 1, 0});
    expectVecNear(glm::vec3(matrixFromEulerAngles({0, kHalfPi, 0}) * glm::vec4(0, 0, -1, 0)), {-1, 0, 0});
    // With yaw and pitch, pitch acts about the turned horizontal axis: the view stays level left-right.
    const glm::vec3 front = glm::vec3(matrixFromEulerAngles({0.5f, kHalfPi, 0}) * glm::vec4(0, 0, -1, 0));
    EXPECT_NEAR(front.z, 0, 1e-5f);
    EXPECT_NEAR(front.y, std::sin(0.5f), 1e-5f);
}

TEST(SceneMath, EulerQuaternionRoundTrips) {
    const glm::vec3 cases[] = {{0, 0, 0},         {0.3f, -1.1f, 0.7f}, {-1.2f, 2.9f, -3.0f}, {1.5f, 0.2f, 0.1f},
                               {-0.01f, 3.1f, 0}, {0, 0, -2.5f},       {0.9f, -0.4f, 2.2f}};
    for (const glm::vec3& e : cases) {
        const glm::vec3 back = eulerAnglesFromQuat(quatFromEulerAngles(e));
        expectVecNear(back, e, 2e-5f);
        // And the rotation itself survives any representation change.
        expectMatNear(matrixFromEulerAngles(back), matrixFromEulerAngles(e), 2e-5f);
    }
    // At the pole (pitch ±90°) the angles are not unique; the rotation must still come back.
    for (const glm::vec3& e : {glm::vec3(kHalfPi, 0.4f, 0.3f), glm::vec3(-kHalfPi, -1.0f, 0.5f)}) {
        const glm::vec3 back = eulerAnglesFromQuat(quatFromEulerAngles(e));
        expectMatNear(matrixFromEulerAngles(back), matrixFromEulerAngles(e), 1e-3f);
        EXPECT_EQ(back.z, 0);
    }
}

TEST(SceneMath, BoxAfterRotationAndNaNCorners) {
    const BoundingBox box({-1, -2, -3}, {1, 2, 3});
    const BoundingBox r = box.transformed(glm::rotate(glm::mat4(1), kHalfPi, {0, 1, 0}));
    // A quarter turn about y swaps the x and z extents.
    expectVecNear(r.min, {-3, -2, -1});
    expectVecNear(r.max, {3, 2, 1});
    // 45° about z: the extents grow to the diagonal.
    const BoundingBox d = BoundingBox({-1, -1, 0}, {1, 1, 0}).transformed(glm::rotate(glm::mat4(1), kHalfPi / 2, {0, 0, 1}));
    EXPECT_NEAR(d.max.x, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(d.min.y, -std::sqrt(2.0f), 1e-5f);
    // A NaN component is ignored; the other corners still bound that axis.
    glm::mat4 m(1);
    m[3][0] = NAN;
    const BoundingBox n = box.transformed(m);
    EXPECT_FALSE(std::isnan(n.min.y));
    EXPECT_EQ(n.max.y, 2);
    EXPECT_TRUE(std::isinf(n.min.x));  // no finite x at all
}

TEST(NodeTransform, NestedRotatedScaledHierarchyMatchesHandComputedMatrices) {
    auto root = Node::make("root");
    auto a = Node::make("a");
    auto b = Node::make("b");
    root->addChildNode(a);
    a->addChildNode(b);

    a->setPosition({1, 2, 3});
    a->setEulerAngles({0, kHalfPi, 0});
    a->setScale({2, 2, 2});
    b->setPosition({0, 0, -1});
    b->setEulerAngles({kHalfPi, 0, 0});
    b->setScale({1, 3, 1});

    const glm::mat4 A = glm::translate(glm::mat4(1), {1, 2, 3}) * glm::rotate(glm::mat4(1), kHalfPi, {0, 1, 0}) *
                        glm::scale(glm::mat4(1), {2, 2, 2});
    const glm::mat4 B = glm::translate(glm::mat4(1), {0, 0, -1}) * glm::rotate(glm::mat4(1), kHalfPi, {1, 0, 0}) *
                        glm::scale(glm::mat4(1), {1, 3, 1});
    expectMatNear(b->worldTransform(), A * B);
    // b's origin: a maps (0,0,-1) by scale 2 then yaw 90° to (-2,0,0), then moves by (1,2,3).
    expectVecNear(b->worldPosition(), {-1, 2, 3});

    // Changing an ancestor later updates the cached world transform of the descendant.
    a->setPosition({0, 0, 0});
    expectVecNear(b->worldPosition(), {-2, 0, 0});

    // Conversions: a point of b in root space is the product of the (moved) chain.
    const glm::vec3 p = b->convertPositionTo({0, 1, 0}, root.get());
    expectVecNear(p, glm::vec3(glm::translate(glm::mat4(1), {-1, -2, -3}) * A * B * glm::vec4(0, 1, 0, 1)));
    expectVecNear(b->convertPosition(p, root.get()), {0, 1, 0}, 1e-4f);
    expectMatNear(root->convertTransform(glm::mat4(1), b.get()), b->worldTransform());
}

TEST(NodeTransform, PivotAppliesBeforeTheTransform) {
    auto n = Node::make();
    // Rotate a quarter turn about z around the point (1, 0, 0).
    n->setPivot(glm::translate(glm::mat4(1), {1, 0, 0}));
    n->setEulerAngles({0, 0, kHalfPi});
    // The pivot point itself maps to the origin of the parent (pivot is subtracted first).
    expectVecNear(glm::vec3(n->worldTransform() * glm::vec4(1, 0, 0, 1)), {0, 0, 0});
    expectVecNear(glm::vec3(n->worldTransform() * glm::vec4(2, 0, 0, 1)), {0, 1, 0});
    // transform() leaves the pivot out.
    expectVecNear(glm::vec3(n->transform()[3]), {0, 0, 0});
}

TEST(NodeTransform, SetTransformDecomposesAndSetWorldTransformKeepsTheWorldPlace) {
    auto parent = Node::make();
    parent->setPosition({5, 0, 0});
    parent->setEulerAngles({0, 0.5f, 0});
    auto child = Node::make();
    parent->addChildNode(child);
    const glm::mat4 target = glm::translate(glm::mat4(1), {1, 1, 1}) * glm::rotate(glm::mat4(1), 0.3f, {1, 0, 0}) *
                             glm::scale(glm::mat4(1), {1, 2, 3});
    child->setWorldTransform(target);
    expectMatNear(child->worldTransform(), target, 1e-4f);
    EXPECT_NEAR(child->scale().y, 2, 1e-5f);

    // Euler angles are kept as set, even outside the range a matrix would give back.
    child->setEulerAngles({0, 4.0f, 0});
    EXPECT_FLOAT_EQ(child->eulerAngles().y, 4.0f);
    child->setOrientation(child->orientation());
    EXPECT_NEAR(child->eulerAngles().y, 4.0f - 2 * 3.14159265f, 1e-5f);
}

TEST(NodeTree, SearchIsDepthFirstPreOrderAndRefusesCycles) {
    auto root = Node::make("root");
    auto a = Node::make("x");
    auto a1 = Node::make("a1");
    auto a1x = Node::make("deep");
    auto b = Node::make("b");
    auto bx = Node::make("x");
    root->addChildNode(a);
    a->addChildNode(a1);
    a1->addChildNode(a1x);
    root->addChildNode(b);
    b->addChildNode(bx);

    std::vector<std::string> order;
    root->enumerateChildNodes([&](const std::shared_ptr<Node>& n) {
        order.push_back(n->name());
        return true;
    });
    EXPECT_EQ(order, (std::vector<std::string>{"x", "a1", "deep", "b", "x"}));
    EXPECT_EQ(root->childNode("x", true), a);  // the first in pre-order
    EXPECT_EQ(root->childNode("deep", true), a1x);
    EXPECT_EQ(root->childNode("deep", false), nullptr);
    EXPECT_EQ(root->childNodes([](const Node& n) { return n.name() == "x"; }).size(), 2u);

    // Stopping the walk stops it everywhere.
    int visited = 0;
    root->enumerateChildNodes([&](const std::shared_ptr<Node>&) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);

    EXPECT_THROW(a1x->addChildNode(root), Error);
    EXPECT_THROW(a->addChildNode(a), Error);

    // Moving a node takes it from its old parent.
    b->addChildNode(a1);
    EXPECT_TRUE(a->childNodes().empty());
    EXPECT_EQ(a1->parent(), b);
    EXPECT_EQ(b->childNodes().back(), a1);
}

TEST(NodeTree, CloneSharesGeometryAndDeepCopyDoesNot) {
    auto root = Node::make("root");
    auto box = BoxGeometry::make(1, 2, 3);
    auto material = Material::make();
    material->setName("Body");
    box->setMaterials({material});
    auto child = Node::make(box, "child");
    child->setPosition({1, 2, 3});
    child->setOpacity(0.5);
    child->setCategoryBitMask(4);
    root->addChildNode(child);

    auto clone = root->clone();
    auto clonedChild = clone->childNode("child", false);
    ASSERT_TRUE(clonedChild);
    EXPECT_NE(clonedChild, child);
    EXPECT_EQ(clonedChild->geometry(), box);
    EXPECT_EQ(clonedChild->position(), child->position());
    EXPECT_EQ(clonedChild->opacity(), 0.5);
    EXPECT_EQ(clonedChild->categoryBitMask(), 4u);

    auto deep = root->deepCopy();
    auto deepChild = deep->childNode("child", false);
    ASSERT_TRUE(deepChild);
    EXPECT_NE(deepChild->geometry(), box);
    EXPECT_NE(deepChild->geometry()->firstMaterial(), material);
    EXPECT_EQ(deepChild->geometry()->firstMaterial()->name(), "Body");
    EXPECT_EQ(deepChild->geometry()->kind(), Geometry::Kind::Box);
    deepChild->geometry()->firstMaterial()->setName("Changed");
    EXPECT_EQ(material->name(), "Body");
}

TEST(NodeBounds, LocalAndWorldBoxesIncludeChildrenUnderTheirTransforms) {
    auto root = Node::make();
    auto holder = Node::make();
    root->addChildNode(holder);
    auto box = Node::make(BoxGeometry::make(2, 4, 6));
    box->setEulerAngles({0, kHalfPi, 0});
    box->setPosition({10, 0, 0});
    holder->addChildNode(box);
    holder->setScale({2, 2, 2});

    expectVecNear(box->geometryBoundingBox().min, {-1, -2, -3});
    const BoundingBox local = holder->boundingBox();
    expectVecNear(local.min, {7, -2, -1});
    expectVecNear(local.max, {13, 2, 1});
    const BoundingBox world = root->worldBoundingBox();
    expectVecNear(world.min, {14, -4, -2});
    expectVecNear(world.max, {26, 4, 2});
    const BoundingSphere s = holder->worldBoundingSphere();
    expectVecNear(s.center, {20, 0, 0});
    EXPECT_NEAR(s.radius, std::sqrt(36.0f + 16 + 4) * 2 / 2 * 1, 1e-4f);
}

TEST(NodeTransform, WorldPositionAndLookRespectParentsAndPivots) {
    auto parent = Node::make();
    parent->setPosition({0, 10, 0});
    parent->setEulerAngles({0, kHalfPi, 0});
    parent->setScale({2, 2, 2});
    auto n = Node::make();
    parent->addChildNode(n);
    n->setPivot(glm::translate(glm::mat4(1), {0.5f, 0, 0}));
    n->setEulerAngles({0.3f, 0, 0});
    n->setWorldPosition({4, 5, 6});
    expectVecNear(n->worldPosition(), {4, 5, 6}, 1e-4f);

    // Turning happens about the pivot point: that point stays where it is, the origin swings.
    const glm::vec3 pivotPoint = n->convertPositionTo({0.5f, 0, 0}, nullptr);
    n->look({4, 5, -20});
    expectVecNear(n->worldFront(), {0, 0, -1}, 1e-4f);
    expectVecNear(n->worldUp(), {0, 1, 0}, 1e-4f);
    expectVecNear(n->convertPositionTo({0.5f, 0, 0}, nullptr), pivotPoint, 1e-3f);
}
