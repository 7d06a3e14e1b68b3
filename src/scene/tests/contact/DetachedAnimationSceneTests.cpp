#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Skinning.h"
#include "scene/contact/DetachedAnimationScene.h"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

using namespace pivora;

namespace {

struct AnimatedScene {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> camera = Node::make("camera");
    std::shared_ptr<Node> box;
    std::shared_ptr<Material> red = Material::make();

    AnimatedScene() {
        camera->setCamera(Camera::make());
        scene->rootNode()->addChildNode(camera);
        auto geometry = BoxGeometry::make(1, 1, 1);
        red->diffuse()->setContents(Color::srgb(1, 0, 0));
        geometry->setMaterials({red});
        box = Node::make(geometry, "box");
        scene->rootNode()->addChildNode(box);
        box->addChildNode(Node::make("pivora_gizmo"));
        auto move = std::make_shared<KeyframeAnimation>("position");
        move->values = {glm::vec3(0, 0, 0), glm::vec3(10, 0, 0)};
        move->duration = 10;
        move->usesSceneTimeBase = true;
        move->removedOnCompletion = false;
        move->appliedOnCompletion = true;
        box->addAnimation(move, "move");
    }
};

}  // namespace

TEST(DetachedAnimationScene, CopiesTheRecordedTreeAndReplaysItsAnimations) {
    AnimatedScene source;
    auto copy = DetachedAnimationScene::cloneScene(*source.scene, source.camera, nullptr, nullptr, 0, 200);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->viewportSize(), std::make_pair(1.0, 1.0)) << "a size that is not positive";
    auto box = copy->copyOf(source.box.get());
    ASSERT_TRUE(box);
    EXPECT_NE(box, source.box);
    EXPECT_TRUE(box->childNodes().empty()) << "the gizmo is not copied";
    EXPECT_NE(box->geometry(), source.box->geometry());
    const auto& plain = box->geometry()->materials().front();
    EXPECT_NE(plain, source.red);
    EXPECT_EQ(plain->lightingModel(), LightingModel::Constant);
    EXPECT_TRUE(std::holds_alternative<Color>(source.red->diffuse()->contents())) << "the source keeps its material";

    copy->renderSnapshot(4);
    EXPECT_NEAR(box->cachedPresentationWorldTransform()[3].x, 4, 1e-4);
    copy->renderSnapshot(8);
    EXPECT_NEAR(box->cachedPresentationWorldTransform()[3].x, 8, 1e-4);
    EXPECT_EQ(source.box->position(), glm::vec3(0)) << "the document's scene is not touched";

    // A material transform decides the copies' materials instead.
    auto kept = DetachedAnimationScene::cloneScene(*source.scene, source.camera, nullptr,
                                                   [](const std::shared_ptr<Material>& m) { return m; }, 640, 480);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->copyOf(source.box.get())->geometry()->materials().front(), source.red);
    EXPECT_EQ(kept->viewportSize(), std::make_pair(640.0, 480.0));
}

TEST(DetachedAnimationScene, TheSharedHierarchyRecordChangesOnlyWithTheTree) {
    AnimatedScene source;
    const auto root = source.scene->rootNode();
    auto first = SceneHierarchySnapshot::capture(root);
    EXPECT_EQ(SceneHierarchySnapshot::capture(root), first) << "an unchanged tree keeps its record";
    EXPECT_EQ(SceneHierarchySnapshot::captured(root.get()), first);
    auto added = Node::make("added");
    source.box->addChildNode(added);
    auto second = SceneHierarchySnapshot::capture(root);
    EXPECT_NE(second, first);
    EXPECT_EQ(SceneHierarchySnapshot::captured(root.get()), second);
    const auto nodes = second->ordered();
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), added), nodes.end());
    EXPECT_FALSE(SceneHierarchySnapshot::captured(Node::make("never captured").get()));
}

TEST(DetachedAnimationScene, RefusesWhatItCannotCopy) {
    AnimatedScene source;
    // A point of view outside the recorded tree, or without a camera.
    EXPECT_FALSE(DetachedAnimationScene::cloneScene(*source.scene, Node::make("elsewhere"), nullptr, nullptr, 1, 1));
    EXPECT_FALSE(DetachedAnimationScene::cloneScene(*source.scene, source.box, nullptr, nullptr, 1, 1));
    // A hierarchy recorded before a node was added leaves that node out.
    auto hierarchy = SceneHierarchySnapshot::record(source.scene->rootNode());
    auto late = Node::make("late");
    source.scene->rootNode()->addChildNode(late);
    auto copy = DetachedAnimationScene::cloneScene(*source.scene, source.camera, hierarchy, nullptr, 1, 1);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->copyOf(late.get()));
    // A skin whose bone was not copied: no copy at all.
    auto bone = Node::make("bone");
    auto skinned = Node::make(BoxGeometry::make(), "skinned");
    auto skinner = Skinner::make();
    skinner->setBones({bone});
    skinned->setSkinner(skinner);
    source.scene->rootNode()->addChildNode(skinned);
    auto outside = Node::make("outside");
    outside->addChildNode(bone);
    EXPECT_FALSE(DetachedAnimationScene::cloneScene(*source.scene, source.camera, nullptr, nullptr, 1, 1));
    source.scene->rootNode()->addChildNode(bone);
    auto withSkin = DetachedAnimationScene::cloneScene(*source.scene, source.camera, nullptr, nullptr, 1, 1);
    ASSERT_TRUE(withSkin);
    EXPECT_TRUE(withSkin->requiresSnapshot());
    EXPECT_EQ(withSkin->copyOf(skinned.get())->skinner()->bones().front(), withSkin->copyOf(bone.get()));
}

TEST(DetachedAnimationScene, BoxHelpers) {
    const auto rotated = glm::rotate(glm::mat4(1.0f), float(M_PI / 2), glm::vec3(0, 0, 1));
    const auto [lo, hi] = transformedBoxCorners(rotated, {0, 0, 0}, {1, 2, 0});
    EXPECT_NEAR(lo.x, -2, 1e-6);
    EXPECT_NEAR(hi.x, 0, 1e-6);
    EXPECT_NEAR(hi.y, 1, 1e-6);
    const auto corners = boundsCorners({0, 0, 0}, {1, 2, 3});
    EXPECT_EQ(corners[1], glm::dvec3(0, 0, 3));
    EXPECT_EQ(corners[6], glm::dvec3(1, 2, 0));
}
