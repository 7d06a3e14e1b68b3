// Renders every generated built-in device scene, as the build wrote it, with the headless renderer
// and checks that the screen sits where the metadata and the model say and shows what its material
// says, and that the space around the device shows the background.
#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"

#include "../RenderTestSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace pivora;

namespace {

constexpr int kSize = 256;
const Color kScreenColour = Color::srgb(1, 0, 1);
const Color kBackground = Color::srgb(0, 0.5, 0);

using rendertest::makeRenderer;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

glm::ivec3 pixel(const ImageData& image, int x, int y) { return rendertest::pixelAt(image, x, y); }

bool near(const glm::ivec3& p, const Color& c, int tolerance = 6) {
    return std::abs(p.x - int(std::lround(c.red * 255))) <= tolerance &&
           std::abs(p.y - int(std::lround(c.green * 255))) <= tolerance &&
           std::abs(p.z - int(std::lround(c.blue * 255))) <= tolerance;
}

}  // namespace

TEST(DeviceRender, GeneratedDevicesShowTheirScreenAndBackground) {
    std::string failure;
    auto renderer = makeRenderer(failure);
    if (!renderer) GTEST_SKIP() << "No headless GL context could be made: " << failure;

    for (const auto& name : builtInDeviceSceneNames()) {
        SCOPED_TRACE(name);
        const std::string base = std::string(PIVORA_DEVICE_SCENE_DIR) + "/" + name;
        const auto scene = loadScene(base + ".glb");
        const auto metadata = decodeJSON<DeviceMetadata>(readText(base + ".json"));
        ASSERT_TRUE(metadata.screenSize);

        auto deviceNode = scene->rootNode()->childNode("Device", false);
        ASSERT_TRUE(deviceNode);
        auto device = Device::make();
        device->publishedMetadata = metadata;
        device->attach(deviceNode, deviceModelForNode(deviceNode));
        const auto screenNode = device->deviceModel()->nodes->screen;
        const auto screen = device->materials()->screen;
        ASSERT_TRUE(screenNode && screen);
        // The written scene still carries its planes, and the screen plane has the metadata's shape.
        const auto plane = device->screenPlane();
        ASSERT_TRUE(plane);
        const double share = plane->textureEndU() - plane->textureStartU();
        EXPECT_NEAR(plane->width() / plane->height(), share * metadata.screenSize->width / metadata.screenSize->height, 1e-3);
        EXPECT_FALSE(device->deviceModel()->nodes->cornerAdjustables.empty());

        screen->setLightingModel(LightingModel::Constant);
        screen->diffuse()->setContents(Color::srgb(0, 0, 0));
        screen->emission()->setContents(kScreenColour);
        device->setShowGlass(false);
        scene->background()->setContents(kBackground);

        // Look straight at the screen's centre from in front of it, far enough away that the whole
        // device takes up only the middle of the picture.
        const glm::mat4 world = screenNode->worldTransform();
        const glm::vec3 centre = glm::vec3(world * glm::vec4(0, 0, 0, 1));
        const glm::vec3 normal = glm::normalize(glm::vec3(world * glm::vec4(0, 0, 1, 0)));
        const glm::vec3 up = glm::normalize(glm::vec3(world * glm::vec4(0, 1, 0, 0)));
        const BoundingSphere sphere = deviceNode->worldBoundingSphere();
        const double fov = 40;
        const double distance = sphere.radius / std::sin(glm::radians(fov / 4)) + glm::length(glm::vec3(sphere.center) - centre);
        auto cameraNode = Node::make("camera");
        cameraNode->setCamera(Camera::make());
        cameraNode->camera()->fieldOfView = fov;
        cameraNode->camera()->zNear = 0.01;
        cameraNode->camera()->zFar = distance * 4;
        cameraNode->setPosition(centre + normal * float(distance));
        cameraNode->look(centre, up);
        scene->rootNode()->addChildNode(cameraNode);

        const auto image = renderer->snapshot(scene, cameraNode, 0, kSize, kSize);
        ASSERT_TRUE(image && image->format == ImageData::Format::RGBA8);
        ASSERT_EQ(image->width, kSize);

        // The camera looks at the screen's centre, so it projects to the picture's centre.
        const glm::mat4 view = glm::inverse(cameraNode->worldTransform());
        const glm::mat4 projection = glm::perspective(glm::radians(float(fov)), 1.0f, 0.01f, float(distance * 4));
        const glm::vec4 clip = projection * view * glm::vec4(centre, 1);
        const int cx = int(std::lround((clip.x / clip.w * 0.5 + 0.5) * kSize));
        const int cy = int(std::lround((0.5 - clip.y / clip.w * 0.5) * kSize));
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const auto p = pixel(*image, cx + dx, cy + dy);
                EXPECT_TRUE(near(p, kScreenColour)) << "screen pixel " << cx + dx << "," << cy + dy << " is " << p.x << " "
                                                    << p.y << " " << p.z;
            }
        const auto corner = pixel(*image, 4, 4);
        EXPECT_TRUE(near(corner, kBackground)) << "corner is " << corner.x << " " << corner.y << " " << corner.z;
    }
}
