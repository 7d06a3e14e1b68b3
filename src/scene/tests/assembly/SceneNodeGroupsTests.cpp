// The props group, aux gathering, prop copying, device candidates, simple lighting and background
// visibility.
#include "scene/assembly/SceneNodeGroups.h"

#include <gtest/gtest.h>

#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"

namespace pivora {
namespace {

std::shared_ptr<Node> add(const std::shared_ptr<Node>& parent, const std::string& name) {
    auto node = Node::make(name);
    parent->addChildNode(node);
    return node;
}

TEST(SceneNodeGroups, PropsNodePrefersTheOneUnderDeviceScene) {
    auto scene = Scene::make();
    auto rootProps = add(scene->rootNode(), "Props");
    EXPECT_EQ(propsNode(*scene), rootProps);
    auto deviceScene = add(scene->rootNode(), "Device Scene");
    auto innerProps = add(deviceScene, "Props");
    EXPECT_EQ(propsNode(*scene), innerProps);

    // A "Props" node deeper down is no props node: a second one is made.
    auto other = Scene::make();
    auto holder = add(add(other->rootNode(), "Device Scene"), "Holder");
    add(holder, "Props");
    EXPECT_EQ(propsNode(*other), nullptr);
    auto made = ensurePropsNode(*other);
    EXPECT_EQ(made->parent()->name(), "Device Scene");
    EXPECT_EQ(propsNode(*other), made);
}

TEST(SceneNodeGroups, AuxNodesMoveIntoPropsKeepingTheirWorldPlace) {
    auto scene = Scene::make();
    auto group = add(scene->rootNode(), "group");
    group->setPosition({1, 2, 3});
    auto outer = add(group, "auxTable");
    outer->setPosition({0, 1, 0});
    auto inner = add(outer, "auxCup");
    auto props = add(scene->rootNode(), "Props");
    props->setPosition({-1, 0, 0});
    auto alreadyInside = add(props, "auxLamp");
    const glm::vec3 world = outer->worldPosition();

    const auto moved = gatherAuxNodesIntoProps(*scene);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.front(), outer);
    EXPECT_EQ(outer->parent(), props);
    EXPECT_EQ(inner->parent(), outer);
    EXPECT_EQ(alreadyInside->parent(), props);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(outer->worldPosition()[i], world[i], 1e-5);
}

TEST(SceneNodeGroups, CopyPropsReplacesTargetPropsOnlyWhenTheSourceHasSome) {
    auto source = Scene::make();
    auto target = Scene::make();
    auto targetProps = ensurePropsNode(*target);
    add(targetProps, "auxOld");
    copyProps(*target, *source);
    ASSERT_EQ(targetProps->childNodes().size(), 1u);

    auto box = add(source->rootNode(), "auxBox");
    box->setPosition({0, 5, 0});
    copyProps(*target, *source);
    ASSERT_EQ(targetProps->childNodes().size(), 1u);
    EXPECT_EQ(targetProps->childNodes().front()->name(), "auxBox");
    EXPECT_NE(targetProps->childNodes().front(), box);
    EXPECT_NEAR(targetProps->childNodes().front()->worldPosition().y, 5, 1e-6);
}

TEST(SceneNodeGroups, DeviceCandidatesSkipLeavesLabelsPropsAndConfiguredModels) {
    auto root = Node::make();
    auto device = add(root, "Phone");
    add(device, "body");
    add(root, "leaf");
    add(add(root, "Labels"), "x");
    add(add(root, "Props"), "x");
    add(add(add(root, "custom"), "inner"), "Config");
    auto unnamed = add(root, "");
    add(unnamed, "body");
    const auto candidates = deviceCandidateNodes(*root);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], device);
    EXPECT_EQ(candidates[1], unnamed);
}

TEST(SceneNodeGroups, SimpleLightingFollowsBothFlags) {
    auto scene = Scene::make();
    auto lighting = add(scene->rootNode(), "lighting");
    auto camera = add(scene->rootNode(), "Camera");
    applySimpleLighting(*scene, true, true);
    applySimpleLighting(*scene, true, true);
    ASSERT_EQ(camera->childNodes().size(), 1u);
    EXPECT_EQ(camera->childNodes().front()->light()->categoryBitMask, 5u);
    EXPECT_TRUE(lighting->isHidden());
    applySimpleLighting(*scene, true, false);
    EXPECT_TRUE(camera->childNodes().empty());
    applySimpleLighting(*scene, false, true);
    EXPECT_FALSE(lighting->isHidden());
}

TEST(SceneNodeGroups, BackgroundVisibility) {
    auto scene = Scene::make();
    scene->background()->setContents(std::monostate{});
    EXPECT_FALSE(sceneHasVisibleBackground(*scene));
    scene->background()->setContents(Color::srgb(1, 0, 0, 0));
    EXPECT_FALSE(sceneHasVisibleBackground(*scene));
    scene->background()->setContents(Color::srgb(1, 0, 0, 0.01));
    EXPECT_TRUE(sceneHasVisibleBackground(*scene));
}

}  // namespace
}  // namespace pivora
