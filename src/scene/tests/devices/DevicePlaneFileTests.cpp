// Device set-up finds its corner-adjustable planes and resizes its screen plane, so planes must
// come back as planes from the scene files we write.
#include "model/devices/BuiltInDeviceScenes.h"
#include "model/devices/DeviceModel.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"
#include "platform/scenegraph/Shapes.h"

#include <gtest/gtest.h>

using namespace pivora;

TEST(DevicePlaneFile, PlanesKeepTheirShapeAcrossGltf) {
    auto scene = Scene::make();
    auto plane = PlaneGeometry::make(0.07, 0.15);
    plane->setCornerRadius(0.012);
    plane->setWidthSegmentCount(3);
    plane->setHeightSegmentCount(4);
    plane->setCornerSegmentCount(6);
    auto material = Material::make();
    material->setName("Screen");
    plane->setFirstMaterial(material);
    scene->rootNode()->addChildNode(Node::make(plane, "Screen"));
    scene->rootNode()->addChildNode(Node::make(BoxGeometry::make(1, 1, 1), "Box"));

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "glb" : "gltf");
        const auto read = loadSceneFromMemory(writeSceneToMemory(*scene, binary));
        auto readPlane = std::dynamic_pointer_cast<PlaneGeometry>(read->rootNode()->childNode("Screen", false)->geometry());
        ASSERT_TRUE(readPlane);
        EXPECT_NEAR(readPlane->width(), 0.07, 1e-9);
        EXPECT_NEAR(readPlane->height(), 0.15, 1e-9);
        EXPECT_NEAR(readPlane->cornerRadius(), 0.012, 1e-9);
        EXPECT_EQ(readPlane->widthSegmentCount(), 3);
        EXPECT_EQ(readPlane->heightSegmentCount(), 4);
        EXPECT_EQ(readPlane->cornerSegmentCount(), 6);
        EXPECT_EQ(readPlane->vertexCount(), plane->vertexCount());
        ASSERT_TRUE(readPlane->firstMaterial());
        EXPECT_EQ(readPlane->firstMaterial()->name(), "Screen");
        // Other shapes stay triangle meshes.
        auto box = read->rootNode()->childNode("Box", false)->geometry();
        EXPECT_FALSE(std::dynamic_pointer_cast<PlaneGeometry>(box));
        EXPECT_GT(box->vertexCount(), 0u);
    }
}

TEST(DevicePlaneFile, WrittenDevicesFindTheirPlanesAgain) {
    for (const auto& name : builtInDeviceSceneNames()) {
        SCOPED_TRACE(name);
        const auto generated = generateBuiltInDeviceScene(name);
        const auto read = loadSceneFromMemory(writeSceneToMemory(*generated.scene, true));
        auto root = read->rootNode()->childNode("Device", false);
        ASSERT_TRUE(root);
        auto model = deviceModelForNode(root);
        model->setUp(root);
        ASSERT_TRUE(model->nodes->screen);
        EXPECT_TRUE(std::dynamic_pointer_cast<PlaneGeometry>(model->nodes->screen->geometry()));
        EXPECT_FALSE(model->nodes->cornerAdjustables.empty());
    }
}
