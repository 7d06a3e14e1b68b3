#include "platform/foundation/Error.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Skinning.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <filesystem>
#include <fstream>

using namespace pivora;

namespace {

std::shared_ptr<Scene> makeFixture() {
    auto scene = Scene::make();
    auto device = Node::make("Device");
    device->setPosition({1, 2, 3});
    device->setEulerAngles({0.1f, 0.2f, 0.3f});
    device->setScale({2, 2, 2});
    scene->rootNode()->addChildNode(device);

    auto box = BoxGeometry::make(1, 2, 0.1);
    auto body = Material::make();
    body->setName("Body_colorable");
    body->diffuse()->setContents(Color::srgb(1, 0.5, 0.25));
    body->roughness()->setContents(0.4);
    auto screen = Material::make();
    screen->setName("Screen");
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    screen->diffuse()->setContents(ImageData::rgba8(2, 2, px, "screen"));
    box->setMaterials({body, screen});
    auto main = Node::make(box, "Main");
    device->addChildNode(main);

    auto glass = Node::make(PlaneGeometry::make(1, 2), "Glass_Screen");
    glass->setPosition({0, 0, 0.06f});
    glass->geometry()->setMaterials({body});  // shared material
    main->addChildNode(glass);

    auto cameraNode = Node::make("Camera");
    cameraNode->setCamera(Camera::make());
    cameraNode->camera()->fieldOfView = 35;
    scene->rootNode()->addChildNode(cameraNode);

    auto sun = Node::make("Sun");
    sun->setLight(Light::make(Light::Type::Spot));
    sun->light()->intensity = 1500;
    sun->light()->spotOuterAngle = 60;
    scene->rootNode()->addChildNode(sun);
    return scene;
}

void expectSameTree(const Node& a, const Node& b) {
    EXPECT_EQ(a.name(), b.name());
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a.transform()[c][r], b.transform()[c][r], 1e-5f) << a.name();
    ASSERT_EQ(a.childNodes().size(), b.childNodes().size()) << a.name();
    for (size_t i = 0; i < a.childNodes().size(); ++i) expectSameTree(*a.childNodes()[i], *b.childNodes()[i]);
}

}  // namespace

TEST(SceneFile, NamesTransformsAndMaterialsSurviveBothForms) {
    auto original = makeFixture();
    for (bool binary : {false, true}) {
        const auto bytes = writeSceneToMemory(*original, binary);
        auto loaded = loadSceneFromMemory(bytes);
        expectSameTree(*original->rootNode(), *loaded->rootNode());

        auto main = loaded->findNode("Main");
        ASSERT_TRUE(main && main->geometry());
        EXPECT_EQ(main->geometry()->elements().size(), 6u);
        EXPECT_EQ(main->geometry()->triangleCount(), 12u);
        const auto body = main->geometry()->material("Body_colorable");
        const auto screen = main->geometry()->material("Screen");
        ASSERT_TRUE(body && screen);
        // Element i keeps material i modulo the list.
        EXPECT_EQ(main->geometry()->materialForElement(1), screen);
        EXPECT_EQ(main->geometry()->materialForElement(2), body);
        const Color c = std::get<Color>(body->diffuse()->contents());
        EXPECT_NEAR(c.green, 0.5, 1e-3);
        EXPECT_NEAR(std::get<double>(body->roughness()->contents()), 0.4, 1e-6);
        const auto img = std::get<std::shared_ptr<const ImageData>>(screen->diffuse()->contents());
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, 2);
        EXPECT_EQ(img->bytes[4 + 1], 255);  // the green pixel
        // The glass shares the body material object, as in the original.
        EXPECT_EQ(loaded->findNode("Glass_Screen")->geometry()->firstMaterial(), body);

        const auto bounds = main->geometryBoundingBox();
        EXPECT_NEAR(bounds.max.y, 1, 1e-5);
        EXPECT_NEAR(loaded->findNode("Camera")->camera()->fieldOfView, 35, 1e-4);
        const auto light = loaded->findNode("Sun")->light();
        ASSERT_TRUE(light);
        EXPECT_EQ(light->type, Light::Type::Spot);
        EXPECT_NEAR(light->intensity, 1500, 1e-6);
        EXPECT_NEAR(light->spotOuterAngle, 60, 1e-6);
    }
}

TEST(SceneFile, FilesRoundTripAndFailuresAreSentences) {
    const auto dir = std::filesystem::temp_directory_path() / "pivora-scenegraph-test";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "device.glb").string();
    writeScene(*makeFixture(), path);
    SceneLoadOptions wrap;
    wrap.wrapInFileNode = true;
    auto loaded = loadScene(path, wrap);
    ASSERT_EQ(loaded->rootNode()->childNodes().size(), 1u);
    EXPECT_EQ(loaded->rootNode()->childNodes()[0]->name(), "device");
    EXPECT_TRUE(loaded->findNode("Glass_Screen"));

    EXPECT_THROW(writeScene(*makeFixture(), (dir / "device.obj").string()), Error);
    try {
        loadScene((dir / "missing.gltf").string());
        FAIL() << "a missing file must fail";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.gltf"), std::string::npos);
    }
    const auto junk = (dir / "junk.gltf").string();
    std::ofstream(junk) << "{ this is not json";
    EXPECT_THROW(loadScene(junk), Error);
    // A node that names a mesh that is not there.
    const std::string bad = R"({"asset":{"version":"2.0"},"nodes":[{"name":"a","mesh":3}],"scenes":[{"nodes":[0]}]})";
    EXPECT_THROW(loadSceneFromMemory(std::vector<uint8_t>(bad.begin(), bad.end())), Error);
    std::filesystem::remove_all(dir);
}

TEST(SceneFile, SkinsKeepTheirJoints) {
    auto scene = Scene::make();
    auto joint = Node::make("joint");
    joint->setPosition({0, 1, 0});
    scene->rootNode()->addChildNode(joint);
    std::vector<glm::vec3> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    GeometryElement e;
    e.indices = {0, 1, 2};
    auto g = Geometry::make({GeometrySource::positions(p), GeometrySource::boneIndices({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
                             GeometrySource::boneWeights({{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}})},
                            {e});
    auto skinned = Node::make(g, "skinned");
    scene->rootNode()->addChildNode(skinned);
    auto skinner = Skinner::make();
    skinner->baseGeometry = g;
    skinner->setBones({joint});
    skinner->boneInverseBindTransforms = {glm::translate(glm::mat4(1), glm::vec3(0, -1, 0))};
    skinner->boneIndices = *g->source(GeometrySemantic::BoneIndices);
    skinner->boneWeights = *g->source(GeometrySemantic::BoneWeights);
    skinned->setSkinner(skinner);

    // Moving the joint moves the skinned vertices with it.
    joint->setPosition({0, 3, 0});
    EXPECT_NEAR(skinner->deformedPositions(*skinned, 0)[1].y, 2, 1e-5);

    auto loaded = loadSceneFromMemory(writeSceneToMemory(*scene, true));
    auto s = loaded->findNode("skinned");
    ASSERT_TRUE(s && s->skinner());
    ASSERT_EQ(s->skinner()->bones().size(), 1u);
    EXPECT_EQ(s->skinner()->bones()[0], loaded->findNode("joint"));
    EXPECT_NEAR(s->skinner()->deformedPositions(*s, 0)[1].y, 2, 1e-5);
}

TEST(SceneFile, MorphTargetsBlendByTheirAnimatedWeights) {
    auto scene = loadScene(std::string(PIVORA_TEST_SOURCE_DIR) + "/data/morph-triangle.gltf");
    auto node = scene->findNode("morphed");
    ASSERT_TRUE(node && node->morpher());
    EXPECT_EQ(node->morpher()->targets.size(), 1u);
    // glTF targets are offsets: the file's weight 0.5 lifts the third corner by 1.
    EXPECT_NEAR(node->morpher()->morphedPositions(*node->geometry(), 0)[2].z, 1, 1e-6);

    auto weight = std::make_shared<KeyframeAnimation>("weights[0]");
    weight->values = {0.0, 1.0};
    weight->duration = 2;
    weight->usesSceneTimeBase = true;
    weight->appliedOnCompletion = true;
    node->morpher()->addAnimation(weight, "w");
    EXPECT_NEAR(node->morpher()->morphedPositions(*node->geometry(), 1)[2].z, 1, 1e-6);
    EXPECT_NEAR(node->morpher()->morphedPositions(*node->geometry(), 5)[1].z, 1, 1e-6);
    EXPECT_NEAR(node->morpher()->morphedPositions(*node->geometry(), 5)[2].z, 2, 1e-6);
}
