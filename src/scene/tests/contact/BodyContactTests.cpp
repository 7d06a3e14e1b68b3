#include "../devices/PlacementFixture.h"

#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Skinning.h"
#include "scene/contact/BodyContactQuery.h"
#include "scene/contact/DeviceContactPreparation.h"
#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/contact/SceneSurfaceSnapSession.h"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <limits>

using namespace pivora;
using namespace pivora::test;
namespace Body = DevicePoseBodyBounds;

namespace {

// n triangles in a row along x, each its own three vertices.
std::shared_ptr<const BodyContactMesh> strip(int n, bool hierarchy) {
    std::vector<glm::vec3> vertices;
    std::vector<BodyContactMesh::Triangle> triangles;
    for (int i = 0; i < n; ++i) {
        const float x = float(i);
        const int64_t b = int64_t(vertices.size());
        vertices.insert(vertices.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        triangles.push_back({b, b + 1, b + 2});
    }
    return BodyContactMesh::make(vertices, triangles, hierarchy);
}

// Points land on the canvas at 1000 points per world unit, looking down −z.
SceneSurfaceSnapSession::Projection orthographic(float pointsPerUnit) {
    return {[pointsPerUnit](const glm::vec3& p) -> std::optional<glm::vec2> { return glm::vec2(p.x, p.y) * pointsPerUnit; },
            [pointsPerUnit](const glm::vec3&) -> std::optional<float> { return 1.0f / pointsPerUnit; }};
}

std::shared_ptr<Node> excludedShadow(const Device& device) {
    const auto& model = device.deviceModel();
    return model && model->nodes ? model->nodes->shadow : nullptr;
}

void makeContactReady(const std::shared_ptr<Node>& root, const std::shared_ptr<Node>& excluded = nullptr) {
    std::atomic<bool> cancelled{false};
    ASSERT_TRUE(Body::prepareContactMeshes(root, excluded, cancelled));
}

}  // namespace

TEST(BodyContactMesh, HierarchyShapeTable) {
    struct Case {
        int triangles;
        size_t nodes;
        int64_t rootCount;
    } cases[] = {{1, 1, 1}, {8, 1, 8}, {9, 3, 0}, {100, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triangles);
        auto mesh = strip(c.triangles, true);
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(mesh->isContactReady());
        if (c.nodes) {
            EXPECT_EQ(mesh->nodes().size(), c.nodes);
        }
        EXPECT_EQ(mesh->nodes()[0].count, c.rootCount);
        // Every leaf holds at most 8 triangles, and the leaves cover every triangle exactly once.
        std::vector<int> seen(size_t(c.triangles), 0);
        for (const auto& node : mesh->nodes()) {
            if (node.count == 0) continue;
            EXPECT_LE(node.count, 8);
            for (int64_t k = node.first; k < node.first + node.count; ++k) ++seen[size_t(mesh->order()[size_t(k)])];
        }
        for (int s : seen) EXPECT_EQ(s, 1);
    }
    const auto nine = strip(9, true);
    EXPECT_EQ(nine->nodes()[1].count, 4);
    EXPECT_EQ(nine->nodes()[2].count, 5);

    EXPECT_FALSE(BodyContactMesh::make({}, {}, true));
    EXPECT_FALSE(BodyContactMesh::make({{0, 0, 0}}, {{0, 0, 1}}, false)) << "index out of range";
    EXPECT_FALSE(BodyContactMesh::make({{0, std::nanf(""), 0}}, {}, false));
    // A vertex no triangle uses widens nothing; vertices without triangles have no bounds.
    auto unused = BodyContactMesh::make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {50, 50, 50}}, {{0, 1, 2}}, false);
    EXPECT_EQ(unused->maximum(), glm::vec3(1, 1, 0));
    EXPECT_FALSE(unused->isContactReady());
    auto bare = BodyContactMesh::make({{1, 2, 3}}, {}, true);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->isContactReady());
    EXPECT_TRUE(bare->nodes().empty());
    EXPECT_EQ(bare->minimum().x, std::numeric_limits<float>::infinity());

    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(BodyContactMesh::makeCancellable(nine->vertices(), nine->triangles(), cancelled));
}

TEST(BodyContactMesh, DeformationRefitsTheSameTree) {
    auto mesh = strip(20, true);
    std::vector<glm::vec3> raised = mesh->vertices();
    for (auto& v : raised) v.y += 5;
    auto moved = mesh->deformed(raised);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->order(), mesh->order());
    ASSERT_EQ(moved->nodes().size(), mesh->nodes().size());
    for (size_t i = 0; i < mesh->nodes().size(); ++i) {
        EXPECT_FLOAT_EQ(moved->nodes()[i].minimum.y, mesh->nodes()[i].minimum.y + 5);
        EXPECT_EQ(moved->nodes()[i].left, mesh->nodes()[i].left);
    }
    EXPECT_FLOAT_EQ(moved->minimum().y, 5);
    raised.pop_back();
    EXPECT_FALSE(mesh->deformed(raised));
}

TEST(BodyContactQuery, WorkedExample) {
    auto mesh = BodyContactMesh::make({{0, 2, 0}, {1, 2, 0}, {0, 2, 1}}, {{0, 1, 2}}, true);
    auto snapshot = Body::collectBodyWorldPoints({{mesh, glm::mat4(1.0f)}}, true);
    ASSERT_TRUE(snapshot);
    auto face = SceneSurfaceSnapFace::planeFace("test", 2, {-1, -1}, {1, 1}, false, 0, glm::mat4(1.0f));
    ASSERT_TRUE(face);
    auto query = BodyContactQuery::make(*snapshot, *face, {0, 1, 0});
    ASSERT_TRUE(query);
    struct Case {
        glm::vec3 displacement;
        std::optional<float> distance;
        glm::vec3 point;
    } cases[] = {
        {{0, 0, 0}, 2.0f, {0, 0, 0}},
        {{0.5f, -0.5f, 0}, 1.5f, {0.5f, 0, 0}},
        {{0, -3, 0}, -1.0f, {0, 0, 0}},
        {{3, 0, 0}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displacement.x);
        const auto hit = query->contact(c.displacement);
        ASSERT_EQ(hit.has_value(), c.distance.has_value());
        if (!hit) continue;
        EXPECT_FLOAT_EQ(hit->distance, *c.distance);
        EXPECT_NEAR(glm::distance(hit->point, c.point), 0, 1e-6);
    }
    // Unbounded faces and bodies without finite contact give no query.
    auto unbounded = *face;
    unbounded.footprint.unbounded = true;
    EXPECT_FALSE(BodyContactQuery::make(*snapshot, unbounded, {0, 1, 0}));
    auto noFinite = *snapshot;
    noFinite.supportsFiniteContact = false;
    EXPECT_FALSE(BodyContactQuery::make(noFinite, *face, {0, 1, 0}));
}

TEST(SceneSurfaceSnapSession, HullsConstraintsAndTheFloorExample) {
    EXPECT_EQ(SceneSurfaceSnapSession::convexHull({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}, {0.5f, 0}, {1, 1}}),
              (std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    const auto axis = SceneSurfaceSnapSession::Constraint::axis({0, 2, 0});
    EXPECT_EQ(axis.displacement({0, 1, 0}, 0.5f), glm::vec3(0, -0.5f, 0));
    EXPECT_FALSE(SceneSurfaceSnapSession::Constraint::axis({1, 0.1f, 0}).displacement({0, 1, 0}, 1));
    EXPECT_FALSE(SceneSurfaceSnapSession::Constraint::plane({0, 1, 0}).displacement({0, 1, 0}, 1));
    EXPECT_EQ(SceneSurfaceSnapSession::Constraint::plane({1, 0, 0}).displacement({0, 1, 0}, 2), glm::vec3(0, -2, 0));

    // A body whose lowest points lie at y = 0.5 over an identity floor, 100 points per unit.
    auto body = Body::pointSnapshot({{0, 0.5f, 0}, {1, 0.5f, 0}, {0, 1, 0}});
    auto floor = SceneSurfaceSnapFace::floor("floor", glm::mat4(1.0f));
    ASSERT_TRUE(body && floor);
    auto session = SceneSurfaceSnapSession::make(*body, {*floor}, axis, {0, 0, 0}, 0.01f,
                                                 orthographic(100).project);
    ASSERT_TRUE(session);
    auto fresh = *session;
    EXPECT_FALSE(fresh.update(false, {0, -0.40f, 0})) << "0.1 is beyond 6 points × 1.5";
    auto near = session->update(false, {0, -0.45f, 0});
    ASSERT_TRUE(near);
    EXPECT_NEAR(near->position.y, -0.5f, 1e-6);
    EXPECT_TRUE(near->didCapture);
    EXPECT_TRUE(near->faceOutline.empty());
    // The captured face holds on with 10 points: 0.1 away still snaps, 0.15 does not.
    auto held = session->update(false, {0, -0.40f, 0});
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->didCapture);
    EXPECT_FALSE(session->update(false, {0, -0.35f, 0}));
    EXPECT_TRUE(session->update(false, {0, -0.45f, 0})->didCapture);
    EXPECT_FALSE(session->update(true, {0, -0.45f, 0}));
    EXPECT_TRUE(session->update(false, {0, -0.45f, 0})->didCapture) << "bypassing forgets the captured face";
}

class DeviceContactTest : public PlacementTest {};

TEST_F(DeviceContactTest, PhoneDroppedOntoTheLaptopDeckRestsOnIt) {
    auto scene = Scene::make();
    PlacedDevice laptop("laptop", state, scene->rootNode());
    PlacedDevice phone("phone", state, scene->rootNode());
    // The phone lies face up over the keyboard, 20 cm above the deck.
    phone.transform->setEulerAngles({float(-M_PI / 2), 0, 0});
    phone.transform->setPosition({0, 0.2f, -0.03f});
    makeContactReady(phone.deviceNode, excludedShadow(*phone.device));

    auto phoneBody = Body::snapshot(phone.deviceNode, excludedShadow(*phone.device), phone.transform,
                                    phone.transform->worldTransform());
    ASSERT_TRUE(phoneBody);
    ASSERT_TRUE(phoneBody->supportsFiniteContact);
    // The deck: the top of the laptop base with its keys, as a rectangle in the base's own space.
    auto base = laptop.device->deviceModel()->nodes->main;
    ASSERT_TRUE(base);
    const BoundingBox deckBox = base->boundingBox();
    auto deck = SceneSurfaceSnapFace::planeFace("deck", 4, {deckBox.min.x, deckBox.min.y}, {deckBox.max.x, deckBox.max.y},
                                                false, deckBox.max.z, base->worldTransform());
    ASSERT_TRUE(deck);
    EXPECT_NEAR(deck->normal.y, 1, 1e-5) << "the deck faces up";
    auto query = BodyContactQuery::make(*phoneBody, *deck, {0, 1, 0});
    ASSERT_TRUE(query);
    const auto hit = query->contact({0, 0, 0});
    ASSERT_TRUE(hit);
    EXPECT_GT(hit->distance, 0.15f);

    // Lower the phone by the contact distance: it rests on the deck.
    phone.transform->setPosition(phone.transform->position() - glm::vec3(0, hit->distance, 0));
    auto rested = Body::snapshot(phone.deviceNode, excludedShadow(*phone.device), phone.transform,
                                 phone.transform->worldTransform());
    auto laptopBody = Body::snapshot(laptop.deviceNode, excludedShadow(*laptop.device), laptop.transform,
                                     laptop.transform->worldTransform());
    ASSERT_TRUE(rested && laptopBody);
    const float gap = rested->bounds.minimum.y - deck->origin.y;
    EXPECT_LT(std::abs(gap), 0.001f);
    // No laptop vertex under the phone's footprint rises into the phone.
    float highest = -1e9f;
    for (const auto& p : laptopBody->points)
        if (p.x >= rested->bounds.minimum.x && p.x <= rested->bounds.maximum.x && p.z >= rested->bounds.minimum.z &&
            p.z <= rested->bounds.maximum.z)
            highest = std::max(highest, p.y);
    EXPECT_LE(highest, rested->bounds.minimum.y + 1e-5f);
    EXPECT_GT(highest, rested->bounds.minimum.y - 0.001f) << "it rests on the keys, not above them";
    const auto again = query->contact({0, -hit->distance, 0});
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->distance, 0, 1e-5);
}

TEST_F(DeviceContactTest, DeviceSnappedToTheFloorTouchesIt) {
    auto scene = Scene::make();
    // A floor prop: a device whose node holds a floor geometry.
    auto floorProp = Device::make();
    auto floorTransform = Node::make("floor transform");
    auto floorNode = Node::make(FloorGeometry::make(), "Floor");
    scene->rootNode()->addChildNode(floorTransform);
    floorTransform->addChildNode(floorNode);
    auto floorMetadata = DeviceMetadata::makeDefault();
    floorMetadata.propKind = ScenePropKind::floor;
    floorProp->publishedMetadata = floorMetadata;
    floorProp->attach(floorNode, nullptr, state);
    floorProp->connected = true;

    PlacedDevice tablet("tablet", state, scene->rootNode());
    tablet.transform->setPosition({0.1f, 0.25f, 0});
    tablet.transform->setEulerAngles({0.3f, 0.2f, 0.1f});
    const std::vector<std::shared_ptr<Device>> devices{floorProp, tablet.device};
    const auto projection = orthographic(1000);
    const auto constraint = SceneSurfaceSnapSession::Constraint::axis({0, 1, 0});

    // Not contact-ready yet: no session, and the device prepares its meshes in the background; the
    // next drag snaps.
    EXPECT_FALSE(SceneSurfaceSnapSession::begin(*tablet.device, devices, constraint, projection, std::nullopt, nullptr));
    prepareContactSnapshot(tablet.device);
    EXPECT_TRUE(isPreparingContacts(*tablet.device));
    prepareContactSnapshot(tablet.device);  // one at a time
    for (int i = 0; i < 400 && isPreparingContacts(*tablet.device); ++i) runMainQueue(0.01);
    EXPECT_FALSE(isPreparingContacts(*tablet.device));
    auto session = SceneSurfaceSnapSession::begin(*tablet.device, devices, constraint, projection, std::nullopt, nullptr);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->contactCount(), 1u);

    auto before = Body::snapshot(tablet.deviceNode, excludedShadow(*tablet.device), tablet.transform,
                                 tablet.transform->worldTransform());
    ASSERT_TRUE(before);
    const float lowest = before->bounds.minimum.y;
    const glm::vec3 start = tablet.transform->worldPosition();
    // Dragged to within 3 points of the floor: the drag snaps it down onto it.
    const glm::vec3 proposed = start - glm::vec3(0, lowest - 0.003f, 0);
    auto result = session->update(false, proposed);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->faceID.object, floorProp->id() + "-0");
    tablet.transform->setPosition(result->position);
    auto after = Body::snapshot(tablet.deviceNode, excludedShadow(*tablet.device), tablet.transform,
                                tablet.transform->worldTransform());
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->bounds.minimum.y, 0, 1e-5);
    EXPECT_NEAR(result->position.x, proposed.x, 1e-6) << "snapping moves only along the axis";
}

TEST(DevicePoseBodyBounds, BodyWalkLeavesOutWhatIsNotTheBody) {
    auto root = Node::make("root");
    auto box = BoxGeometry::make(1, 1, 1);
    root->addChildNode(Node::make(box, "body"));
    struct Excluded {
        const char* name;
        bool hidden;
        double opacity;
    } cases[] = {{"Shadows", false, 1}, {"Labels", false, 1}, {"sceneLabel 3", false, 1},
                 {"Device Labels Attachment x", false, 1}, {"hidden", true, 1}, {"clear", false, 0}};
    for (const auto& c : cases) {
        auto node = Node::make(BoxGeometry::make(10, 10, 10), c.name);
        node->setHidden(c.hidden);
        node->setOpacity(c.opacity);
        node->addChildNode(Node::make(BoxGeometry::make(20, 20, 20), "inside"));
        root->addChildNode(node);
    }
    root->addChildNode(Node::make(FloorGeometry::make(), "floor"));
    auto s = Body::snapshot(root, nullptr, root, glm::mat4(1.0f));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->instances.size(), 1u);
    EXPECT_EQ(s->bounds.maximum, glm::vec3(0.5f));
    EXPECT_EQ(s->framingCorners.size(), 8u);
    EXPECT_EQ(*Body::bodyCenter(root, nullptr, glm::translate(glm::mat4(1.0f), {1, 2, 3})), glm::vec3(1, 2, 3));

    // A morph disables finite contact but keeps the geometry; a floor alone is no body.
    root->childNodes().front()->setMorpher(std::make_shared<Morpher>());
    auto morphed = Body::snapshot(root, nullptr, root, glm::mat4(1.0f));
    ASSERT_TRUE(morphed);
    EXPECT_FALSE(morphed->supportsFiniteContact);
    auto onlyFloor = Node::make(FloorGeometry::make(), "floor");
    EXPECT_FALSE(Body::snapshot(onlyFloor, nullptr, onlyFloor, glm::mat4(1.0f)));

    // A skinned node scaled to nothing rejects the body.
    auto skinnedRoot = Node::make("skinned root");
    auto bone = Node::make("bone");
    auto skinned = Node::make(Geometry::make({GeometrySource::positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})},
                                             {GeometryElement{PrimitiveType::Triangles, {0, 1, 2}}}),
                              "skinned");
    auto skinner = Skinner::make();
    skinner->setBones({bone});
    skinner->boneInverseBindTransforms = {glm::mat4(1.0f)};
    skinner->boneWeights = GeometrySource::boneWeights({{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}});
    skinner->boneIndices = GeometrySource::boneIndices({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    skinned->setSkinner(skinner);
    skinnedRoot->addChildNode(bone);
    skinnedRoot->addChildNode(skinned);
    bone->setPosition({0, 3, 0});
    auto posed = Body::snapshot(skinnedRoot, nullptr, skinnedRoot, glm::mat4(1.0f));
    ASSERT_TRUE(posed);
    EXPECT_FLOAT_EQ(posed->bounds.minimum.y, 3) << "the skin follows its bone";
    skinned->setScale({0, 1, 1});
    EXPECT_FALSE(Body::snapshot(skinnedRoot, nullptr, skinnedRoot, glm::mat4(1.0f)));
}

TEST(DevicePoseBodyBounds, CacheFollowsTheGeometryAndPreparationUpgradesIt) {
    auto box = BoxGeometry::make(1, 2, 3);
    auto first = Body::cachedMesh(box, false);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->mesh->isContactReady());
    EXPECT_EQ(Body::cachedMesh(box, false), first) << "read once";
    box->setWidth(4);
    auto second = Body::cachedMesh(box, false);
    ASSERT_NE(second, first);
    EXPECT_FLOAT_EQ(second->mesh->maximum().x, 2);

    auto node = Node::make(box, "box");
    std::atomic<bool> cancelled{false};
    ASSERT_TRUE(Body::prepareContactMeshes(node, nullptr, cancelled));
    auto ready = Body::cachedMesh(box, false);
    EXPECT_TRUE(ready->mesh->isContactReady());
    EXPECT_TRUE(Body::prepareContactMeshes(node, nullptr, cancelled));
    EXPECT_EQ(Body::cachedMesh(box, false), ready) << "a ready mesh is not rebuilt";
    cancelled = true;
    EXPECT_FALSE(Body::prepareContactMeshes(node, nullptr, cancelled));

    // Two vertex sources: positions kept, no triangles, no finite contact.
    auto twoSources = Geometry::make({GeometrySource::positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                      GeometrySource::positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})},
                                     {GeometryElement{PrimitiveType::Triangles, {0, 1, 2}}});
    LogCapture log;
    auto entry = Body::cachedMesh(twoSources, false);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->supportsFiniteContact);
    EXPECT_TRUE(entry->mesh->triangles().empty());
    EXPECT_TRUE(log.contains("Unsupported physical topology or procedural skin; finite contact disabled for this body"));
}
