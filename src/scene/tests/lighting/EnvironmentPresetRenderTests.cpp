// Each built-in environment lights a grey sphere the way its name promises: the picture is
// rendered offscreen from the map this build draws, fetched through the environment cache.
#include "LightingTestSupport.h"
#include "platform/scenegraph/Light.h"

#include "../devices/PlacementFixture.h"
#include "model/materials/MaterialContents.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/lighting/SceneEnvironment.h"
#include "scene/lighting/SceneLighting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace pivora;
using namespace pivora::test;

namespace {

class EnvironmentPresetRender : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        installSceneAssemblyHooks();
        qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
    }
    QTemporaryDir home;
};

SphereLook renderPreset(const std::string& id) {
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::environmentPreset;
    contents.environmentPresetSettings.environmentPresetId = id;
    SphereScene s;
    applyLightingRenderables(*s.scene, makeLightingRenderables(contents, false));
    return measureSphere(*s.render());
}

}  // namespace

// Which side of the sphere the preset's main light comes from, and its colour cast there.
enum class Side { even, up, left, right };
enum class Tint { neutral, warm, warmLeftCoolRight, warmerTowardsTheSun };

TEST_F(EnvironmentPresetRender, EachPresetLightsAGreySphereAsItsNameSays) {
    struct Case {
        std::string id;
        float meanLow, meanHigh;          // sRGB 0...255 over the disc
        float contrastLow, contrastHigh;  // lit side over shadow side
        Side brighter;
        Tint tint;
    };
    const Case cases[] = {
        // Soft rooms: moderate brightness, light from above, little contrast.
        {"ibl.hdr", 100, 130, 1.2f, 1.7f, Side::up, Tint::neutral},
        // The default: a ceiling panel and a window in front and to the right.
        {"ref.hdr", 90, 120, 1.4f, 2.0f, Side::right, Tint::neutral},
        // A workshop is dim and warm.
        {"autoshop_01_8k.jpg", 60, 92, 1.4f, 2.1f, Side::up, Tint::warm},
        // A dark studio with one big key light on the left: the strongest contrast.
        {"studio_small_03_4k.jpg", 115, 155, 1.6f, 2.3f, Side::left, Tint::neutral},
        // Thin strips all round light a matte sphere evenly and dimly.
        {"HdrStudioCarFluorescentBlaze001_JPG_3K.jpg", 70, 105, 1.05f, 1.5f, Side::up, Tint::neutral},
        // The brightest: a large soft window on the right.
        {"HdrStudioProductSoftLight001_JPG_3K.jpg", 135, 175, 1.25f, 1.7f, Side::right, Tint::neutral},
        // Low suns: the sunrise in the east (right), the sunset in the west, redder.
        {"spruit_sunrise_8k.jpg", 58, 92, 1.5f, 2.4f, Side::right, Tint::warmerTowardsTheSun},
        {"sunset_fairway_8k.jpg", 50, 82, 1.5f, 2.4f, Side::left, Tint::warm},
        // White above, black below.
        {"Grayscal.png", 80, 108, 1.3f, 1.7f, Side::up, Tint::neutral},
        // Plain colours light evenly; white twice as bright as grey in sRGB terms.
        {"White.png", 120, 142, 1.0f, 1.03f, Side::even, Tint::neutral},
        {"Gray.png", 55, 70, 1.0f, 1.03f, Side::even, Tint::neutral},
        {"Split.png", 78, 100, 1.0f, 1.2f, Side::even, Tint::warmLeftCoolRight},
    };
    ASSERT_EQ(std::size(cases), SceneEnvironment::builtInEnvironments().size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto look = renderPreset(c.id);
        EXPECT_GE(look.meanBrightness(), c.meanLow);
        EXPECT_LE(look.meanBrightness(), c.meanHigh);
        const float contrast = look.litSide() / std::max(look.shadowSide(), 1.0f);
        EXPECT_GE(contrast, c.contrastLow);
        EXPECT_LE(contrast, c.contrastHigh);
        const float up = SphereLook::luma(look.sector(6)), down = SphereLook::luma(look.sector(2));
        const float left = SphereLook::luma(look.sector(4)), right = SphereLook::luma(look.sector(0));
        switch (c.brighter) {
        case Side::even: EXPECT_NEAR(up, down, 12); break;
        case Side::up: EXPECT_GT(up, down * 1.1f); break;
        case Side::left: EXPECT_GT(left, right * 1.1f); break;
        case Side::right: EXPECT_GT(right, left * 1.1f); break;
        }
        const glm::vec3 l = look.sector(4), r = look.sector(0);
        switch (c.tint) {
        case Tint::neutral: EXPECT_NEAR(look.mean.r, look.mean.b, 3.5f); break;
        case Tint::warm: EXPECT_GT(look.mean.r, look.mean.b + 4); break;
        case Tint::warmLeftCoolRight:
            EXPECT_GT(l.r, l.b + 20);
            EXPECT_GT(r.b, r.r + 20);
            break;
        case Tint::warmerTowardsTheSun: EXPECT_GT(r.r / r.b, l.r / l.b + 0.05f); break;
        }
    }
}

// Glossy bodies are what the strip-light studio is for: a mirror sphere shows bright lines on black.
TEST_F(EnvironmentPresetRender, ReflectionLinesDrawBrightStripsOnAMirror) {
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::environmentPreset;
    contents.environmentPresetSettings.environmentPresetId = "HdrStudioCarFluorescentBlaze001_JPG_3K.jpg";
    SphereScene s;
    auto mirror = s.sphere->geometry()->firstMaterial();
    mirror->diffuse()->setContents(Color::srgb(0.9, 0.9, 0.9));
    mirror->metalness()->setContents(1.0);
    mirror->roughness()->setContents(0.05);
    applyLightingRenderables(*s.scene, makeLightingRenderables(contents, false));
    const auto image = s.render(96);
    int bright = 0, dark = 0, total = 0;
    for (int y = 30; y < 66; ++y)
        for (int x = 30; x < 66; ++x) {
            const std::size_t i = (std::size_t(y) * 96 + std::size_t(x)) * 4;
            const int v = image->bytes[i + 1];
            bright += v > 200;
            dark += v < 60;
            ++total;
        }
    EXPECT_GT(bright, total / 50);
    // The renderer prefilters the map to a small size in tests, which widens the strips.
    EXPECT_GT(dark, total / 6);
}

// The reflection-rotation probe turns what a mirror reflects: half a turn swaps the bright and the
// dark side of an environment that is bright to the west and dark to the east.
TEST_F(EnvironmentPresetRender, TheReflectionRotationProbeTurnsReflections) {
    const int w = 64, h = 32;
    std::vector<float> pixels(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = x < w / 2 ? 4.0f : 0.02f;
            float* p = &pixels[(std::size_t(y) * w + std::size_t(x)) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
    SphereScene s;
    s.scene->lightingEnvironment()->setContents(ImageData::rgba32f(w, h, pixels, "halves"));
    auto mirror = s.sphere->geometry()->firstMaterial();
    mirror->metalness()->setContents(1.0);
    mirror->roughness()->setContents(0.05);
    auto sides = [&] {
        const auto image = s.render(96);
        double left = 0, right = 0;
        for (int y = 40; y < 56; ++y)
            for (int x = 0; x < 16; ++x) {
                left += image->bytes[(std::size_t(y) * 96 + std::size_t(24 + x)) * 4 + 1];
                right += image->bytes[(std::size_t(y) * 96 + std::size_t(56 + x)) * 4 + 1];
            }
        return std::pair(left, right);
    };
    const auto [left, right] = sides();
    EXPECT_GT(left, right * 2) << "unturned, the west is on the left";
    auto probe = Node::make("Pivora Environment Reflection Rotation");
    probe->setLight(Light::make(Light::Type::Probe));
    probe->setEulerAngles({0, float(M_PI), 0});
    s.scene->rootNode()->addChildNode(probe);
    const auto [turnedLeft, turnedRight] = sides();
    EXPECT_GT(turnedRight, turnedLeft * 2) << "half a turn puts it on the right";
}
