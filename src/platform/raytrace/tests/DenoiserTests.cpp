#include "platform/raytrace/Denoiser.h"

#include "TestScenes.h"

#include <gtest/gtest.h>

using namespace pivora::raytrace;
using namespace pivora::raytrace::test;

namespace {

// A red sphere on a chequered floor under a sky and a square lamp: edges, a texture and soft shadows.
RenderScene testScene() {
    auto checker = std::make_shared<RenderImage>();
    checker->width = checker->height = 2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) checker->pixels.push_back((x + y) % 2 ? glm::vec4(0.9f, 0.9f, 0.9f, 1) : glm::vec4(0.2f, 0.2f, 0.2f, 1));
    RenderScene scene;
    RenderMaterial floor = lambert(glm::vec3(1));
    floor.baseColorTexture.image = checker;
    RenderMaterial ball = lambert({0.8f, 0.2f, 0.1f});
    ball.specular = 1;
    ball.roughness = 0.4f;
    RenderMaterial lamp = lambert(glm::vec3(0));
    lamp.emission = glm::vec3(6);
    scene.materials = {floor, ball, lamp};
    scene.meshes = {quad(0), sphere(0.5f, 1, 16, 32)};
    const glm::mat4 faceUp = glm::rotate(glm::mat4(1), -float(M_PI / 2), {1, 0, 0});
    const glm::mat4 faceDown = glm::rotate(glm::mat4(1), float(M_PI / 2), {1, 0, 0});
    scene.instances = {{0, glm::scale(glm::mat4(1), glm::vec3(4)) * faceUp, -1},
                       {1, glm::translate(glm::mat4(1), {0, 0.5f, 0}), -1},
                       {0, glm::translate(glm::mat4(1), {-1, 2, 0.5f}) * glm::scale(glm::mat4(1), glm::vec3(1.5f)) * faceDown, 2}};
    scene.environment.color = {0.2f, 0.25f, 0.35f};
    scene.camera = lookAt({0, 1.0f, 1.8f}, {0, 0.3f, 0}, 0.8f);
    return scene;
}

double rmse(const std::vector<glm::vec4>& a, const std::vector<glm::vec4>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const glm::dvec3 d = glm::dvec3(a[i]) - glm::dvec3(b[i]);
        sum += glm::dot(d, d);
    }
    return std::sqrt(sum / double(a.size()));
}

}  // namespace

TEST(Denoiser, HalvesTheErrorOfASixteenSampleImage) {
    const RenderScene scene = testScene();
    RenderSettings s;
    s.width = s.height = 32;
    s.maxBounces = 4;
    s.samplesPerPixel = 4096;
    const RenderResult reference = render(scene, s);
    s.samplesPerPixel = 16;
    for (uint32_t seed : {7u, 11u, 23u}) {
        s.seed = seed;
        const RenderResult noisy = render(scene, s);
        const std::vector<glm::vec4> clean = denoise(noisy);
        const double before = rmse(noisy.color, reference.color), after = rmse(clean, reference.color);
        EXPECT_LT(after, 0.5 * before) << after / before << "seed " << seed << ": noisy " << before << " denoised " << after;
        for (size_t i = 0; i < clean.size(); ++i) ASSERT_EQ(clean[i].a, noisy.color[i].a);
    }
}

TEST(Denoiser, StrengthZeroOrMissingGuidesLeaveTheImageAlone) {
    RenderSettings s;
    s.width = s.height = 8;
    s.samplesPerPixel = 2;
    const RenderResult noisy = render(testScene(), s);
    EXPECT_EQ(denoise(noisy, {0, 3}), noisy.color);
    RenderResult unguided = noisy;
    unguided.normal.clear();
    EXPECT_EQ(denoise(unguided), noisy.color);
}

TEST(Denoiser, KeepsAnEdgeBetweenDifferentAlbedos) {
    // Half the image black, half white, no noise: filtering must not mix the halves.
    RenderResult r;
    r.width = r.height = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float v = x < 8 ? 0.0f : 1.0f;
            r.color.push_back(glm::vec4(v, v, v, 1));
            r.albedo.push_back(glm::vec3(x < 8 ? 0.05f : 0.9f));
            r.normal.push_back({0, 0, 1});
            r.variance.push_back(0.01f);
        }
    const std::vector<glm::vec4> out = denoise(r);
    EXPECT_LT(out[8 * 16 + 7].r, 0.02f);
    EXPECT_GT(out[8 * 16 + 8].r, 0.98f);
}

TEST(Denoiser, ALoneFireflyLeavesNoBlotch) {
    // A flat grey surface with one pixel a hundred times too bright and a noise estimate to match.
    RenderResult r;
    r.width = r.height = 16;
    for (int i = 0; i < 256; ++i) {
        r.color.push_back(i == 8 * 16 + 8 ? glm::vec4(50, 50, 50, 1) : glm::vec4(0.5f, 0.5f, 0.5f, 1));
        r.albedo.push_back(glm::vec3(0.5f));
        r.normal.push_back({0, 0, 1});
        r.variance.push_back(i == 8 * 16 + 8 ? 100.0f : 0.001f);
    }
    const std::vector<glm::vec4> out = denoise(r);
    float brightest = 0;
    for (const glm::vec4& c : out) brightest = std::max(brightest, c.r);
    EXPECT_LT(brightest, 1.2f);
    EXPECT_NEAR(out[0].r, 0.5f, 0.01f);
}

TEST(Denoiser, ADarkSurfaceUnderAFaintLayerStaysDark) {
    // A black screen under a faint glass cover: the first-hit albedo is 0 where a pixel's samples
    // never stopped at the glass and a little above 0.01 where one did. The colour is dark everywhere.
    RenderResult r;
    r.width = r.height = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            r.color.push_back(glm::vec4(0.002f, 0.002f, 0.002f, 1));
            r.albedo.push_back(glm::vec3((x + y) % 2 ? 0.0f : 0.016f));
            r.normal.push_back({0, 0, 1});
            r.variance.push_back(1e-5f);
        }
    const std::vector<glm::vec4> out = denoise(r);
    for (const glm::vec4& c : out) EXPECT_LT(c.r, 0.004f);
}
