// The procedural sky lights a grey sphere from where its sun stands: brightest with a high sun, from
// the side and warmer with a low one. Its image does not depend on the size asked for or on the
// settings it does not read.
#include "LightingTestSupport.h"

#include "../devices/PlacementFixture.h"
#include "model/materials/MaterialContents.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/lighting/ProceduralSky.h"
#include "scene/lighting/SceneLighting.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::test;

namespace {

MaterialContents skyContents(float elevation, float azimuth) {
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::sky;
    contents.skySettings.sunElevation = elevation;
    contents.skySettings.sunAzimuth = azimuth;
    contents.skySettings.useAsLighting = true;
    return contents;
}

}  // namespace

TEST(ProceduralSky, LightsAGreySphereFromWhereTheSunStands) {
    ensureApplication();
    installSceneAssemblyHooks();
    struct Case {
        const char* what;
        float elevation;
        float meanLow, meanHigh;
        bool litFromAbove;  // else from the right, where the sun stands
        float warmth;       // least red over blue on the sun side
    };
    const Case cases[] = {
        {"noon", 0.9f, 115, 160, true, 0.9f},
        {"afternoon", 0.4f, 90, 130, false, 0.95f},
        {"sunset", 0.05f, 40, 80, false, 1.5f},
    };
    float previousMean = 1e9f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SphereScene s;
        applyLightingRenderables(*s.scene, makeLightingRenderables(skyContents(c.elevation, float(M_PI) / 2), false));
        const auto look = measureSphere(*s.render());
        EXPECT_GE(look.meanBrightness(), c.meanLow);
        EXPECT_LE(look.meanBrightness(), c.meanHigh);
        EXPECT_LT(look.meanBrightness(), previousMean);  // the lower the sun, the darker
        previousMean = look.meanBrightness();
        // The sun's side is clearly brighter than the side away from it.
        const float up = SphereLook::luma(look.sector(6)), down = SphereLook::luma(look.sector(2));
        const float right = SphereLook::luma(look.sector(0)), left = SphereLook::luma(look.sector(4));
        if (c.litFromAbove) {
            EXPECT_GT(up, down * 1.3f);
        } else {
            EXPECT_GT(right, left * 1.3f);
        }
        const glm::vec3 sunSide = c.litFromAbove ? look.sector(6) : look.sector(0);
        EXPECT_GE(sunSide.r / std::max(sunSide.b, 1.0f), c.warmth);
    }
}

TEST(ProceduralSky, ImageIgnoresSizeContrastAndSwitches) {
    ensureApplication();
    installSceneAssemblyHooks();
    auto a = skyContents(0.5f, 0);
    auto b = a;
    b.skySettings.contrast = 0.7f;
    b.skySettings.useAsBackground = false;
    b.skySettings.lightingIntensity = 3;
    EXPECT_FALSE(a.skySettings == b.skySettings);
    const auto first = a.skySettings.makeRenderable(false, a, {64, 64});
    const auto second = b.skySettings.makeRenderable(false, b, {4000, 300});
    ASSERT_TRUE(first && second);
    const auto& p = *std::get<ImageRef>(*first);
    const auto& q = *std::get<ImageRef>(*second);
    EXPECT_EQ(p.size(), q.size());
    EXPECT_EQ(p, q);
    // Outside the editor's ranges the values still draw a sky.
    auto odd = skyContents(0.5f, 7.5f);
    odd.skySettings.turbidity = -1;
    EXPECT_TRUE(drawProceduralSky(odd));
}

TEST(ProceduralSky, ToneSettingsShapeTheSky) {
    auto base = skyContents(0.5f, 0);
    auto brighter = base;
    brighter.skySettings.exposure = 1;
    auto grey = base;
    grey.skySettings.saturation = -1;
    const auto pixelAbove = [](const ImageData& image) {
        // Straight up is the first row.
        const std::size_t i = std::size_t(image.width / 2) * 4;
        return glm::vec3(image.floats[i], image.floats[i + 1], image.floats[i + 2]);
    };
    const auto b = pixelAbove(*drawProceduralSky(base));
    EXPECT_GT(b.b, b.r);  // a clear sky is blue overhead
    EXPECT_GT(pixelAbove(*drawProceduralSky(brighter)).b, b.b * 1.1f);
    const auto g = pixelAbove(*drawProceduralSky(grey));
    EXPECT_NEAR(g.r, g.b, 1e-4f);
}
