#include "platform/raytrace/PathTracer.h"
#include "platform/raytrace/ProgressiveTracer.h"

#include "TestScenes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace pivora::raytrace;
using namespace pivora::raytrace::test;

namespace {

// Mean colour of the pixels whose centre lies within `fraction` of the image's half height from the
// centre (the middle of a sphere framed by the camera).
glm::dvec3 centreMean(const RenderResult& r, double fraction) {
    glm::dvec3 sum(0);
    int n = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const double dx = (x + 0.5 - r.width / 2.0) / (r.height / 2.0), dy = (y + 0.5 - r.height / 2.0) / (r.height / 2.0);
            if (dx * dx + dy * dy > fraction * fraction) continue;
            sum += glm::dvec3(r.color[size_t(y) * size_t(r.width) + size_t(x)]);
            ++n;
        }
    return sum / double(n);
}

}  // namespace

// A convex Lambert object under a uniform environment sees the environment in every direction of its
// hemisphere and nothing of itself, so it reflects exactly albedo × radiance.
TEST(PathTracer, DiffuseSphereUnderUniformLightConvergesToAlbedoTimesRadiance) {
    struct Case {
        float albedo;
        float radiance;
        bool areaLight;  // light from an emissive sphere around the scene instead of the environment
    };
    for (const Case c : {Case{0.5f, 1.0f, false}, Case{0.8f, 0.5f, false}, Case{0.3f, 2.0f, true}}) {
        RenderScene scene;
        scene.materials = {lambert(glm::vec3(c.albedo))};
        scene.meshes = {sphere(1, 0)};
        scene.instances = {{0, glm::mat4(1), -1}};
        if (c.areaLight) {
            RenderMaterial light = lambert(glm::vec3(0));
            light.emission = glm::vec3(c.radiance);
            scene.materials.push_back(light);
            scene.meshes.push_back(sphere(20, 1, 8, 16));
            scene.instances.push_back({1, glm::mat4(1), -1});
        } else {
            scene.environment.color = glm::vec3(c.radiance);
        }
        scene.camera = lookAt({0, 0, 5}, {0, 0, 0}, 0.45f);
        RenderSettings s;
        s.width = s.height = 48;
        s.samplesPerPixel = 64;
        const RenderResult r = render(scene, s);
        const glm::dvec3 mean = centreMean(r, 0.5);
        const double expected = double(c.albedo) * c.radiance;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(mean[ch], expected, 0.02 * expected) << "albedo " << c.albedo << " area light " << c.areaLight;
        EXPECT_EQ(r.samples, 64u);
        EXPECT_FALSE(r.cancelled);
    }
}

// A Lambert square facing +Z lit by one analytic light: radiance = albedo / π · irradiance.
TEST(PathTracer, AnalyticLightsGiveTheirIrradiance) {
    struct Case {
        RenderLight light;
        double irradiance;  // at the square's centre
    };
    RenderLight sun;
    sun.kind = LightKind::Directional;
    sun.direction = glm::normalize(glm::vec3(0, -1, -1));  // 45° onto the square
    sun.intensity = 2;
    RenderLight point;
    point.kind = LightKind::Point;
    point.position = {0, 0, 2};
    point.intensity = 8;
    RenderLight spot = point;
    spot.kind = LightKind::Spot;
    spot.direction = {0, 0, -1};
    spot.innerAngle = 0.2f;
    spot.outerAngle = 0.4f;
    RenderLight spotAway = spot;
    spotAway.direction = {0, 1, 0};
    for (const Case& c : {Case{sun, 2 * std::sqrt(0.5)}, Case{point, 8.0 / 4.0}, Case{spot, 8.0 / 4.0}, Case{spotAway, 0.0}}) {
        RenderScene scene;
        scene.materials = {lambert(glm::vec3(0.6f))};
        scene.meshes = {quad(0)};
        scene.instances = {{0, glm::scale(glm::mat4(1), glm::vec3(10)), -1}};
        scene.lights = {c.light};
        scene.camera = lookAt({0, 0, 1}, {0, 0, 0}, 0.02f);
        RenderSettings s;
        s.width = s.height = 4;
        s.samplesPerPixel = 4;
        const RenderResult r = render(scene, s);
        const double expected = 0.6 / M_PI * c.irradiance;
        EXPECT_NEAR(r.color[5].r, expected, 0.01 * expected + 1e-6) << int(c.light.kind);
    }
}

TEST(PathTracer, AlbedoAndNormalDescribeTheFirstSurface) {
    // Two instances of one square: a red one on the left facing the camera, and a green one on the
    // right turned 45° about Y through its own material override. Nothing behind them.
    RenderScene scene;
    RenderMaterial red = lambert({0.9f, 0.1f, 0.1f});
    RenderMaterial green = lambert({0.1f, 0.8f, 0.2f});
    green.metalness = 1;  // albedo is the base colour whatever the lobe
    scene.materials = {red, green};
    scene.meshes = {quad(0)};
    const glm::mat4 left = glm::translate(glm::mat4(1), {-0.6f, 0, 0});
    const glm::mat4 right = glm::rotate(glm::translate(glm::mat4(1), {0.6f, 0, 0}), float(M_PI / 4), {0, 1, 0});
    scene.instances = {{0, left, -1}, {0, right, 1}};
    scene.environment.color = glm::vec3(1);
    scene.camera = lookAt({0, 0, 3}, {0, 0, 0}, 0.6f);
    RenderSettings s;
    s.width = 64;
    s.height = 32;
    s.samplesPerPixel = 4;
    s.transparentBackground = true;
    const RenderResult r = render(scene, s);
    auto at = [&](int x, int y) { return size_t(y) * size_t(r.width) + size_t(x); };
    const float d = std::sqrt(0.5f);
    struct Probe {
        int x, y;
        glm::vec3 albedo, normal;
        float alpha;
    };
    for (const Probe& p : {Probe{19, 16, {0.9f, 0.1f, 0.1f}, {0, 0, 1}, 1}, Probe{45, 16, {0.1f, 0.8f, 0.2f}, {d, 0, d}, 1},
                           Probe{32, 2, {0, 0, 0}, {0, 0, 0}, 0}}) {
        const size_t i = at(p.x, p.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(r.albedo[i][c], p.albedo[c], 1e-4) << p.x << "," << p.y;
            EXPECT_NEAR(r.normal[i][c], p.normal[c], 1e-3) << p.x << "," << p.y;
        }
        EXPECT_EQ(r.color[i].a, p.alpha);
    }
    EXPECT_EQ(r.color[at(32, 2)], glm::vec4(0)) << "a transparent background keeps no environment colour";
}

TEST(PathTracer, TexturesAreSampledBilinearly) {
    // A 2 × 1 texture, black then white, clamped: halfway between the texel centres is grey.
    auto image = std::make_shared<RenderImage>();
    image->width = 2;
    image->height = 1;
    image->pixels = {glm::vec4(0, 0, 0, 1), glm::vec4(1, 1, 1, 1)};
    RenderMaterial m = lambert(glm::vec3(1));
    m.emission = glm::vec3(1);
    m.emissionTexture.image = image;
    m.emissionTexture.wrapS = m.emissionTexture.wrapT = TextureWrap::Clamp;
    m.baseColor = glm::vec3(0);
    RenderScene scene;
    scene.materials = {m};
    scene.meshes = {quad(0)};
    scene.instances = {{0, glm::mat4(1), -1}};
    scene.camera = lookAt({0, 0, 1}, {0, 0, 0}, 0.9f);  // the square fills the view
    RenderSettings s;
    s.width = s.height = 8;
    s.samplesPerPixel = 256;
    const RenderResult r = render(scene, s);
    // The view shows u from 0.017 to 0.983; the ramp between the texel centres runs from 0.25 to 0.75,
    // so pixel 3 (u about 0.44) is 0.38 grey.
    const glm::vec4* row = &r.color[4 * 8];
    EXPECT_LT(row[0].r, 0.02f);
    EXPECT_GT(row[7].r, 0.98f);
    EXPECT_NEAR((row[3].r + row[4].r) / 2, 0.5f, 0.03f);
    EXPECT_NEAR(row[3].r, 0.379f, 0.02f);
}

TEST(PathTracer, RefusesBadInput) {
    RenderScene good;
    good.materials = {lambert(glm::vec3(0.5f))};
    good.meshes = {quad(0)};
    good.instances = {{0, glm::mat4(1), -1}};
    RenderSettings ok;
    ok.width = ok.height = 4;

    struct Case {
        const char* name;
        std::function<void(RenderScene&, RenderSettings&)> change;
    };
    const Case cases[] = {
        {"zero width", [](RenderScene&, RenderSettings& s) { s.width = 0; }},
        {"huge height", [](RenderScene&, RenderSettings& s) { s.height = 16385; }},
        {"zero samples", [](RenderScene&, RenderSettings& s) { s.samplesPerPixel = 0; }},
        {"no bounces", [](RenderScene&, RenderSettings& s) { s.maxBounces = 0; }},
        {"index past vertices", [](RenderScene& sc, RenderSettings&) { sc.meshes[0].indices[2] = 9; }},
        {"ragged indices", [](RenderScene& sc, RenderSettings&) { sc.meshes[0].indices.pop_back(); }},
        {"missing material", [](RenderScene& sc, RenderSettings&) { sc.meshes[0].material = 3; }},
        {"missing mesh", [](RenderScene& sc, RenderSettings&) { sc.instances[0].mesh = 1; }},
        {"missing override", [](RenderScene& sc, RenderSettings&) { sc.instances[0].material = -2; }},
        {"short normals", [](RenderScene& sc, RenderSettings&) { sc.meshes[0].normals.pop_back(); }},
    };
    for (const Case& c : cases) {
        RenderScene scene = good;
        RenderSettings s = ok;
        c.change(scene, s);
        EXPECT_THROW(render(scene, s), RenderError) << c.name;
    }
    EXPECT_NO_THROW(render(good, ok));
}

namespace {

// A coarse grey sphere filling the middle of the picture, with the white environment around it.
RenderScene greySphereUnderWhiteSky() {
    RenderScene scene;
    scene.materials = {lambert(glm::vec3(0.5f))};
    scene.meshes = {sphere(1, 0, 8, 16)};
    scene.instances = {{0, glm::mat4(1), -1}};
    scene.environment.color = glm::vec3(1);
    scene.camera = lookAt({0, 0, 4}, {0, 0, 0});
    return scene;
}

}  // namespace

TEST(PathTracer, ProgressRisesToOneAndEndsWithTheLastPass) {
    const RenderScene scene = greySphereUnderWhiteSky();
    std::vector<double> calls;
    RenderSettings s;
    s.width = s.height = 8;
    s.samplesPerPixel = 50;
    s.progress = [&](double f) { calls.push_back(f); };
    render(scene, s);
    ASSERT_GE(calls.size(), 2u) << "the first pass reports at once, the last one too";
    EXPECT_EQ(calls.back(), 1.0);
    EXPECT_EQ(calls.front(), 1.0 / 50);
    EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
    // At most one call every 0.1 s plus the last: a fast render of 50 passes makes only a few.
    EXPECT_LT(calls.size(), 50u);

    // A progress callback that throws ends the render with its error; the workers are released.
    s.progress = [](double) { throw std::runtime_error("stop here"); };
    EXPECT_THROW(render(scene, s), std::runtime_error);
}

TEST(PathTracer, PreviewsShowThePassesSoFarReducedAndStopBeforeTheLastPass) {
    const RenderScene scene = greySphereUnderWhiteSky();
    RenderSettings s;
    s.width = 40;
    s.height = 20;
    s.previewMaxSide = 10;
    std::vector<PreviewPicture> pictures;
    s.preview = [&](const PreviewPicture& picture) { pictures.push_back(picture); };

    struct Case {
        uint32_t samples;
        double interval;
        size_t expected;
    };
    for (const Case& c : {Case{1, 0, 0}, Case{12, 0, 11}, Case{12, 1000, 1}}) {
        pictures.clear();
        s.samplesPerPixel = c.samples;
        s.previewInterval = c.interval;
        render(scene, s);
        EXPECT_EQ(pictures.size(), c.expected) << c.samples << " samples, every " << c.interval << " s";
        for (const auto& picture : pictures) {
            EXPECT_EQ(picture.width, 10);
            EXPECT_EQ(picture.height, 5);
            EXPECT_EQ(picture.color.size(), 50u);
        }
    }

    // The first picture is the first pass: the reduced pixels are the pixels of a one-sample render.
    s.samplesPerPixel = 1;
    s.preview = nullptr;
    const RenderResult one = render(scene, s);
    const PreviewPicture& first = pictures.front();
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x) {
            const glm::vec4 expected = one.color[size_t(y * 4 + 2) * 40 + size_t(x * 4 + 2)];
            const glm::vec4 got = first.color[size_t(y * 10 + x)];
            EXPECT_NEAR(glm::distance(expected, got), 0.f, 1e-5f) << x << "," << y;
        }
    EXPECT_LT(first.color[size_t(2 * 10 + 5)].r, 0.9f) << "the sphere in the middle";
    EXPECT_NEAR(first.color[0].r, 1.f, 1e-4f) << "the white environment in the corner";

    // A preview that throws ends the render with its error; the workers are released.
    s.samplesPerPixel = 4;
    s.preview = [](const PreviewPicture&) { throw std::runtime_error("stop here"); };
    EXPECT_THROW(render(scene, s), std::runtime_error);
}

TEST(PathTracer, CancelStopsEveryWorkerWithinHalfASecond) {
    RenderScene scene;
    scene.materials = {lambert(glm::vec3(0.7f))};
    scene.meshes = {sphere(1, 0)};
    scene.instances = {{0, glm::mat4(1), -1}};
    scene.environment.color = glm::vec3(1);
    scene.camera = lookAt({0, 0, 4}, {0, 0, 0});
    std::atomic<bool> cancel{false};
    RenderSettings s;
    s.width = 640;
    s.height = 480;
    s.samplesPerPixel = 100000;
    s.cancel = &cancel;
    RenderResult r;
    std::chrono::steady_clock::time_point returned;
    std::thread t([&] {
        r = render(scene, s);
        returned = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto raised = std::chrono::steady_clock::now();
    cancel = true;
    t.join();  // render returns only once every worker has been joined
    EXPECT_LT(std::chrono::duration<double>(returned - raised).count(), 0.5);
    EXPECT_TRUE(r.cancelled);
    EXPECT_LT(r.samples, s.samplesPerPixel);
    EXPECT_EQ(r.color.size(), size_t(640 * 480));
}

TEST(PathTracer, DepthOfFieldBlursOnlyWhatIsOutOfFocus) {
    // A white square edge against black, once at the focus distance and once far before it: in focus
    // the edge stays sharp, out of focus it spreads.
    auto edgeWidth = [](float focus) {
        RenderMaterial white = lambert(glm::vec3(0));
        white.emission = glm::vec3(1);
        RenderScene scene;
        scene.materials = {white};
        scene.meshes = {quad(0)};
        scene.instances = {{0, glm::translate(glm::mat4(1), {0.5f, 0, 0}), -1}};  // left edge at x = 0
        scene.camera = lookAt({0, 0, 2}, {0, 0, 0}, 0.3f);
        scene.camera.apertureRadius = 0.1f;
        scene.camera.focusDistance = focus;
        RenderSettings s;
        s.width = s.height = 32;
        s.samplesPerPixel = 128;
        const RenderResult r = render(scene, s);
        int partial = 0;
        for (int x = 0; x < 32; ++x) {
            const float c = r.color[16 * 32 + x].r;
            partial += c > 0.05f && c < 0.95f;
        }
        return partial;
    };
    const int sharp = edgeWidth(2), blurred = edgeWidth(0.5f);
    EXPECT_LE(sharp, 2);
    EXPECT_GT(blurred, 6);
}

// An environment map lights through importance sampling: a square facing up under a map that is
// bright only above the horizon reflects albedo × radiance; facing down it stays black.
TEST(PathTracer, EnvironmentMapLightsByItsDirections) {
    auto sky = std::make_shared<RenderImage>();
    sky->width = 64;
    sky->height = 32;
    for (int y = 0; y < sky->height; ++y)
        for (int x = 0; x < sky->width; ++x)
            // A warm band and a bright patch above the horizon, nothing below it.
            sky->pixels.push_back(y < 16 ? glm::vec4(x == 20 && y == 6 ? 40.0f : 1.0f, 1, 1, 1) : glm::vec4(0, 0, 0, 1));
    // The irradiance of a surface facing up: ∫ L cos θ over the upper half, which for a constant 1
    // is π, plus the patch's extra radiance over its solid angle and cosine.
    const double dTheta = M_PI / 32, dPhi = 2 * M_PI / 64, theta = (6 + 0.5) * dTheta;
    const double patch = 39.0 * std::sin(theta) * dTheta * dPhi * std::cos(theta);
    struct Case {
        float tilt;  // rotation about X that turns the square's +Z normal
        double expectedRed;
    };
    for (const Case& c : {Case{-float(M_PI / 2), 0.5 * (M_PI + patch) / M_PI}, Case{float(M_PI / 2), 0.0}}) {
        RenderScene scene;
        scene.materials = {lambert(glm::vec3(0.5f))};
        scene.meshes = {quad(0)};
        scene.instances = {{0, glm::rotate(glm::mat4(1), c.tilt, {1, 0, 0}), -1}};
        scene.environment.map = sky;
        const float viewY = c.tilt < 0 ? 1.0f : -1.0f;
        scene.camera = lookAt({0, viewY, 0.001f}, {0, 0, 0}, 0.3f);
        RenderSettings s;
        s.width = s.height = 16;
        s.samplesPerPixel = 256;
        s.maxBounces = 1;
        const RenderResult r = render(scene, s);
        const glm::dvec3 mean = centreMean(r, 0.8);
        // Below the horizon only the bilinear blend of the horizon row reaches the square, at grazing angles.
        EXPECT_NEAR(mean.r, c.expectedRed, 0.02 * c.expectedRed + 1e-3) << c.tilt;
        EXPECT_NEAR(mean.g, c.expectedRed > 0 ? 0.5 : 0.0, 0.01) << c.tilt;
    }
}

// Clear glass neither absorbs nor emits: whatever it reflects or bends, a glass ball under a uniform
// sky shows the sky's radiance; tinted glass darkens by its colour on every pass through a surface.
TEST(PathTracer, GlassPassesUniformLightOnAndTintsIt) {
    struct Case {
        glm::vec3 tint;
        bool tinted;
    };
    for (const Case& c : {Case{glm::vec3(1), false}, Case{{1.0f, 0.5f, 0.5f}, true}}) {
        RenderMaterial glass;
        glass.baseColor = c.tint;
        glass.transmission = 1;
        RenderMesh ball = sphere(1, 0, 32, 64);
        // Smooth normals so the ball refracts as a sphere, not as facets.
        for (const glm::vec3& p : ball.positions) ball.normals.push_back(glm::normalize(p));
        RenderScene scene;
        scene.materials = {glass};
        scene.meshes = {ball};
        scene.instances = {{0, glm::mat4(1), -1}};
        scene.environment.color = glm::vec3(1.5f);
        scene.camera = lookAt({0, 0, 5}, {0, 0, 0}, 0.45f);
        RenderSettings s;
        s.width = s.height = 32;
        s.samplesPerPixel = 64;
        s.maxBounces = 16;
        const glm::dvec3 mean = centreMean(render(scene, s), 0.5);
        EXPECT_NEAR(mean.r, 1.5, 0.03) << c.tinted;
        if (c.tinted)
            EXPECT_LT(mean.g, 1.5 * 0.5);  // at least two passes through the surface: ≤ 0.5² of it, plus reflections
        else
            EXPECT_NEAR(mean.g, 1.5, 0.03);
    }
}

TEST(ProgressiveTracer, PassesInRowBandsAddUpToTheWholeRenderAndInstancesMove) {
    RenderScene scene;
    scene.materials = {lambert({0.8f, 0.3f, 0.2f})};
    scene.meshes = {sphere(0.5f, 0, 12, 24)};
    scene.instances = {{0, glm::mat4(1), -1}};
    scene.environment.color = glm::vec3(1);
    scene.camera = lookAt({0, 0, 3}, {0, 0, 0}, 0.6f);
    RenderSettings s;
    s.width = 40;
    s.height = 24;
    s.samplesPerPixel = 5;
    s.transparentBackground = true;
    s.seed = 7;
    const RenderResult whole = render(scene, s);

    ProgressiveTracer tracer(3);
    tracer.setScene(scene);
    tracer.setCamera(scene.camera);
    for (uint32_t pass = 0; pass < s.samplesPerPixel; ++pass)
        for (int row = 0; row < s.height; row += 7) tracer.tracePass(s, pass, row, row + 7);
    const RenderResult banded = tracer.resolve();
    ASSERT_EQ(banded.samples, 5u);
    for (size_t i = 0; i < whole.color.size(); ++i)
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(banded.color[i][c], whole.color[i][c], 1e-5) << "pixel " << i;

    // Pass 0 starts afresh; a moved instance is traced where it now stands.
    tracer.setInstanceTransforms({glm::translate(glm::mat4(1), {5.0f, 0, 0})});
    tracer.tracePass(s, 0, 0, s.height);
    const RenderResult moved = tracer.resolve();
    EXPECT_EQ(moved.samples, 1u);
    EXPECT_EQ(moved.color[size_t(12) * 40 + 20].a, 0.0f) << "the sphere left the middle";
    EXPECT_THROW(tracer.setInstanceTransforms({}), RenderError);
}

TEST(PathTracer, AShadowCatcherShowsOnlyTheShadowAsOpacityAndHiddenLightsStillLight) {
    // A sphere floating over a catcher plane (z = 0 of the plane space is the world's y = 0), lit
    // straight from above, seen from the front and a little above on a transparent background.
    RenderScene scene;
    scene.materials = {lambert({0.7f, 0.7f, 0.7f})};
    scene.meshes = {sphere(0.3f, 0, 16, 32)};
    scene.instances = {{0, glm::translate(glm::mat4(1), {0, 0.6f, 0}), -1}};
    RenderLight sun;
    sun.kind = LightKind::Directional;
    sun.direction = {0, -1, 0};
    sun.intensity = 3;
    scene.lights = {sun};
    scene.environment.color = glm::vec3(0.05f);
    scene.camera = lookAt({0, 1.2f, 3}, {0, 0.2f, 0}, 0.9f);
    scene.shadowCatcher.enabled = true;
    scene.shadowCatcher.worldToPlane = glm::rotate(glm::mat4(1), float(M_PI / 2), {1, 0, 0});  // y up → plane z
    scene.shadowCatcher.halfExtent = {3, 3};
    scene.shadowCatcher.opacity = 0.8f;
    RenderSettings s;
    s.width = 64;
    s.height = 48;
    s.samplesPerPixel = 32;
    s.transparentBackground = true;
    const RenderResult r = render(scene, s);
    // Project world points to find the pixels of the shadow's middle and of the open catcher.
    auto pixelOf = [&](glm::vec3 p) {
        const glm::mat4 view = glm::inverse(scene.camera.transform);
        const glm::vec3 c(view * glm::vec4(p, 1));
        const float t = std::tan(scene.camera.verticalFieldOfView / 2);
        const int x = std::clamp(int((c.x / -c.z / (t * 64.f / 48.f) + 1) / 2 * 64), 0, 63);
        const int y = std::clamp(int((1 - c.y / -c.z / t) / 2 * 48), 0, 47);
        return size_t(y) * 64 + size_t(x);
    };
    const glm::vec4 shadow = r.color[pixelOf({0, 0, 0.15f})];
    const glm::vec4 open = r.color[pixelOf({1.0f, 0, 0.8f})];
    EXPECT_NEAR(shadow.a, 0.8f, 0.1f) << "the shadow under the sphere takes the catcher's opacity";
    EXPECT_LT(open.a, 0.1f) << "the lit catcher stays clear";
    EXPECT_EQ(glm::vec3(shadow), glm::vec3(0)) << "the catcher adds no colour";

    // A light rectangle unseen by the camera still lights the sphere.
    scene.lights.clear();
    scene.shadowCatcher.enabled = false;
    RenderMaterial lamp;
    lamp.baseColor = glm::vec3(0);
    lamp.emission = glm::vec3(4);
    lamp.visibleToCamera = false;
    lamp.doubleSided = false;
    scene.materials.push_back(lamp);
    // Between the camera and the sphere, turned to face the sphere.
    scene.meshes.push_back(quad(1));
    scene.instances.push_back({1, glm::rotate(glm::translate(glm::mat4(1), {0, 0.6f, 1.5f}), float(M_PI), {0, 1, 0}), -1});
    const RenderResult lit = render(scene, s);
    const glm::vec4 middle = lit.color[pixelOf({0, 0.6f, 0.3f})];
    EXPECT_GT(middle.r, 0.2f) << "the sphere is lit by the panel it is seen through";
    EXPECT_EQ(middle.a, 1.0f);
}
