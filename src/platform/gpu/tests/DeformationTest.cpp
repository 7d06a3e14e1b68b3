// Meshes that move by joints and morph targets, animated at the scene time being drawn.
#include "RenderTestSupport.h"

#include "platform/scenegraph/Skinning.h"

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::test;

namespace {

// Mean x of the pixels that show something, in pixels.
float coverageCentreX(const ImageData& img) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (pixel(img, x, y).a > 128) {
                sum += x;
                ++count;
            }
    return count ? float(sum / count) : -1;
}

// Pixels per scene unit at the origin for the default rig (distance 5, 40° field of view).
float pixelsPerUnit(int size) { return float(size) / float(2 * 5 * std::tan(glm::radians(20.0))); }

}  // namespace

TEST(Deformation, SkinnedMeshFollowsItsJoint) {
    Rig rig;
    auto joint = Node::make("joint");
    rig.scene->rootNode()->addChildNode(joint);
    auto box = BoxGeometry::make(0.6, 0.6, 0.6);
    box->setFirstMaterial(material(LightingModel::Constant, Color::srgb(1, 0, 0)));
    auto mesh = rig.add(box);
    auto skinner = Skinner::make();
    const size_t n = box->vertexCount();
    skinner->boneIndices = GeometrySource::boneIndices(std::vector<glm::vec4>(n, glm::vec4(0)));
    skinner->boneWeights = GeometrySource::boneWeights(std::vector<glm::vec4>(n, glm::vec4(1, 0, 0, 0)));
    skinner->boneInverseBindTransforms = {glm::mat4(1.0f)};
    skinner->setBones({joint});
    mesh->setSkinner(skinner);

    const float still = coverageCentreX(*rig.render(64));
    EXPECT_NEAR(still, 31.5f, 1.0f);

    // The joint moves by an animation on the scene's time line; the mesh goes with it.
    auto move = std::make_shared<KeyframeAnimation>("position.x");
    move->values = {0.0, 1.0};
    move->duration = 1;
    move->usesSceneTimeBase = true;
    move->fillsForward = true;
    joint->addAnimation(move, "move");
    EXPECT_NEAR(coverageCentreX(*rig.render(64, 1, 0.0)), still, 1.0f);
    EXPECT_NEAR(coverageCentreX(*rig.render(64, 1, 1.0)), still + pixelsPerUnit(64), 1.5f);
    EXPECT_NEAR(coverageCentreX(*rig.render(64, 1, 0.5)), still + pixelsPerUnit(64) / 2, 1.5f);

    // A joint that is gone leaves the mesh where it was bound.
    joint->removeAllAnimations();
    joint->setPosition({1, 0, 0});
    joint->removeFromParentNode();
    joint.reset();
    EXPECT_NEAR(coverageCentreX(*rig.render(64)), still, 1.0f);
}

TEST(Deformation, MorphedMeshBlendsTowardsItsTarget) {
    Rig rig;
    auto plane = PlaneGeometry::make(0.6, 0.6);
    plane->setFirstMaterial(material(LightingModel::Constant, Color::srgb(0, 1, 0)));
    auto node = rig.add(plane);
    std::vector<glm::vec3> shifted;
    const GeometrySource* pos = plane->source(GeometrySemantic::Vertex);
    for (size_t i = 0; i < pos->vertexCount(); ++i) shifted.push_back(pos->vec3At(i) + glm::vec3(1, 0, 0));
    auto target = Geometry::make({GeometrySource::positions(shifted)}, plane->elements());
    auto morpher = Morpher::make();
    morpher->targets = {target};
    morpher->weights = {0};
    node->setMorpher(morpher);

    const float base = coverageCentreX(*rig.render(64));
    morpher->weights = {1};
    EXPECT_NEAR(coverageCentreX(*rig.render(64)), base + pixelsPerUnit(64), 1.5f);
    morpher->weights = {0.5};
    EXPECT_NEAR(coverageCentreX(*rig.render(64)), base + pixelsPerUnit(64) / 2, 1.5f);
}

TEST(Deformation, EditedGeometryIsUploadedAgain) {
    Rig rig;
    auto plane = PlaneGeometry::make(0.6, 0.6);
    plane->setFirstMaterial(material(LightingModel::Constant, Color::white(1)));
    rig.add(plane);
    auto countCovered = [](const ImageData& img) {
        int c = 0;
        for (size_t i = 3; i < img.bytes.size(); i += 4) c += img.bytes[i] > 128;
        return c;
    };
    const int small = countCovered(*rig.render(32));
    plane->setWidth(1.2);
    // Twice as wide, give or take the pixels the edges round to.
    EXPECT_GT(countCovered(*rig.render(32)), small * 1.5);
}
