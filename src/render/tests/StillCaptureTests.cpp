// Scene capture for the path tracer: the record a scene graph turns into, and path-traced stills of
// small scenes checked pixel by pixel.
#include "export/StillRenderError.h"
#include "platform/raytrace/PathTracer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "render/PathTracedStill.h"
#include "render/StillRenderScene.h"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace pivora {
namespace {

struct Rig {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> camera;

    Rig() {
        camera = Node::make("camera");
        camera->setCamera(Camera::make());
        camera->camera()->fieldOfView = 90;
        camera->camera()->zFar = 100;
        camera->setPosition({0, 0, 2});
        scene->rootNode()->addChildNode(camera);
    }

    std::shared_ptr<Node> add(std::shared_ptr<Geometry> geometry, std::shared_ptr<Material> material, std::string name = {}) {
        if (material) geometry->setMaterials({material});
        auto node = Node::make(geometry, std::move(name));
        scene->rootNode()->addChildNode(node);
        return node;
    }

    std::shared_ptr<Node> light(Light::Type type, double intensity, Color color = Color::white(1)) {
        auto node = Node::make("light");
        auto light = Light::make(type);
        light->intensity = intensity;
        light->color = color;
        node->setLight(light);
        scene->rootNode()->addChildNode(node);
        return node;
    }

    StillRenderScene capture(StillCaptureOptions options = {}) {
        if (options.width == 0) options.width = options.height = 32;
        options.usesModelTree = true;
        return captureStillRenderScene(*scene, *camera, options);
    }
};

std::shared_ptr<Material> colored(Color color, LightingModel model = LightingModel::PhysicallyBased) {
    auto material = Material::make();
    material->setLightingModel(model);
    material->diffuse()->setContents(color);
    return material;
}

std::shared_ptr<const ImageData> image(int width, int height, std::array<uint8_t, 4> pixel) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < width * height; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return ImageData::rgba8(width, height, std::move(bytes));
}

std::string captureError(Rig& rig, StillCaptureOptions options = {}) {
    try {
        rig.capture(options);
    } catch (const StillRenderError& error) {
        return error.message();
    }
    return "";
}

TEST(StillCapture, AnEmptyLookingSceneKeepsItsDefaults) {
    Rig rig;
    rig.add(PlaneGeometry::make(1, 1), colored(Color::white(1)));
    const auto captured = rig.capture();
    EXPECT_TRUE(captured.lights.empty());
    EXPECT_FALSE(captured.environment);
    EXPECT_EQ(captured.environmentColor, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(captured.customShadow.flags, glm::uvec4(0));
    EXPECT_EQ(captured.customShadow.worldToPlane, glm::mat4(1.0f));
    EXPECT_TRUE(captured.shadowFadeRectangles.empty());
    ASSERT_EQ(captured.meshes.size(), 1u);
    EXPECT_EQ(captured.meshes[0].name, "Mesh") << "a node without a name";
    ASSERT_EQ(captured.materials.size(), 1u);
    EXPECT_EQ(captured.materials[0].textures, glm::ivec4(-1));
    EXPECT_EQ(captured.materials[0].options.x, -1);
    EXPECT_EQ(captured.materials[0].detailTextures.x, -1);
    EXPECT_EQ(captured.width, 32);
}

TEST(StillCapture, LightsBecomeScaledLightsOrAmbientColour) {
    Rig rig;
    rig.add(PlaneGeometry::make(1, 1), colored(Color::white(1)));
    rig.light(Light::Type::Ambient, 500);
    rig.light(Light::Type::Ambient, 500);
    auto omni = rig.light(Light::Type::Omni, 1000);
    omni->setPosition({1, 2, 3});
    rig.light(Light::Type::Directional, 2000);
    rig.light(Light::Type::Spot, 0);      // off: adds nothing
    rig.light(Light::Type::Probe, 1000);  // not a light that shines
    const auto captured = rig.capture();
    EXPECT_EQ(captured.environmentColor, glm::vec4(1, 1, 1, 2)) << "ambient lights add on all four lanes";
    ASSERT_EQ(captured.lights.size(), 2u);
    EXPECT_EQ(captured.lights[0].position, glm::vec4(1, 2, 3, 1));
    EXPECT_NEAR(captured.lights[0].color.r, 1, 1e-5);
    EXPECT_NEAR(captured.lights[0].color.a, 1, 1e-5);
    EXPECT_EQ(captured.lights[1].position.w, 0);
    EXPECT_NEAR(captured.lights[1].color.g, 2, 1e-5);
    EXPECT_EQ(captured.lights[1].direction, glm::vec4(0, 0, -1, 0)) << "the node's −Z axis";
}

TEST(StillCapture, MaterialsAreSharedOnlyWhereNothingTellsThemApart) {
    Rig rig;
    auto material = colored(Color::white(1));
    rig.add(PlaneGeometry::make(1, 1), material);
    rig.add(PlaneGeometry::make(1, 1), material);                // same key: shared
    rig.add(PlaneGeometry::make(1, 1), material)->setOpacity(0.5);  // its own opacity
    rig.add(PlaneGeometry::make(1, 1), material)->setCastsShadow(false);
    const auto captured = rig.capture();
    ASSERT_EQ(captured.meshes.size(), 4u);
    EXPECT_EQ(captured.meshes[0].material, captured.meshes[1].material);
    EXPECT_NE(captured.meshes[2].material, captured.meshes[0].material);
    EXPECT_NEAR(captured.materials[size_t(captured.meshes[2].material)].surface.w, 0.5, 1e-6);
    EXPECT_NE(captured.meshes[3].material, captured.meshes[0].material);
    EXPECT_EQ(captured.materials[size_t(captured.meshes[3].material)].detailTextures.y, 1);
    EXPECT_EQ(captured.materials.size(), 3u);
}

TEST(StillCapture, VerticesAreInWorldSpaceWithFlippedTransformedCoordinates) {
    Rig rig;
    auto material = colored(Color::white(1));
    material->diffuse()->setContents(image(2, 2, {255, 255, 255, 255}));
    material->diffuse()->setContentsTransform(glm::scale(glm::mat4(1.0f), glm::vec3(2, 2, 1)));
    auto node = rig.add(PlaneGeometry::make(2, 2), material, "screen");
    node->setPosition({1, 0, 0});
    node->setScale({1, 3, 1});
    const auto captured = rig.capture();
    ASSERT_EQ(captured.meshes.size(), 1u);
    const auto& mesh = captured.meshes[0];
    EXPECT_EQ(mesh.name, "screen");
    float minX = 1e9f, maxY = -1e9f;
    for (const auto& v : mesh.vertices) {
        minX = std::min(minX, v.position.x);
        maxY = std::max(maxY, v.position.y);
        EXPECT_GE(v.uv.x, -1e-6f);
        EXPECT_LE(v.uv.x, 2 + 1e-6f) << "the contents transform doubles u";
        EXPECT_NEAR(v.normal.z / std::sqrt(glm::dot(glm::vec3(v.normal), glm::vec3(v.normal))), 1, 1e-5);
    }
    EXPECT_NEAR(minX, 0, 1e-5);
    EXPECT_NEAR(maxY, 3, 1e-5);
    // The diffuse pair is (u', 1 − v'): its v runs from 1 − 2·v.
    bool sawFlipped = false;
    for (const auto& v : mesh.vertices) sawFlipped |= std::abs(v.uv.y - (-1)) < 1e-5f;
    EXPECT_TRUE(sawFlipped);
    EXPECT_EQ(captured.materials[0].textures.x, 0);
    ASSERT_EQ(captured.textures.size(), 1u);
    EXPECT_NEAR(captured.textures[0]->floats[0], 1, 1e-6);
}

TEST(StillCapture, HiddenExcludedAndInvisibleNodesAreLeftOut) {
    Rig rig;
    auto material = colored(Color::white(1));
    auto parent = rig.add(PlaneGeometry::make(1, 1), material, "parent");
    parent->addChildNode(Node::make(PlaneGeometry::make(1, 1), "child"));
    parent->childNodes()[0]->geometry()->setMaterials({material});
    rig.add(PlaneGeometry::make(1, 1), material, "hidden")->setHidden(true);
    rig.add(PlaneGeometry::make(1, 1), material, "clear")->setOpacity(0);
    auto excluded = rig.add(PlaneGeometry::make(1, 1), material, "excluded");
    StillCaptureOptions options;
    options.excludedNodes = {excluded.get()};
    auto captured = rig.capture(options);
    ASSERT_EQ(captured.meshes.size(), 2u);
    EXPECT_EQ(captured.meshes[0].name, "parent");
    EXPECT_EQ(captured.meshes[1].name, "child");
    options.excludedNodes = {parent.get()};
    parent->setHidden(false);
    excluded->setHidden(true);
    EXPECT_EQ(captureError(rig, options), "There are no visible meshes to render.");
    options.allowsEmptyScene = true;
    EXPECT_TRUE(rig.capture(options).meshes.empty());
}

TEST(StillCapture, CameraFields) {
    Rig rig;
    rig.add(BoxGeometry::make(), colored(Color::white(1)));
    auto& camera = *rig.camera->camera();
    camera.focusDistance = 0;
    EXPECT_FLOAT_EQ(rig.capture().focusDistance, 0.0001f);
    camera.wantsDepthOfField = true;
    camera.fStop = 0;
    EXPECT_EQ(rig.capture().apertureRadius, 0);
    EXPECT_EQ(rig.capture().apertureBladeCount, 0);
    camera.fStop = 2;
    camera.sensorHeight = 24;
    EXPECT_NEAR(rig.capture().apertureRadius, 0.0012f, 1e-7);
    EXPECT_EQ(rig.capture().cameraTransform, rig.camera->worldTransform());
    rig.camera->setCamera(nullptr);
    EXPECT_EQ(captureError(rig), "The scene has no render camera.");
}

TEST(StillCapture, FloorsBecomeQuadsCoveringTheView) {
    struct Case {
        const char* name;
        double width, length;
        glm::vec3 scale;
        float halfX, halfZ;
        const char* error;
    };
    const Case cases[] = {
            {"endless under a 90° camera reaching 100", 0, 0, {1, 1, 1}, 2 * 100 * std::sqrt(3.f), 2 * 100 * std::sqrt(3.f), ""},
            {"sized floor keeps its size", 4, 6, {1, 1, 1}, 2, 3, ""},
            {"flattened floor", 0, 0, {1, 0, 1}, 0, 0, "An infinite floor has a noninvertible transform."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.camera->setPosition({0, 5, 0});
        auto floor = FloorGeometry::make();
        floor->setWidth(c.width);
        floor->setLength(c.length);
        auto node = rig.add(floor, colored(Color::white(1)), "floor");
        node->setScale(c.scale);
        StillCaptureOptions options;
        options.allowsEmptyScene = true;
        if (*c.error) {
            EXPECT_EQ(captureError(rig, options), c.error);
            continue;
        }
        const auto captured = rig.capture(options);
        ASSERT_EQ(captured.meshes.size(), 1u);
        const auto& mesh = captured.meshes[0];
        EXPECT_FALSE(mesh.contributesToFraming);
        float maxX = -1e9f, maxZ = -1e9f;
        for (const auto& v : mesh.vertices) {
            maxX = std::max(maxX, v.position.x);
            maxZ = std::max(maxZ, v.position.z);
            EXPECT_EQ(v.position.y, 0);
        }
        EXPECT_NEAR(maxX, c.halfX, c.halfX * 1e-4);
        EXPECT_NEAR(maxZ, c.halfZ, c.halfZ * 1e-4);
        EXPECT_TRUE(stillFramingCorners(captured.meshes).empty()) << "floors do not frame the shot";
    }
}

TEST(StillCapture, TransparencyAndDataTextures) {
    Rig rig;
    auto rgbZero = colored(Color::white(1));
    rgbZero->setTransparencyMode(TransparencyMode::RGBZero);
    rgbZero->transparent()->setContents(Color::srgb(1, 1, 1));
    rig.add(BoxGeometry::make(), rgbZero);
    auto mapped = colored(Color::white(1));
    // A rough map: blue 128 in every pixel; roughness reads the red channel, so it gives 0.2.
    mapped->roughness()->setContents(image(4, 4, {51, 0, 128, 255}));
    mapped->transparent()->setContents(image(4, 4, {0, 0, 0, 64}));
    rig.add(BoxGeometry::make(), mapped);
    const auto captured = rig.capture();
    ASSERT_EQ(captured.materials.size(), 2u);
    EXPECT_NEAR(captured.materials[0].surface.w, 0, 1e-5) << "RGB-zero: 1 − luminance of white";
    EXPECT_EQ(captured.materials[0].options.x, -1);
    const auto& m = captured.materials[1];
    ASSERT_GE(m.textures.z, 0);
    const auto& rough = *captured.textures[size_t(m.textures.z)];
    EXPECT_NEAR(rough.floats[0], 0.2f, 1e-5) << "a data texture keeps its stored value";
    EXPECT_EQ(rough.floats[1], rough.floats[0]);
    EXPECT_EQ(rough.floats[3], 1);
    ASSERT_GE(m.options.x, 0);
    EXPECT_NEAR(captured.textures[size_t(m.options.x)]->floats[0], 64 / 255.f, 1e-5) << "transparency from alpha";
}

TEST(StillCapture, TextureImagesExtractChannelsAndShrink) {
    MaterialProperty property(image(400, 300, {255, 255, 255, 128}));
    auto inverted = stillTextureImage(property, 0, true, -1, true, std::nullopt);
    ASSERT_TRUE(inverted);
    EXPECT_NEAR(inverted->floats[0], 0, 1e-5) << "inverted luminance of white";
    auto small = stillTextureImage(property, 0, false, std::nullopt, false, 200);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 200);
    EXPECT_EQ(small->height, 150);
    EXPECT_EQ(stillTextureImage(property, 0, false, std::nullopt, false, 1000)->width, 400) << "never enlarged";
    MaterialProperty grey(image(1, 1, {128, 128, 128, 255}));
    EXPECT_NEAR(stillTextureImage(grey, 0, false, std::nullopt, false, std::nullopt)->floats[0], 0.2158f, 1e-3)
            << "colour textures are linearised";
    EXPECT_NEAR(stillTextureImage(grey, 0, true, std::nullopt, false, std::nullopt)->floats[0], 128 / 255.f, 1e-5);
    MaterialProperty colour(Color::srgb(1, 0, 0));
    EXPECT_FALSE(stillTextureImage(colour, 0, false, std::nullopt, false, std::nullopt));
    MaterialProperty broken(std::shared_ptr<const ImageData>(ImageData::rgba8(2, 2, {1, 2, 3})));
    EXPECT_THROW(stillTextureImage(broken, 0, false, std::nullopt, false, std::nullopt), StillRenderError);
}

TEST(StillCapture, TheTextureTableHoldsAtMost128Images) {
    Rig rig;
    for (int i = 0; i < 129; ++i) {
        auto material = colored(Color::white(1));
        material->diffuse()->setContents(image(1, 1, {uint8_t(i), 0, 0, 255}));
        rig.add(BoxGeometry::make(), material);
    }
    EXPECT_EQ(captureError(rig), "The experimental renderers support up to 128 material textures.");
}

TEST(StillCapture, TheImageCacheEvictsOldestFirstAndSkipsOversizedImages) {
    StillImageCache cache;
    int made = 0;
    const int side = 2048;  // 64 MiB as floats
    auto maker = [&] {
        ++made;
        return ImageData::rgba32f(side, side, std::vector<float>(size_t(side) * side * 4, 0.f));
    };
    int objects[6];
    auto key = [&](int i) { return StillImageCache::Key{&objects[i], false, std::nullopt, false, std::nullopt}; };
    for (int i = 0; i < 4; ++i) cache.image(key(i), nullptr, maker);
    EXPECT_EQ(cache.count(), 4u);
    cache.image(key(0), nullptr, maker);
    EXPECT_EQ(made, 4) << "a hit makes nothing";
    cache.image(key(4), nullptr, maker);
    EXPECT_EQ(cache.count(), 4u);
    cache.image(key(0), nullptr, maker);
    EXPECT_EQ(made, 6) << "the oldest entry left although it was just used";
    EXPECT_LE(cache.bytes(), StillImageCache::byteLimit);
    auto huge = cache.image(key(5), nullptr, [] {
        return ImageData::rgba32f(8200, 2049, std::vector<float>(size_t(8200) * 2049 * 4, 0.f));
    });
    EXPECT_TRUE(huge);
    EXPECT_EQ(cache.count(), 0u) << "an image larger than the bound empties the cache and is not kept";
}

// ---- path-traced stills ------------------------------------------------------------------------

glm::vec4 pixelAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return {float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
}

TEST(PathTracedStill, UnlitScreensShowTheirColourOverATransparentBackground) {
    Rig rig;
    rig.add(PlaneGeometry::make(1, 1), colored(Color::srgb(1, 0, 0), LightingModel::Constant));
    StillCaptureOptions options;
    options.width = 48;
    options.height = 32;
    StillTraceSettings trace;
    trace.samples = 4;
    std::vector<double> progress;
    trace.progress = [&](double fraction) { progress.push_back(fraction); };
    const QImage image = makeStillImage(renderStillScene(rig.capture(options), trace), StillDenoisingQuality::off);
    ASSERT_EQ(image.size(), QSize(48, 32));
    const auto middle = pixelAt(image, 24, 16);
    EXPECT_NEAR(middle.r, 1, 0.01);
    EXPECT_NEAR(middle.g, 0, 0.01);
    EXPECT_NEAR(middle.a, 1, 0.01);
    EXPECT_EQ(pixelAt(image, 1, 1).a, 0) << "the background stays transparent";
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
}

TEST(PathTracedStill, AScreenPictureStandsTheWayUpTheCanvasShowsIt) {
    // A picture red in its top half and blue in its bottom half, on an unlit screen facing the camera.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) {
            const std::array<uint8_t, 4> pixel = y < 2 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
            bytes.insert(bytes.end(), pixel.begin(), pixel.end());
        }
    auto material = colored(Color::white(1), LightingModel::Constant);
    material->diffuse()->setContents(ImageData::rgba8(2, 4, std::move(bytes)));
    Rig rig;
    rig.add(PlaneGeometry::make(2, 2), material, "screen");
    StillCaptureOptions options;
    options.width = options.height = 32;
    StillTraceSettings trace;
    trace.samples = 4;
    const QImage image = makeStillImage(renderStillScene(rig.capture(options), trace), StillDenoisingQuality::off);
    const auto top = pixelAt(image, 16, 10), bottom = pixelAt(image, 16, 22);
    EXPECT_GT(top.r, 0.9);
    EXPECT_LT(top.b, 0.1) << "the picture's top row is at the top of the screen";
    EXPECT_GT(bottom.b, 0.9);
    EXPECT_LT(bottom.r, 0.1);
}

TEST(PathTracedStill, ATransparencyMapCutsTheSurfaceOut) {
    Rig rig;
    auto material = colored(Color::srgb(0, 1, 0), LightingModel::Constant);
    // Left half transparent, right half opaque.
    material->transparent()->setContents(
            ImageData::rgba8(2, 1, {255, 255, 255, 0, 255, 255, 255, 255}));
    rig.add(PlaneGeometry::make(2, 2), material);
    StillCaptureOptions options;
    options.width = options.height = 32;
    StillTraceSettings trace;
    trace.samples = 4;
    const auto result = renderStillScene(rig.capture(options), trace);
    EXPECT_LT(result.color[16 * 32 + 12].a, 0.01f) << "left of the middle is cut out";
    EXPECT_GT(result.color[16 * 32 + 20].a, 0.99f);
    EXPECT_GT(result.color[16 * 32 + 20].g, 0.9f);
}

TEST(PathTracedStill, AWhiteSurfaceFacingALightOf1000IsLitLikeTheRealTimeRenderer) {
    auto material = colored(Color::white(1));
    material->roughness()->setContents(1.0);
    material->metalness()->setContents(0.0);
    struct Case {
        Light::Type type;
        glm::vec3 position;
    };
    for (const auto& c : {Case{Light::Type::Directional, {0, 0, 5}}, Case{Light::Type::Omni, {0, 0, 10}}}) {
        Rig lit;
        lit.add(PlaneGeometry::make(4, 4), material);
        lit.light(c.type, 1000)->setPosition(c.position);
        StillCaptureOptions options;
        options.width = options.height = 16;
        StillTraceSettings trace;
        trace.samples = 64;
        const auto result = renderStillScene(lit.capture(options), trace);
        const glm::vec4 middle = result.color[8 * 16 + 8];
        // White Lambert reflection of strength 1 head-on is 1; the dielectric coat adds a little.
        EXPECT_GT(middle.r, 0.9f);
        EXPECT_LT(middle.r, 1.2f);
    }
}

TEST(PathTracedStill, BadSampleCountsAndCancelAreRefused) {
    Rig rig;
    rig.add(PlaneGeometry::make(1, 1), colored(Color::white(1)));
    const auto captured = rig.capture();
    for (std::int64_t samples : {std::int64_t(0), std::int64_t(-1), std::int64_t(4294967296)}) {
        StillTraceSettings trace;
        trace.samples = samples;
        try {
            renderStillScene(captured, trace);
            ADD_FAILURE() << samples << " samples were accepted";
        } catch (const StillRenderError& error) {
            EXPECT_EQ(error.message(), "Samples must be a positive 32-bit integer.");
        }
    }
    std::atomic<bool> cancel{true};
    StillTraceSettings trace;
    trace.cancel = &cancel;
    EXPECT_THROW(renderStillScene(captured, trace), StillRenderCancelled);
    StillCaptureOptions options;
    options.isCancelled = [] { return true; };
    EXPECT_THROW(rig.capture(options), StillRenderCancelled);
}

TEST(PathTracedStill, AnEmptySceneGivesTransparentPixelsAndOneProgressCall) {
    Rig rig;
    StillCaptureOptions options;
    options.allowsEmptyScene = true;
    options.width = 8;
    options.height = 4;
    std::vector<double> progress;
    StillTraceSettings trace;
    trace.progress = [&](double fraction) { progress.push_back(fraction); };
    const auto result = renderStillScene(rig.capture(options), trace);
    EXPECT_EQ(result.color.size(), 32u);
    for (const auto& p : result.color) EXPECT_EQ(p, glm::vec4(0));
    EXPECT_EQ(progress, std::vector<double>{1.0});
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

TEST(StudioLights, ThreeRectanglesAreAddedAroundTheFramedContentOnlyForAnEnvironmentLitCustomShadow) {
    StillRenderScene scene;
    scene.customShadow.flags = {1, 1, 0, 0};
    scene.customShadow.worldToPlane = glm::mat4(1.0f);  // the plane is the world's z = 0
    scene.customShadow.direction = {0, 0, 1, 0};       // the shadow's light straight above
    scene.lights.resize(1);
    const std::vector<glm::vec4> corners{{-0.25f, -0.25f, 0, 0}, {0.25f, 0.25f, 0.5f, 0}};

    const auto lit = withStudioLights(scene, corners);
    ASSERT_EQ(lit.lights.size(), 4u) << "the scene's own light stays first";
    EXPECT_EQ(lit.customShadow.flags.z, 1u);
    // Extent z 0: softness 0.15, key radiance 9 / 0.0225 = 400; R = 1 for a box under 1 unit.
    EXPECT_NEAR(lit.lights[1].color.r, 400, 1e-3);
    EXPECT_EQ(lit.lights[1].position.w, 2);
    EXPECT_NEAR(lit.lights[1].position.x, -0.9f, 1e-5);
    EXPECT_NEAR(lit.lights[1].position.z, 1.5f, 1e-5);
    for (size_t i = 1; i < 4; ++i) {
        const glm::vec3 toTarget = glm::normalize(glm::vec3(0, 0, 0.25f) - glm::vec3(lit.lights[i].position));
        EXPECT_NEAR(glm::dot(glm::vec3(lit.lights[i].direction), toTarget), 1, 1e-5) << "aimed at the box centre above the plane";
        EXPECT_NEAR(glm::dot(glm::vec3(lit.lights[i].axisU), glm::vec3(lit.lights[i].direction)), 0, 1e-5);
    }
    EXPECT_NEAR(glm::length(glm::vec3(lit.lights[1].axisU)), 0.9f / 2 * 0.15f, 1e-5);

    scene.customShadow.extent.z = 100;
    EXPECT_NEAR(withStudioLights(scene, corners).lights[1].color.r, 9 / (2.5f * 2.5f), 1e-4) << "softness clamps at 2.5";
    scene.customShadow.direction = {1, 0, 0, 0};
    EXPECT_NEAR(withStudioLights(scene, corners).lights[1].position.x, -0.9f + 1, 1e-5) << "a light in the plane shifts by R";

    for (auto edit : std::vector<std::function<void(StillRenderScene&)>>{
             [](StillRenderScene& s) { s.lightSource = SceneLightSource::screens; },
             [](StillRenderScene& s) { s.customShadow.flags.x = 0; }}) {
        StillRenderScene other = scene;
        edit(other);
        const auto same = withStudioLights(other, corners);
        EXPECT_EQ(same.lights.size(), 1u);
        EXPECT_EQ(same.customShadow.flags.z, 0u);
    }
    EXPECT_EQ(withStudioLights(scene, {}).lights.size(), 1u) << "nothing framed, nothing added";
}

}  // namespace
}  // namespace pivora
