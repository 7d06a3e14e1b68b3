#include "platform/scenegraph/Constraint.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneArchive.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

using namespace pivora;

namespace {

glm::vec3 axis(const glm::mat4& m, int i) {
    return glm::normalize(glm::vec3(m[i]));
}

void expectVecNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(Constraints, BillboardsFaceThePointOfViewAndChildrenFollow) {
    auto scene = Scene::make();
    auto camera = Node::make("Camera");
    camera->setPosition({10, 0, 0});
    camera->setEulerAngles({0, 1.57079632679f, 0});  // looking down −X, towards the label
    auto label = Node::make("label");
    label->setScale({2, 2, 2});
    auto child = Node::make("child");
    child->setPosition({1, 0, 0});
    label->addChildNode(child);
    scene->rootNode()->addChildNode(camera);
    scene->rootNode()->addChildNode(label);
    label->setConstraints({BillboardConstraint::make()});

    scene->updateAtTime(0, camera.get());
    const glm::mat4& w = label->cachedPresentationWorldTransform();
    expectVecNear(axis(w, 2), {1, 0, 0});  // its +Z points at the camera
    EXPECT_NEAR(glm::length(glm::vec3(w[0])), 2, 1e-5);  // scale kept
    // The child's offset turns with the label: +X of the label is now −Z of the world.
    expectVecNear(glm::vec3(child->cachedPresentationWorldTransform()[3]), {0, 0, -2});
    // Without a point of view the billboard leaves the node as it is.
    scene->updateAtTime(0);
    expectVecNear(axis(label->cachedPresentationWorldTransform(), 2), {0, 0, 1});

    // Turning about Y only keeps the label upright when the camera is above it.
    auto yOnly = BillboardConstraint::make();
    yOnly->freeAxes = BillboardConstraint::AxisY;
    label->setConstraints({yOnly});
    camera->setPosition({0, 5, 5});
    scene->updateAtTime(0, camera.get());
    expectVecNear(axis(label->cachedPresentationWorldTransform(), 1), {0, 1, 0});
    expectVecNear(axis(label->cachedPresentationWorldTransform(), 2), {0, 0, 1});
}

TEST(Constraints, LookAtDistanceAndTransformConstraints) {
    auto scene = Scene::make();
    auto target = Node::make("target");
    target->setPosition({0, 0, -10});
    auto eye = Node::make("eye");
    eye->setPosition({0, 0, 0});
    scene->rootNode()->addChildNode(target);
    scene->rootNode()->addChildNode(eye);

    target->setPosition({10, 0, 0});
    eye->setConstraints({LookAtConstraint::make(target)});
    scene->updateAtTime(0);
    expectVecNear(-axis(eye->cachedPresentationWorldTransform(), 2), {1, 0, 0});  // −Z towards the target

    auto distance = DistanceConstraint::make(target);
    distance->maximumDistance = 4;
    eye->setConstraints({distance});
    scene->updateAtTime(0);
    expectVecNear(glm::vec3(eye->cachedPresentationWorldTransform()[3]), {6, 0, 0});
    distance->influenceFactor = 0.5;
    scene->updateAtTime(0);
    expectVecNear(glm::vec3(eye->cachedPresentationWorldTransform()[3]), {3, 0, 0});

    // A transform constraint runs on every update; in local space it sees the parent-relative transform.
    auto parent = Node::make();
    parent->setPosition({0, 100, 0});
    scene->rootNode()->addChildNode(parent);
    auto moved = Node::make();
    moved->setPosition({1, 0, 0});
    parent->addChildNode(moved);
    int calls = 0;
    moved->setConstraints({TransformConstraint::make(false, [&](const Node&, const glm::mat4& local) {
        ++calls;
        EXPECT_NEAR(local[3][0], 1, 1e-5);
        EXPECT_NEAR(local[3][1], 0, 1e-5);
        return glm::translate(local, glm::vec3(0, 0, 2));
    })});
    scene->updateAtTime(0);
    scene->updateAtTime(1);
    EXPECT_EQ(calls, 2);
    expectVecNear(glm::vec3(moved->cachedPresentationWorldTransform()[3]), {1, 100, 2});
    // The model transform is untouched.
    expectVecNear(moved->worldPosition(), {1, 100, 0});
}

TEST(Constraints, StoredConstraintsSurviveArchivingAndFunctionsAreLeftOut) {
    auto root = Node::make();
    auto target = Node::make("target");
    auto label = Node::make("label");
    root->addChildNode(target);
    root->addChildNode(label);
    auto billboard = BillboardConstraint::make();
    billboard->freeAxes = BillboardConstraint::AxisY;
    label->setConstraints({billboard, LookAtConstraint::make(target),
                           TransformConstraint::make(true, [](const Node&, const glm::mat4& m) { return m; })});
    auto back = unarchiveNode(archiveNode(root));
    const auto& c = back->childNode("label", false)->constraints();
    ASSERT_EQ(c.size(), 2u);
    ASSERT_TRUE(std::dynamic_pointer_cast<BillboardConstraint>(c[0]));
    EXPECT_EQ(std::dynamic_pointer_cast<BillboardConstraint>(c[0])->freeAxes, unsigned(BillboardConstraint::AxisY));
    auto lookAt = std::dynamic_pointer_cast<LookAtConstraint>(c[1]);
    ASSERT_TRUE(lookAt);
    EXPECT_EQ(lookAt->target(), back->childNode("target", false));
}
