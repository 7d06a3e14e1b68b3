// The built-in browser window rendered headless: its toolbar follows light and dark appearance and
// the page shows below it.
#include "model/devices/BuiltInDeviceScenes.h"
#include "model/devices/DeviceModel.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/browser/BrowserDevicePresentation.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"

#include "../RenderTestSupport.h"
#include "../devices/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

using namespace pivora;

namespace {

constexpr int kSize = 384;
constexpr double kFov = 30;

glm::ivec3 pixel(const ImageData& image, glm::ivec2 at) { return rendertest::pixelAt(image, at.x, at.y); }

int luminance(const glm::ivec3& p) { return (p.x * 3 + p.y * 6 + p.z) / 10; }

}  // namespace

TEST(BrowserChromeRender, ToolbarFollowsTheAppearanceAboveThePage) {
    std::string failure;
    auto renderer = rendertest::makeRenderer(failure);
    if (!renderer) GTEST_SKIP() << "No headless GL context could be made: " << failure;
    screentest::ensureApplication();
    auto generated = generateBuiltInDeviceScene("browser");
    auto scene = generated.scene;
    auto deviceNode = scene->rootNode()->childNodes().front();
    auto device = Device::make();
    device->publishedMetadata = generated.metadata;
    auto state = PivoraState::make();
    state->setShownDevices({device});
    device->setUp(deviceNode, deviceModelForNode(deviceNode), nullptr, state, false);
    auto presentation = browserPresentation(*device);
    ASSERT_TRUE(presentation);
    auto screen = device->screenMaterial();
    ASSERT_TRUE(screen);
    screen->setLightingModel(LightingModel::Constant);
    screen->diffuse()->setContents(Color::srgb(0, 0, 0));
    screen->emission()->setContents(Color::srgb(1, 0, 1));
    device->setShowGlass(false);
    scene->background()->setContents(Color::srgb(0, 0.5, 0));

    // A page twice as tall as wide: the window is taller than the default one.
    const double W = 1000, H = 1300;
    BrowserDeviceSettings settings;
    settings.appearance = DesktopAppearance::light;
    presentation->update(settings, W, H);

    // Look straight at the window from in front, all of it in the picture.
    const auto window = deviceNode->childNode("Main", true);
    const glm::mat4 chrome = window->worldTransform();
    auto world = [&](double x, double y, double z) { return glm::vec3(chrome * glm::vec4(x, y, z, 1)); };
    const BoundingSphere sphere = deviceNode->worldBoundingSphere();
    const glm::vec3 centre(sphere.center);
    const double distance = sphere.radius / std::sin(glm::radians(kFov / 2)) * 1.1;
    auto cameraNode = Node::make("camera");
    cameraNode->setCamera(Camera::make());
    cameraNode->camera()->fieldOfView = kFov;
    cameraNode->camera()->zNear = 0.01;
    cameraNode->camera()->zFar = distance * 4;
    cameraNode->setPosition(centre + glm::vec3(0, 0, float(distance)));
    cameraNode->look(centre, glm::vec3(0, 1, 0));
    scene->rootNode()->addChildNode(cameraNode);
    const glm::mat4 view = glm::inverse(cameraNode->worldTransform());
    const glm::mat4 projection = glm::perspective(glm::radians(float(kFov)), 1.0f, 0.01f, float(distance * 4));
    auto project = [&](const glm::vec3& p) {
        const glm::vec4 clip = projection * view * glm::vec4(p, 1);
        return glm::ivec2(int(std::lround((clip.x / clip.w * 0.5 + 0.5) * kSize)),
                          int(std::lround((0.5 - clip.y / clip.w * 0.5) * kSize)));
    };

    // The toolbar between the traffic lights and the sidebar button, and the page's middle.
    const double k = 11.986 / W, screenH = H * 11.94 / W, top = screenH / 2 - 0.29 + 0.012 + 52 * k;
    const glm::ivec2 toolbarPixel = project(world((87 - W / 2) * k, top - 26 * k, 0.038));
    const glm::ivec2 pagePixel = project(world(0, -0.29, 0.01));
    const glm::ivec2 belowPage = project(world(0, -screenH / 2 - 0.29 - 1.5, 0.01));

    const auto light = renderer->snapshot(scene, cameraNode, 0, kSize, kSize);
    ASSERT_TRUE(light);
    settings.appearance = DesktopAppearance::dark;
    presentation->update(settings, W, H);
    const auto dark = renderer->snapshot(scene, cameraNode, 0, kSize, kSize);
    ASSERT_TRUE(dark);

    const auto lightToolbar = pixel(*light, toolbarPixel), darkToolbar = pixel(*dark, toolbarPixel);
    EXPECT_GT(luminance(lightToolbar), 150) << lightToolbar.x << " " << lightToolbar.y << " " << lightToolbar.z;
    EXPECT_LT(luminance(darkToolbar), 90) << darkToolbar.x << " " << darkToolbar.y << " " << darkToolbar.z;
    for (const auto& image : {light, dark}) {
        const auto page = pixel(*image, pagePixel);
        EXPECT_GT(page.x, 200);
        EXPECT_LT(page.y, 60);
        EXPECT_GT(page.z, 200);
        // Below the tall page lies the background, not the window.
        const auto below = pixel(*image, belowPage);
        EXPECT_LT(below.x, 60);
        EXPECT_GT(below.y, 90);
    }
}
