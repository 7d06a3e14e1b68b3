#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/HitTest.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"

#include <gtest/gtest.h>

using namespace pivora;

namespace {

// A unit plane facing +Z at z = 0 and a box of side 1 at z = −5, both under a moved root.
struct HitFixture : ::testing::Test {
    std::shared_ptr<Node> root = Node::make("root");
    std::shared_ptr<Node> plane = Node::make(PlaneGeometry::make(1, 1), "plane");
    std::shared_ptr<Node> box = Node::make(BoxGeometry::make(1, 1, 1), "box");

    void SetUp() override {
        root->setPosition({100, 0, 0});
        root->addChildNode(plane);
        root->addChildNode(box);
        box->setPosition({0, 0, -5});
        box->setCategoryBitMask(2);
    }
};

}  // namespace

TEST_F(HitFixture, SegmentHitsNearestFirstAndReportsWhere) {
    HitTestOptions all;
    all.searchMode = HitTestOptions::SearchMode::All;
    const auto hits = hitTestWithSegment(root, {0.25f, 0.25f, 10}, {0.25f, 0.25f, -10}, all);
    ASSERT_EQ(hits.size(), 2u);  // back faces culled: the plane once, the box's front face once
    EXPECT_EQ(hits[0].node, plane);
    EXPECT_EQ(hits[1].node, box);
    EXPECT_NEAR(hits[0].distance, 10, 1e-4);
    EXPECT_NEAR(hits[1].distance, 14.5, 1e-4);
    EXPECT_NEAR(hits[0].worldCoordinates.x, 100.25f, 1e-4);
    EXPECT_NEAR(hits[0].localNormal.z, 1, 1e-5);
    EXPECT_NEAR(hits[0].textureCoordinates.x, 0.75, 1e-5);
    EXPECT_NEAR(hits[0].textureCoordinates.y, 0.25, 1e-5);
    EXPECT_EQ(hits[1].geometryIndex, 0u);  // the box's front face is its first element

    const auto nearest = hitTestWithSegment(root, {0.25f, 0.25f, 10}, {0.25f, 0.25f, -10});
    ASSERT_EQ(nearest.size(), 1u);
    EXPECT_EQ(nearest[0].node, plane);
}

TEST_F(HitFixture, OptionsDecideWhatCounts) {
    struct Case {
        const char* name;
        glm::vec3 from, to;
        HitTestOptions options;
        size_t expected;
    };
    HitTestOptions all;
    all.searchMode = HitTestOptions::SearchMode::All;
    HitTestOptions onlyBoxes = all;
    onlyBoxes.categoryBitMask = 2;
    HitTestOptions twoSided = all;
    twoSided.backFaceCulling = false;
    HitTestOptions bounds = all;
    bounds.boundingBoxOnly = true;
    HitTestOptions shallow = all;
    shallow.ignoreChildNodes = true;
    const Case cases[] = {
        {"miss beside", {2, 2, 10}, {2, 2, -10}, all, 0},
        {"segment too short", {0, 0, 10}, {0, 0, 1}, all, 0},
        {"from behind, culled", {0.1f, 0.1f, -1}, {0.1f, 0.1f, 1}, all, 0},
        {"from behind, two-sided", {0.1f, 0.1f, -1}, {0.1f, 0.1f, 1}, twoSided, 1},
        {"category mask", {0.1f, 0.1f, 10}, {0.1f, 0.1f, -10}, onlyBoxes, 1},
        {"through the box both ways", {0.1f, 0.1f, -10}, {0.1f, 0.1f, 10}, twoSided, 3},
        {"bounding boxes", {0.1f, 0.1f, 10}, {0.1f, 0.1f, -10}, bounds, 2},
        {"root only", {0.1f, 0.1f, 10}, {0.1f, 0.1f, -10}, shallow, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(hitTestWithSegment(root, c.from, c.to, c.options).size(), c.expected) << c.name;

    plane->setHidden(true);
    EXPECT_EQ(hitTestWithSegment(root, {0.1f, 0.1f, 10}, {0.1f, 0.1f, -10}, all).size(), 1u);
}

TEST_F(HitFixture, HitsFollowRotatedAndScaledNodes) {
    // Turn the plane to face +X and stretch it; a ray along −X must now hit it.
    plane->setEulerAngles({0, 1.57079632679f, 0});
    plane->setScale({4, 1, 1});
    const auto hits = hitTestWithSegment(root, {10, 0.2f, 1.5f}, {-10, 0.2f, 1.5f});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].worldCoordinates.z, 1.5f, 1e-4);
    EXPECT_NEAR(hits[0].worldNormal.x, 1, 1e-4);
    EXPECT_TRUE(hitTestWithSegment(root, {10, 0.2f, 2.5f}, {-10, 0.2f, 2.5f}).empty());
}

TEST(Projection, ProjectAndUnprojectThroughACamera) {
    auto pov = Node::make("camera");
    pov->setCamera(Camera::make());
    pov->camera()->fieldOfView = 90;
    pov->setPosition({0, 0, 10});
    const Viewport vp{0, 0, 200, 100};

    // The point straight ahead lands in the centre; up is towards the top (small y).
    const auto centre = projectPoint({0, 0, 0}, *pov, vp);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 100, 1e-3);
    EXPECT_NEAR(centre->y, 50, 1e-3);
    EXPECT_GT(centre->z, 0);
    EXPECT_LT(centre->z, 1);
    const auto up = projectPoint({0, 10, 0}, *pov, vp);  // 45° up: the top edge with a 90° field
    EXPECT_NEAR(up->y, 0, 1e-3);
    EXPECT_NEAR(projectPoint({0, 0, 20}, *pov, vp)->z > 1, true, 0);  // behind the camera

    const auto back = unprojectPoint(*centre, *pov, vp);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->z, 0, 1e-3);
    const auto nearPlane = unprojectPoint({100, 50, 0}, *pov, vp);
    EXPECT_NEAR(nearPlane->z, 9, 1e-4);  // zNear 1 in front of the camera

    // A hit test through the viewport's centre finds a plane at the origin.
    auto root = Node::make();
    root->addChildNode(Node::make(PlaneGeometry::make(2, 2), "target"));
    const auto hits = hitTest(root, {100, 50}, *pov, vp);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].node->name(), "target");
    EXPECT_TRUE(hitTest(root, {5, 5}, *pov, vp).empty());

    auto noCamera = Node::make();
    EXPECT_FALSE(projectPoint({0, 0, 0}, *noCamera, vp));
}
