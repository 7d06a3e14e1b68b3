// Lighting and shading: where light falls, what colour surfaces read, and how lights, environments,
// emission and faces behave.
#include "RenderTestSupport.h"

#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

using namespace pivora;
using namespace pivora::test;

namespace {

// The brightest pixel of an image, by luminance.
glm::ivec2 brightest(const ImageData& img) {
    glm::ivec2 best(-1);
    float max = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (const float l = luminance(pixel(img, x, y)); l > max) {
                max = l;
                best = {x, y};
            }
    return best;
}

}  // namespace

TEST(Shading, LitSphereBrightestPixelFacesTheLight) {
    struct Case {
        glm::vec3 lightFrom;
        int signX, signY;  // where the brightest pixel lies from the centre (image y grows down)
    };
    const Case cases[] = {{{5, 5, 5}, +1, -1}, {{-5, 5, 5}, -1, -1}, {{5, -5, 5}, +1, +1}, {{-5, -5, 5}, -1, +1}};
    for (const auto& c : cases) {
        Rig rig;
        auto m = material(LightingModel::PhysicallyBased, Color::white(0.8));
        m->roughness()->setContents(0.4);
        rig.add(withMaterial(SphereGeometry::make(1), m));
        rig.addLight(Light::Type::Directional, c.lightFrom, {0, 0, 0});
        auto img = rig.render(64);
        const glm::ivec2 b = brightest(*img);
        SCOPED_TRACE(testing::Message() << "light from " << c.lightFrom.x << "," << c.lightFrom.y << " brightest "
                                        << b.x << "," << b.y);
        EXPECT_EQ((b.x > 32) ? 1 : -1, c.signX);
        EXPECT_EQ((b.y > 32) ? 1 : -1, c.signY);
        // The side away from the light is dark.
        const glm::vec4 far = pixel(*img, 32 - c.signX * 12, 32 - c.signY * 12);
        EXPECT_LT(luminance(far), 20);
    }
}

TEST(Shading, RedDiffusePlaneReadsRed) {
    for (LightingModel model : {LightingModel::PhysicallyBased, LightingModel::Lambert, LightingModel::Blinn,
                                LightingModel::Constant}) {
        Rig rig;
        auto m = material(model, Color::srgb(1, 0, 0));
        m->roughness()->setContents(1.0);
        m->specular()->setContents(Color::white(0));
        rig.add(withMaterial(PlaneGeometry::make(4, 4), m));
        rig.addLight(Light::Type::Directional, {0, 0, 5}, {0, 0, 0});
        auto img = rig.render(64);
        const glm::vec4 p = pixel(*img, 32, 32);
        SCOPED_TRACE(int(model));
        EXPECT_GT(p.r, 200);
        EXPECT_LT(p.g, 40);
        EXPECT_LT(p.b, 40);
        EXPECT_EQ(p.a, 255);
    }
}

TEST(Shading, LightKindsFalloffAndCategories) {
    // A spot light lights inside its cone only; an omni light fades with attenuation; a light whose
    // category mask misses a node leaves it dark.
    Rig rig({0, 0, 6});
    auto plane = rig.add(withMaterial(PlaneGeometry::make(6, 6), material(LightingModel::Lambert, Color::white(1))));
    auto spot = rig.addLight(Light::Type::Spot, {0, 0, 3}, {0, 0, 0});
    spot->light()->spotInnerAngle = 20;
    spot->light()->spotOuterAngle = 30;
    auto img = rig.render(64);
    EXPECT_GT(luminance(pixel(*img, 32, 32)), 150);
    EXPECT_LT(luminance(pixel(*img, 8, 8)), 10);

    spot->light()->categoryBitMask = 2;  // the plane is in category 1
    img = rig.render(64);
    EXPECT_LT(luminance(pixel(*img, 32, 32)), 10);

    spot->removeFromParentNode();
    auto omni = rig.addLight(Light::Type::Omni, {0, 0, 1}, {0, 0, 1});
    omni->light()->attenuationStartDistance = 0;
    omni->light()->attenuationEndDistance = 2.0;
    omni->light()->attenuationFalloffExponent = 1;
    img = rig.render(64);
    const float centre = luminance(pixel(*img, 32, 32));
    const float middle = luminance(pixel(*img, 18, 32));
    const float edge = luminance(pixel(*img, 1, 32));  // beyond the end distance
    EXPECT_GT(centre, 150);
    EXPECT_LT(middle, centre);
    EXPECT_GT(middle, 20);
    EXPECT_LT(edge, 3);
}

TEST(Shading, EmissionShowsWithoutLight) {
    Rig rig;
    auto m = material(LightingModel::PhysicallyBased, Color::white(0));
    m->emission()->setContents(Color::srgb(0, 1, 0));
    rig.add(withMaterial(PlaneGeometry::make(4, 4), m));
    auto img = rig.render(32);
    const glm::vec4 p = pixel(*img, 16, 16);
    EXPECT_GT(p.g, 230);
    EXPECT_LT(p.r, 20);

    // In a float target emission above one stays above one (nothing clamps before the output).
    m->emission()->setIntensity(3);
    auto hdr = rig.render(32, 1, 0, PixelFormat::RGBA16F);
    ASSERT_EQ(hdr->format, ImageData::Format::RGBA32F);
    const size_t i = (16 * 32 + 16) * 4;
    EXPECT_NEAR(hdr->floats[i + 1], 3.0f, 0.1f);
    EXPECT_NEAR(hdr->floats[i + 3], 1.0f, 1e-3f);
}

TEST(Shading, ImageBasedLightingComesFromTheEnvironment) {
    // An environment bright above and dark below lights a sphere's top and leaves its bottom dim.
    const int w = 64, h = 32;
    std::vector<float> px(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = y < h / 2 ? 2.0f : 0.02f;
            float* p = &px[size_t((y * w + x) * 4)];
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
    Rig rig;
    rig.scene->lightingEnvironment()->setContents(ImageData::rgba32f(w, h, px, "sky"));
    auto m = material(LightingModel::PhysicallyBased, Color::white(0.8));
    m->roughness()->setContents(0.8);
    rig.add(withMaterial(SphereGeometry::make(1), m));
    auto img = rig.render(64);
    // Compared as light (linear), not as encoded bytes.
    auto linear = [](float v) { return std::pow(v / 255.0f, 2.2f); };
    const float top = linear(luminance(pixel(*img, 32, 18)));
    const float bottom = linear(luminance(pixel(*img, 32, 46)));
    EXPECT_GT(top, 0.3f);
    EXPECT_GT(top, bottom * 3);

    // A metal mirror reflects the environment's two halves.
    m->metalness()->setContents(1.0);
    m->roughness()->setContents(0.0);
    m->diffuse()->setContents(Color::white(1));
    img = rig.render(64);
    EXPECT_GT(linear(luminance(pixel(*img, 32, 20))), 0.5f);
    EXPECT_LT(linear(luminance(pixel(*img, 32, 46))), 0.05f);
}

TEST(Shading, FacesFollowCullModeAndDoubleSided) {
    struct Case {
        bool doubleSided;
        CullMode cull;
        bool turnedAway;
        bool visible;
    };
    const Case cases[] = {{false, CullMode::Back, false, true}, {false, CullMode::Back, true, false},
                          {true, CullMode::Back, true, true},   {false, CullMode::Front, true, true},
                          {false, CullMode::Front, false, false}};
    for (const auto& c : cases) {
        Rig rig;
        auto m = material(LightingModel::Constant, Color::srgb(1, 1, 0));
        m->setDoubleSided(c.doubleSided);
        m->setCullMode(c.cull);
        auto n = rig.add(withMaterial(PlaneGeometry::make(2, 2), m));
        if (c.turnedAway) n->setEulerAngles({0, float(M_PI), 0});
        auto img = rig.render(32);
        SCOPED_TRACE(testing::Message() << c.doubleSided << " " << int(c.cull) << " " << c.turnedAway);
        EXPECT_EQ(pixel(*img, 16, 16).a > 128, c.visible);
    }
}

TEST(Shading, BackgroundColourImageOrTransparent) {
    Rig rig;
    auto img = rig.render(16);
    EXPECT_EQ(pixel(*img, 8, 8).a, 0);  // nothing set: transparent

    rig.scene->background()->setContents(Color::srgb(0, 0, 1));
    img = rig.render(16);
    EXPECT_GT(pixel(*img, 8, 8).b, 250);
    EXPECT_EQ(pixel(*img, 8, 8).a, 255);

    rig.scene->background()->setContents(Color::srgb(0, 0, 1, 0));
    img = rig.render(16);
    EXPECT_EQ(pixel(*img, 8, 8).a, 0);

    std::vector<uint8_t> bytes(8 * 4 * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = 255;
        bytes[i + 3] = 255;
    }
    rig.scene->background()->setContents(ImageData::rgba8(8, 4, bytes, "red sky"));
    img = rig.render(16);
    EXPECT_GT(pixel(*img, 8, 8).r, 240);
    EXPECT_LT(pixel(*img, 8, 8).g, 10);
}

TEST(Shading, RejectsWhatItCannotRender) {
    Rig rig;
    auto& r = sharedRenderer();
    EXPECT_THROW(r.snapshot(rig.scene, rig.cameraNode, 0, 32, 32, 3), Error);
    EXPECT_THROW(r.snapshot(rig.scene, rig.cameraNode, 0, 0, 32), Error);
    EXPECT_THROW(r.snapshot(rig.scene, Node::make(), 0, 32, 32), Error);
    EXPECT_THROW(r.snapshot(nullptr, rig.cameraNode, 0, 32, 32), Error);
    EXPECT_THROW(r.snapshot(rig.scene, rig.cameraNode, 0, 1 << 20, 32), Error);
    // A hook that does not compile is reported with the compiler's words, not drawn wrongly.
    auto m = material(LightingModel::Constant, Color::white(1));
    m->setShaderHook(ShaderEntryPoint::Surface, "_surface.diffuse = undefinedThing;");
    rig.add(withMaterial(PlaneGeometry::make(1, 1), m));
    try {
        r.snapshot(rig.scene, rig.cameraNode, 0, 16, 16);
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("undefinedThing"), std::string::npos);
    }
    // The renderer is still usable afterwards.
    m->clearShaderHooks();
    EXPECT_NO_THROW(r.snapshot(rig.scene, rig.cameraNode, 0, 16, 16));
}

TEST(Shading, CapabilitiesAnswer) {
    const GpuCapabilities& caps = sharedRenderer().capabilities();
    EXPECT_FALSE(caps.rendererName.empty());
    EXPECT_GE(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.supportsLargerTextureFamily(), caps.maxTextureSize >= 16384);
}
