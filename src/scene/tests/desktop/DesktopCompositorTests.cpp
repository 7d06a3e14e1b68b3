// The desktop compositor on screen materials: attaching and detaching, which changes repaint which
// layers, the composed pixels (through the offscreen capture), the capture cache, and a laptop whose
// screen shows its desktop.
#include "../devices/ScreenTestSupport.h"

#include "platform/foundation/Error.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "scene/desktop/DesktopScreenCompositor.h"
#include "scene/desktop/DesktopScreenTextureCapture.h"
#include "scene/desktop/DesktopShaderModifiers.h"
#include "scene/desktop/DeviceDesktopScreen.h"
#include "scene/desktop/DockRenderer.h"
#include "scene/devices/DeviceFoldDisplayEffect.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenCopies.h"
#include "scene/devices/DeviceScreenSupport.h"
#include "scene/devices/ScreenImagePalette.h"

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::screentest;

namespace {

using Mode = ScreenVideoPresentation::Mode;

std::shared_ptr<const ImageData> solid(int w, int h, glm::u8vec4 c) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < w * h; ++i) bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
    return ImageData::rgba8(w, h, std::move(bytes), "content");
}

DesktopScreenSettings colourDesktop(double r, double g, double b) {
    DesktopScreenSettings s;
    s.wallpaperColor = DesktopWallpaperColor{r, g, b};
    s.showsMenuBar = false;
    s.showsBrowser = false;
    return s;
}

struct Composed {
    std::shared_ptr<Material> material = Material::make();
    DesktopScreenCompositor compositor;
    Composed() {
        ensureApplication();
        material->setLightingModel(LightingModel::Constant);
        material->diffuse()->setContents(solid(4, 4, {255, 0, 0, 255}));
    }
    bool apply(const std::optional<DesktopScreenSettings>& settings, Size screen = {288, 180}, Size source = {200, 100},
               int64_t turns = 0, std::optional<ScreenVideoPresentation> presentation = std::nullopt) {
        return compositor.apply(material, settings, false, presentation, screen, source, 0, turns, std::nullopt, std::nullopt);
    }
};

std::unique_ptr<OffscreenRenderer> makeRenderer() {
    RendererSettings s;
    s.defaultShadowMapSize = 256;
    s.environmentWidth = 32;
    s.environmentSampleCount = 8;
    return std::make_unique<OffscreenRenderer>(s);
}

glm::ivec4 pixel(const ImageData& image, double x, double y) {
    const int px = std::clamp(int(x * image.width), 0, image.width - 1), py = std::clamp(int(y * image.height), 0, image.height - 1);
    const size_t i = (size_t(py) * size_t(image.width) + size_t(px)) * 4;
    return {image.bytes[i], image.bytes[i + 1], image.bytes[i + 2], image.bytes[i + 3]};
}

void expectColour(const glm::ivec4& actual, glm::ivec3 expected, const char* what, int tolerance = 10) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what << " " << actual.r << "," << actual.g << "," << actual.b;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what << " " << actual.r << "," << actual.g << "," << actual.b;
}

TEST(DesktopScreenCompositor, AttachesOnlyOverItsOwnHooksAndPutsThemBack) {
    Composed c;
    const std::map<ShaderEntryPoint, std::string> lighting{{ShaderEntryPoint::LightingModel, "// own"}};
    c.material->setShaderHooks(lighting);
    EXPECT_FALSE(c.apply(std::nullopt)) << "no settings";
    EXPECT_EQ(c.material->shaderHooks(), lighting);

    ASSERT_TRUE(c.apply(colourDesktop(0, 1, 0)));
    EXPECT_TRUE(materialHasDesktopModifier(*c.material));
    EXPECT_EQ(c.material->shaderHook(ShaderEntryPoint::LightingModel), "// own");
    for (const char* name : desktopArgumentNames) EXPECT_TRUE(c.material->shaderArgument(name)) << name;
    ASSERT_TRUE(c.compositor.geometry.get());
    EXPECT_EQ(c.compositor.geometry.get()->screenSize, (Size{288, 180}));

    // The copy for snapshots has the material's own hooks and no desktop values.
    const auto pair = c.compositor.copyWithoutDesktop();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->first, c.material);
    EXPECT_EQ(pair->second->shaderHooks(), lighting);
    EXPECT_FALSE(pair->second->shaderArgument("desktopWindow"));
    EXPECT_EQ(pair->second->diffuse()->contentsTransform(), glm::mat4(1.0f));
    EXPECT_TRUE(c.material->shaderArgument("desktopWindow")) << "the live material keeps its desktop";

    c.compositor.restoreOriginalModifiers();
    EXPECT_EQ(c.material->shaderHooks(), lighting);
    EXPECT_FALSE(c.material->shaderArgument("desktopWindow"));
    EXPECT_FALSE(c.compositor.geometry.get());

    // Someone else's surface hook: never attached, never removed.
    c.material->setShaderHook(ShaderEntryPoint::Surface, "// theirs");
    EXPECT_FALSE(c.apply(colourDesktop(0, 1, 0)));
    c.compositor.restoreOriginalModifiers();
    EXPECT_EQ(c.material->shaderHook(ShaderEntryPoint::Surface), "// theirs");

    // Bad sizes reset.
    Composed d;
    for (Size bad : {Size{0, 180}, Size{-1, 180}, Size{std::numeric_limits<double>::infinity(), 180}})
        EXPECT_FALSE(d.apply(colourDesktop(0, 1, 0), bad));
    EXPECT_FALSE(materialHasDesktopModifier(*d.material));
}

TEST(DesktopScreenCompositor, RepaintsOnlyTheLayersWhoseKeysChange) {
    Composed c;
    auto s = colourDesktop(1, 1, 1);
    s.showsMenuBar = true;
    ASSERT_TRUE(c.apply(s));
    EXPECT_TRUE(c.compositor.darkMenuInk()) << "white wallpaper, black ink";
    const auto foreground = c.compositor.foreground();
    const auto background = c.compositor.background();
    const auto* bg = std::get_if<std::shared_ptr<const ImageData>>(&background);
    ASSERT_TRUE(bg && *bg);
    EXPECT_EQ((*bg)->width, 2) << "a colour wallpaper is a 2 x 2 picture";

    // Menu bar and dock visibility change a value, not a layer.
    s.showsMenuBar = false;
    s.showsDock = false;
    ASSERT_TRUE(c.apply(s));
    EXPECT_TRUE(sameContents(c.compositor.foreground(), foreground));
    EXPECT_TRUE(sameContents(c.compositor.background(), background));
    const auto visibility = std::get<glm::vec4>(*c.material->shaderArgument("desktopForegroundVisibility"));
    EXPECT_EQ(visibility.x, 0);
    EXPECT_EQ(visibility.y, 0);
    EXPECT_EQ(std::get<glm::vec4>(*c.material->shaderArgument("desktopDock")), glm::vec4(0));

    // Without browser or traffic lights the chrome is never painted and the toolbar value is 0.
    EXPECT_FALSE(c.compositor.chromeKey());
    EXPECT_EQ(std::get<float>(*c.material->shaderArgument("desktopToolbar")), 0);
    s.showsTrafficLights = true;
    ASSERT_TRUE(c.apply(s));
    ASSERT_TRUE(c.compositor.chromeKey());
    EXPECT_LT(std::get<float>(*c.material->shaderArgument("desktopToolbar")), 0) << "lights only reserve no height";

    // A dark wallpaper repaints the background and, with white ink, the foreground.
    s.wallpaperColor = DesktopWallpaperColor{0, 0, 0};
    ASSERT_TRUE(c.apply(s));
    EXPECT_FALSE(c.compositor.darkMenuInk());
    EXPECT_FALSE(sameContents(c.compositor.background(), background));
    EXPECT_FALSE(sameContents(c.compositor.foreground(), foreground));

    // An odd number of quarter turns composes the upright desktop on the turned screen.
    ASSERT_TRUE(c.apply(s, {288, 180}, {200, 100}, 1));
    EXPECT_EQ(c.compositor.geometry.get()->screenSize, (Size{180, 288}));
    EXPECT_FLOAT_EQ(std::get<float>(*c.material->shaderArgument("desktopAspect")), 180.0f / 288.0f);
}

TEST(DesktopScreenCompositor, ADesktopThatFollowsImportedMediaShowsOnlyForWindows) {
    Composed c;
    auto s = colourDesktop(0, 0, 1);
    s.followsImportedMedia = true;
    c.compositor.presentation = ScreenVideoPresentation{Mode::scroll, {}};
    EXPECT_FALSE(c.apply(s));
    EXPECT_FALSE(materialHasDesktopModifier(*c.material));
    c.compositor.presentation = ScreenVideoPresentation{Mode::window, {}};
    ASSERT_TRUE(c.apply(s));
    const auto background = c.compositor.background();
    c.compositor.presentation = ScreenVideoPresentation{Mode::scroll, {}};
    EXPECT_FALSE(c.apply(s));
    c.compositor.presentation = ScreenVideoPresentation{Mode::window, {}};
    ASSERT_TRUE(c.apply(s));
    EXPECT_TRUE(sameContents(c.compositor.background(), background)) << "re-attached without repainting";
    // Without a pushed presentation the stored switch decides.
    c.compositor.presentation.reset();
    s.isEnabled = false;
    EXPECT_FALSE(c.apply(s));
}

// The composed pixels of a 288 × 180 desktop: the wallpaper colour around the window, the content
// inside it, the dock's glass band at the bottom; a switched-off desktop is black around the window.
TEST(DesktopScreenCompositor, ComposesWallpaperWindowAndDock) {
    std::unique_ptr<DesktopScreenTextureCapture> capture;
    Composed c;
    auto s = colourDesktop(0, 1, 0);
    s.dockIcons = {"finder", "mail", "trash"};
    ASSERT_TRUE(c.apply(s));
    capture = std::make_unique<DesktopScreenTextureCapture>();
    std::shared_ptr<const ImageData> image;
    try {
        image = capture->captureDesktopImage(*c.material, 288);
    } catch (const Error& e) {
        GTEST_SKIP() << "No headless GL context could be made: " << e.what();
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 288);
    EXPECT_EQ(image->height, 180);
    DesktopScreenLayout layout;
    layout.screenSize = {288, 180};
    layout.sourceSize = {200, 100};
    layout.settings = s;
    const Rect window = layout.windowFrame();
    expectColour(pixel(*image, 0.02, 0.05), {0, 255, 0}, "wallpaper in the corner");
    expectColour(pixel(*image, window.midX() / 288, window.midY() / 180), {255, 0, 0}, "content in the window");
    expectColour(pixel(*image, (window.minX() + 3) / 288, (window.minY() + 3) / 180), {255, 0, 0}, "content near its corner");
    // The dock band: not the plain wallpaper.
    const auto dock = DockRenderer::layout(s.dockIcons, {}, 288, 180);
    const auto inDock = pixel(*image, (dock.frame.minX() + 1.5) / 288, 1 - (dock.frame.minY() + 1) / 180);
    EXPECT_GT(std::abs(inDock.g - 255) + inDock.r + inDock.b, 40) << "glass over the dock";
    expectColour(pixel(*image, 0.02, 1 - (dock.frame.minY() + 1) / 180), {0, 255, 0}, "wallpaper beside the dock");

    s.isEnabled = false;
    ASSERT_TRUE(c.apply(s));
    const auto off = capture->captureDesktopImage(*c.material, 288);
    expectColour(pixel(*off, 0.02, 0.05), {0, 0, 0}, "switched off: black desktop");
    expectColour(pixel(*off, window.midX() / 288, window.midY() / 180), {255, 0, 0}, "the window stays");
}

TEST(DesktopScreenTextureCapture, BakesCachesAndEvicts) {
    Composed c;
    DesktopScreenTextureCapture capture;
    auto plain = Material::make();
    EXPECT_EQ(capture.bakeDesktopMaterials(plain, 64), plain) << "no desktop: unchanged";
    EXPECT_EQ(capture.entryCount(), 0u);

    ASSERT_TRUE(c.apply(colourDesktop(0, 1, 0), {96, 60}));
    std::shared_ptr<Material> baked;
    try {
        baked = capture.bakeDesktopMaterials(c.material, std::nullopt);
    } catch (const Error& e) {
        GTEST_SKIP() << "No headless GL context could be made: " << e.what();
    }
    EXPECT_TRUE(baked->shaderHooks().empty());
    EXPECT_FALSE(baked->shaderArgument("desktopWindow"));
    const auto picture = std::get<std::shared_ptr<const ImageData>>(baked->diffuse()->contents());
    EXPECT_EQ(picture->width, 96 * 4) << "captured at the layers' raster scale";
    EXPECT_EQ(capture.bakeDesktopMaterials(c.material, std::nullopt)->diffuse()->contents(), baked->diffuse()->contents())
        << "a hit reuses the picture";
    EXPECT_EQ(capture.entryCount(), 1u);

    // Four more distinct desktops: the oldest goes.
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(c.apply(colourDesktop(0, 0, i / 4.0), {96, 60}));
        capture.bakeDesktopMaterials(c.material, 32);
    }
    EXPECT_EQ(capture.entryCount(), 4u);
    EXPECT_EQ(capture.bytes(), 4u * 32 * 20 * 4);

    // A quarter-turned screen is captured upright.
    ASSERT_TRUE(c.apply(colourDesktop(0, 1, 0), {96, 60}, {200, 100}, 1));
    const auto turned = capture.captureDesktopImage(*c.material, 60);
    EXPECT_EQ(turned->width, 60) << "in the screen's own texture space";
    EXPECT_EQ(turned->height, 37);

    // Without the foreground value there is nothing to capture.
    c.material->removeShaderArgument("desktopForeground");
    EXPECT_THROW(capture.captureDesktopImage(*c.material, 32), Error);
}

// A laptop with a desktop in its document state: its screen shows the desktop, the rendered pixels
// change with the wallpaper, a duplicate's copy has no desktop, and removing the settings takes the
// desktop down.
TEST(DeviceDesktopScreen, ALaptopScreenShowsItsDesktop) {
    ScreenFixture f("laptop");
    std::unique_ptr<OffscreenRenderer> renderer;
    try {
        renderer = makeRenderer();
    } catch (const Error& e) {
        GTEST_SKIP() << "No headless GL context could be made: " << e.what();
    }
    f.device->setScreenContents(imageContents(makeImage(400, 300, 0xffff0000)), false, false, false);
    ASSERT_TRUE(f.device->desktopScreenContentSize);
    f.editDeviceState([](DeviceState& s) { s.desktopScreens[DeviceState::primaryScreenKey] = colourDesktop(0, 0, 1); });
    updateDesktopScreen(*f.device);
    const auto material = f.screen();
    ASSERT_TRUE(materialHasDesktopModifier(*material));
    EXPECT_TRUE(f.state->values().deviceScreenScrollMaxes.count(f.device->id()));

    auto scene = f.generated.scene;
    scene->background()->setContents(Color::srgb(0.5, 0.5, 0.5));
    auto camera = Node::make("camera");
    camera->setCamera(Camera::make());
    camera->camera()->fieldOfView = 40;
    camera->camera()->zNear = 0.01;
    camera->camera()->zFar = 20;
    const auto bounds = f.deviceNode->boundingBox();
    const glm::vec3 centre = (bounds.min + bounds.max) * 0.5f;
    const float size = glm::length(bounds.max - bounds.min);
    camera->setPosition(centre + glm::vec3(0, size * 0.1f, size * 1.4f));
    camera->look(centre, {0, 1, 0});
    scene->rootNode()->addChildNode(camera);
    auto render = [&] { return renderer->snapshot(scene, camera, 0, 120, 90); };
    auto count = [](const ImageData& image, auto predicate) {
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) n += predicate(pixel(image, (x + 0.5) / image.width, (y + 0.5) / image.height));
        return n;
    };
    const auto blue = render();
    ASSERT_TRUE(blue);
    const int bluePixels = count(*blue, [](glm::ivec4 p) { return p.b > 150 && p.r < 80 && p.g < 80; });
    EXPECT_GT(bluePixels, 40) << "the wallpaper shows on the screen";

    f.editDeviceState([](DeviceState& s) { s.desktopScreens[DeviceState::primaryScreenKey] = colourDesktop(1, 1, 0); });
    updateDesktopScreen(*f.device);
    const auto yellow = render();
    EXPECT_LT(count(*yellow, [](glm::ivec4 p) { return p.b > 150 && p.r < 80 && p.g < 80; }), bluePixels / 10);
    EXPECT_GT(count(*yellow, [](glm::ivec4 p) { return p.r > 150 && p.g > 150 && p.b < 80; }), 40);

    // Copies for a duplicate leave the desktop behind but keep the picture.
    const auto copies = snapshotMaterialReplacements(*f.device);
    ASSERT_TRUE(copies.count(material.get()));
    EXPECT_FALSE(materialHasDesktopModifier(*copies.at(material.get())));
    EXPECT_TRUE(materialHasDesktopModifier(*material));

    // A live preview shows other settings without storing them, and ends by passing none.
    const auto stored = f.state->values().deviceStates.at(f.device->id()).desktopScreens;
    previewDesktopScreenSettings(*f.device, std::nullopt, colourDesktop(0, 0, 1));
    updateDesktopScreen(*f.device);
    EXPECT_GT(count(*render(), [](glm::ivec4 p) { return p.b > 150 && p.r < 80 && p.g < 80; }), 40) << "the preview shows";
    EXPECT_EQ(f.state->values().deviceStates.at(f.device->id()).desktopScreens, stored) << "nothing stored";
    previewDesktopScreenSettings(*f.device, std::nullopt, std::nullopt);
    updateDesktopScreen(*f.device);
    EXPECT_GT(count(*render(), [](glm::ivec4 p) { return p.r > 150 && p.g > 150 && p.b < 80; }), 40) << "back to yellow";

    f.editDeviceState([](DeviceState& s) { s.desktopScreens.clear(); });
    updateDesktopScreen(*f.device);
    EXPECT_FALSE(materialHasDesktopModifier(*material));
    EXPECT_FALSE(material->shaderArgument("desktopWindow"));
}

}  // namespace

namespace {

// An additional display of a computer composes the desktop stored under its own id; the main
// display, without settings of its own, stays plain.
TEST(DeviceDesktopScreen, AnAdditionalDisplayComposesItsOwnDesktop) {
    ScreenFixture f("foldable");
    f.device->publishedMetadata.modify([](DeviceMetadata& m) { m.model = "Studio Monitor"; });
    if (f.device->foldDisplayEffect) f.device->foldDisplayEffect->detachFromSurfaces();
    const auto screens = f.device->deviceScreens();
    ASSERT_EQ(screens.size(), 1u);
    const auto cover = screens.front();
    f.editDeviceState([&](DeviceState& s) { s.desktopScreens[cover->metadata().id] = colourDesktop(0, 0, 1); });
    cover->setContent(imageContents(makeImage(300, 600)), 0, false, "test");
    drainMainQueue();
    cover->updateMaterialTransform();
    ASSERT_TRUE(materialHasDesktopModifier(*cover->material()));
    EXPECT_FALSE(materialHasDesktopModifier(*f.screen()));
    // Filling the width, the tall picture scrolls; in its window it is shown whole up to 1.25 : 1.
    EXPECT_GT(cover->maximumScroll(), 0);
    EXPECT_NEAR(cover->maximumScroll(), desktopScreenCompositor(*cover)->maximumScroll(), 1e-12);

    const auto copies = snapshotMaterialReplacements(*f.device);
    ASSERT_TRUE(copies.count(cover->material().get()));
    EXPECT_FALSE(materialHasDesktopModifier(*copies.at(cover->material().get())));

    f.editDeviceState([&](DeviceState& s) { s.desktopScreens.clear(); });
    cover->updateMaterialTransform();
    EXPECT_FALSE(materialHasDesktopModifier(*cover->material()));
}

}  // namespace
