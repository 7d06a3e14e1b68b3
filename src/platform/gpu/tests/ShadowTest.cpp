// Shadow maps: the shadow of a box on a floor lands where each kind of light throws it, and a
// larger radius softens its edge.
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <vector>

using namespace pivora;
using namespace pivora::test;

namespace {

struct ShadowScene {
    Rig rig{{0, 6, 6}, {0, 0, 0}};
    std::shared_ptr<Node> floor, box;

    ShadowScene() {
        rig.cameraNode->camera()->fieldOfView = 50;
        floor = rig.add(withMaterial(PlaneGeometry::make(10, 10), material(LightingModel::Lambert, Color::white(1))));
        floor->setEulerAngles({-float(M_PI) / 2, 0, 0});
        box = rig.add(withMaterial(BoxGeometry::make(1, 1, 1), material(LightingModel::Lambert, Color::white(1))), {0, 1, 0});
    }

    // Where a world point lands in a size×size image, rows from the top.
    glm::vec2 project(glm::vec3 p, int size) const {
        rig.scene->updateAtTime(0);
        const glm::mat4 v = glm::inverse(rig.cameraNode->worldTransform());
        const glm::mat4 proj = rig.cameraNode->camera()->projectionTransform(1.0);
        glm::vec4 c = proj * v * glm::vec4(p, 1);
        c /= c.w;
        return {(c.x * 0.5f + 0.5f) * size, (0.5f - c.y * 0.5f) * size};
    }

    float brightnessAt(const ImageData& img, glm::vec3 world) const {
        const glm::vec2 s = project(world, img.width);
        // A 3×3 average, so dithered soft edges do not decide the test.
        float sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) sum += luminance(pixel(img, int(s.x) + dx, int(s.y) + dy));
        return sum / 9;
    }
};

}  // namespace

TEST(Shadows, FallWhereTheLightPutsThem) {
    struct Case {
        Light::Type type;
        glm::vec3 lightAt;
        glm::vec3 shadowOnFloor;  // where the box's shadow centre lies
        glm::vec3 litOnFloor;     // a floor point on the other side, in light
    };
    const Case cases[] = {
        // Directional light from up and +x: the shadow falls towards −x.
        {Light::Type::Directional, {4, 4, 0}, {-1.5f, 0, 0}, {1.8f, 0, 0}},
        {Light::Type::Directional, {-4, 4, 0}, {1.5f, 0, 0}, {-1.8f, 0, 0}},
        // A spot straight above, and an omni light up and to the side.
        {Light::Type::Spot, {0, 5, 0}, {0.9f, 0, 0.9f}, {2.2f, 0, 0}},
        {Light::Type::Omni, {2, 3, 0}, {-1.2f, 0, 0}, {1.5f, 0, 1.5f}},
    };
    for (const auto& c : cases) {
        ShadowScene s;
        auto light = s.rig.addLight(c.type, c.lightAt, {0, 0, 0});
        light->light()->castsShadow = true;
        light->light()->shadowColor = Color::white(0, 1);
        light->light()->shadowRadius = 1;
        light->light()->spotOuterAngle = 90;
        // For the spot the shadow is right under the box; check a floor point the box hides.
        const glm::vec3 shadow = c.type == Light::Type::Spot ? glm::vec3(0.2f, 0, 0.2f) : c.shadowOnFloor;
        auto img = s.rig.render(96);
        SCOPED_TRACE(int(c.type));
        const float dark = s.brightnessAt(*img, shadow);
        const float lit = s.brightnessAt(*img, c.litOnFloor);
        EXPECT_GT(lit, 60);
        EXPECT_LT(dark, lit * 0.35f);

        // Without shadow casting the same floor point is lit.
        light->light()->castsShadow = false;
        img = s.rig.render(96);
        EXPECT_GT(s.brightnessAt(*img, shadow), lit * 0.5f);
    }
}

TEST(Shadows, NodesThatDoNotCastLeaveNoShadowAndShadowOnlyShowsOnlyShadow) {
    ShadowScene s;
    auto light = s.rig.addLight(Light::Type::Directional, {4, 4, 0}, {0, 0, 0});
    light->light()->castsShadow = true;
    light->light()->shadowColor = Color::white(0, 1);
    s.box->setCastsShadow(false);
    auto img = s.rig.render(64);
    EXPECT_GT(s.brightnessAt(*img, {-1.5f, 0, 0}), 60);

    // A shadow-only floor is transparent where lit and shows the shadow colour where shadowed.
    s.box->setCastsShadow(true);
    s.floor->geometry()->firstMaterial()->setLightingModel(LightingModel::ShadowOnly);
    light->light()->shadowColor = Color::white(0, 0.8);
    img = s.rig.render(64);
    const glm::vec2 shadowPx = s.project({-1.5f, 0, 0}, 64);
    const glm::vec2 litPx = s.project({1.8f, 0, 0}, 64);
    EXPECT_NEAR(pixel(*img, int(shadowPx.x), int(shadowPx.y)).a, 0.8f * 255, 30);
    EXPECT_LT(pixel(*img, int(shadowPx.x), int(shadowPx.y)).r, 20);
    EXPECT_LT(pixel(*img, int(litPx.x), int(litPx.y)).a, 10);
}

TEST(Shadows, RadiusSoftensTheEdge) {
    // Count the half-lit pixels along a row through the shadow's edge: more with a larger radius.
    auto penumbra = [](double radius) {
        ShadowScene s;
        auto light = s.rig.addLight(Light::Type::Directional, {4, 4, 0}, {0, 0, 0});
        light->light()->castsShadow = true;
        light->light()->shadowColor = Color::white(0, 1);
        light->light()->shadowRadius = radius;
        light->light()->shadowSampleCount = 24;
        auto img = s.rig.render(128);
        const glm::vec2 a = s.project({-3.5f, 0, 0.2f}, 128), b = s.project({0.2f, 0, 0.2f}, 128);
        const glm::vec2 lit = s.project({3, 0, 0}, 128);
        const float full = luminance(pixel(*img, int(lit.x), int(lit.y)));
        int partial = 0;
        for (int i = 0; i <= 100; ++i) {
            const glm::vec2 p = glm::mix(a, b, i / 100.0f);
            const float l = luminance(pixel(*img, int(p.x), int(p.y)));
            if (l > full * 0.15f && l < full * 0.85f) ++partial;
        }
        return partial;
    };
    EXPECT_GT(penumbra(12), penumbra(0.5) + 3);
}

// A scene with four shadowed lights, then one with a single light: the earlier scene's extra maps must
// not stay bound to texture units (the next scene's shadow pass would draw around them), and they are
// freed once they have gone unused for a while.
TEST(Shadows, MapsOfAnEarlierSceneAreNeitherBoundNorKept) {
    constexpr int mapSize = 256;
    auto shadowed = [&](ShadowScene& s, glm::vec3 at) {
        auto light = s.rig.addLight(Light::Type::Directional, at, {0, 0, 0});
        light->light()->castsShadow = true;
        light->light()->shadowMapSize = mapSize;
        light->light()->shadowColor = Color::white(0, 1);
    };
    // The names of 2D textures of the map size bound to any unit now.
    auto boundMaps = [&] {
        sharedRenderer().makeCurrent();
        GLint units = 0;
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
        std::vector<GLuint> names;
        for (GLint u = 0; u < units; ++u) {
            glActiveTexture(GL_TEXTURE0 + GLenum(u));
            GLint name = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
            if (!name) continue;
            GLint width = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            if (width == mapSize) names.push_back(GLuint(name));
        }
        glActiveTexture(GL_TEXTURE0);
        return names;
    };

    std::vector<GLuint> earlier;
    {
        ShadowScene first;
        for (glm::vec3 at : {glm::vec3(4, 4, 0), glm::vec3(-4, 4, 0), glm::vec3(0, 4, 4), glm::vec3(0, 4, -4)})
            shadowed(first, at);
        first.rig.render(32);
        earlier = boundMaps();
        ASSERT_EQ(earlier.size(), 4u);
    }
    ShadowScene second;
    shadowed(second, {4, 4, 0});
    const auto img = second.rig.render(64);
    EXPECT_LT(second.brightnessAt(*img, {-1.5f, 0, 0}), second.brightnessAt(*img, {1.8f, 0, 0}) * 0.5f);
    EXPECT_EQ(boundMaps().size(), 1u);

    for (int frame = 0; frame < 130; ++frame) second.rig.render(8);
    sharedRenderer().makeCurrent();
    int kept = 0;
    for (GLuint name : earlier) kept += glIsTexture(name) ? 1 : 0;
    EXPECT_EQ(kept, 1);  // only the map the single light still draws into
}
