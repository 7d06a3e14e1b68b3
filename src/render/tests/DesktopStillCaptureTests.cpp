// A screen composing a simulated desktop reaches the path tracer as the composed picture: the
// tracer runs no renderer hooks.
#include "platform/foundation/Error.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "render/StillRenderScene.h"
#include "scene/desktop/DesktopScreenCompositor.h"
#include "scene/desktop/DesktopShaderModifiers.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace pivora {
namespace {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "pivora_render_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

glm::vec4 texel(const ImageData& image, double x, double y) {
    const int px = std::clamp(int(x * image.width), 0, image.width - 1), py = std::clamp(int(y * image.height), 0, image.height - 1);
    const size_t i = (size_t(py) * size_t(image.width) + size_t(px)) * 4;
    return {image.floats[i], image.floats[i + 1], image.floats[i + 2], image.floats[i + 3]};
}

TEST(DesktopStillCapture, TheTracerGetsTheComposedDesktop) {
    ensureApplication();
    auto scene = Scene::make();
    auto camera = Node::make("camera");
    camera->setCamera(Camera::make());
    camera->camera()->fieldOfView = 90;
    camera->setPosition({0, 0, 2});
    scene->rootNode()->addChildNode(camera);
    auto screen = Material::make();
    screen->setLightingModel(LightingModel::Constant);
    std::vector<uint8_t> red;
    for (int i = 0; i < 16; ++i) red.insert(red.end(), {255, 0, 0, 255});
    screen->diffuse()->setContents(ImageData::rgba8(4, 4, std::move(red), "content"));
    auto plane = PlaneGeometry::make(1.6, 1);
    plane->setMaterials({screen});
    scene->rootNode()->addChildNode(Node::make(plane, "screen"));

    DesktopScreenCompositor compositor;
    DesktopScreenSettings desktop;
    desktop.wallpaperColor = DesktopWallpaperColor{0, 1, 0};
    desktop.showsMenuBar = false;
    desktop.showsBrowser = false;
    ASSERT_TRUE(compositor.apply(screen, desktop, false, std::nullopt, {160, 100}, {100, 50}, 0, 0, std::nullopt, std::nullopt));

    StillCaptureOptions options;
    options.width = options.height = 32;
    options.usesModelTree = true;
    StillRenderScene captured;
    try {
        captured = captureStillRenderScene(*scene, *camera, options);
    } catch (const Error& e) {
        GTEST_SKIP() << "No headless GL context could be made: " << e.what();
    }
    ASSERT_EQ(captured.materials.size(), 1u);
    const int diffuse = captured.materials.front().textures.x;
    ASSERT_GE(diffuse, 0);
    const auto& picture = *captured.textures[size_t(diffuse)];
    EXPECT_EQ(picture.width, 640) << "the desktop at its layers' resolution";
    EXPECT_EQ(picture.height, 400);
    const auto corner = texel(picture, 0.02, 0.05), middle = texel(picture, 0.5, 0.45);
    EXPECT_NEAR(corner.g, 1, 0.02);
    EXPECT_NEAR(corner.r, 0, 0.02);
    EXPECT_NEAR(middle.r, 1, 0.02);
    EXPECT_NEAR(middle.g, 0, 0.02);
    EXPECT_TRUE(materialHasDesktopModifier(*screen)) << "the live material keeps its desktop";
}

}  // namespace
}  // namespace pivora
