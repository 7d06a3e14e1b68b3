// Path-traced stills of a one-device scene: a rounded phone body (brushed metal, about 6,000
// triangles) with a glass cover over a lit screen, on a floor, under a sky map with a sun, traced at
// 64 samples per pixel on every core at 1280×720 and at 1/4 and 1/16 of that pixel count. Reports the
// time per image and the samples traced per second; the denoiser is measured on its own.
#include "platform/raytrace/Denoiser.h"
#include "platform/raytrace/PathTracer.h"
#include "platform/raytrace/tests/TestScenes.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

using namespace pivora::raytrace;
using pivora::raytrace::test::quad;

namespace {

// A rounded slab: a sphere pushed towards a box (superellipsoid), half-size (hx, hy, hz).
RenderMesh roundedSlab(glm::vec3 half, int material, int rings, int segments) {
    RenderMesh m;
    m.material = material;
    auto shaped = [](float c, float e) { return std::copysign(std::pow(std::abs(c), e), c); };
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const float theta = float(M_PI) * float(r) / float(rings), phi = 2 * float(M_PI) * float(s) / float(segments);
            const glm::vec3 d(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            const glm::vec3 p(shaped(d.x, 0.25f), shaped(d.y, 0.25f), shaped(d.z, 0.6f));
            m.positions.push_back(p * half);
            m.normals.push_back(glm::normalize(glm::vec3(p.x / (half.x * half.x), p.y / (half.y * half.y), p.z / (half.z * half.z))));
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return m;
}

std::shared_ptr<RenderImage> skyMap() {
    auto im = std::make_shared<RenderImage>();
    im->width = 512;
    im->height = 256;
    for (int y = 0; y < im->height; ++y)
        for (int x = 0; x < im->width; ++x) {
            const float v = (float(y) + 0.5f) / float(im->height);
            glm::vec3 c = v < 0.5f ? glm::mix(glm::vec3(0.3f, 0.45f, 0.8f), glm::vec3(0.9f), v * 2) : glm::vec3(0.25f, 0.22f, 0.2f);
            const float dx = float(x - 180), dy = float(y - 60);
            if (dx * dx + dy * dy < 16) c = glm::vec3(800, 760, 700);  // the sun
            im->pixels.push_back(glm::vec4(c, 1));
        }
    return im;
}

std::shared_ptr<RenderImage> screenImage() {
    auto im = std::make_shared<RenderImage>();
    im->width = 128;
    im->height = 256;
    for (int y = 0; y < im->height; ++y)
        for (int x = 0; x < im->width; ++x) {
            const bool tile = (x / 32 + y / 32) % 2 == 0;
            im->pixels.push_back(tile ? glm::vec4(0.9f, 0.5f, 0.2f, 1) : glm::vec4(0.1f, 0.3f, 0.8f, 1));
        }
    return im;
}

RenderScene deviceScene() {
    RenderScene scene;
    RenderMaterial metal;
    metal.baseColor = {0.8f, 0.8f, 0.82f};
    metal.metalness = 1;
    metal.roughness = 0.3f;
    RenderMaterial glass;
    glass.baseColor = glm::vec3(1);
    glass.transmission = 1;
    glass.roughness = 0.05f;
    RenderMaterial screen;
    screen.baseColor = glm::vec3(0.02f);
    screen.roughness = 0.2f;
    screen.emission = glm::vec3(2);
    screen.emissionTexture.image = screenImage();
    RenderMaterial floor;
    floor.baseColor = glm::vec3(0.6f);
    floor.roughness = 0.8f;
    scene.materials = {metal, glass, screen, floor};
    scene.meshes = {roundedSlab({0.38f, 0.78f, 0.04f}, 0, 50, 60), quad(1), quad(2), quad(3)};
    const glm::mat4 tilt = glm::rotate(glm::translate(glm::mat4(1), {0, 0.8f, 0}), -0.3f, {0, 1, 0});
    scene.instances = {
        {0, tilt, -1},
        {1, tilt * glm::translate(glm::mat4(1), {0, 0, 0.046f}) * glm::scale(glm::mat4(1), {0.72f, 1.5f, 1}), -1},
        {2, tilt * glm::translate(glm::mat4(1), {0, 0, 0.041f}) * glm::scale(glm::mat4(1), {0.68f, 1.44f, 1}), -1},
        {3, glm::rotate(glm::scale(glm::mat4(1), glm::vec3(10)), -float(M_PI / 2), {1, 0, 0}), -1},
    };
    scene.environment.map = skyMap();
    RenderLight key;
    key.kind = LightKind::Spot;
    key.position = {1.5f, 2.5f, 2};
    key.direction = glm::normalize(glm::vec3(0, 0.8f, 0) - key.position);
    key.intensity = 6;
    scene.lights = {key};
    scene.camera = test::lookAt({0.4f, 1.0f, 2.6f}, {0, 0.75f, 0}, 0.7f);
    scene.camera.apertureRadius = 0.01f;
    scene.camera.focusDistance = 2.6f;
    return scene;
}

// Arg: divisor of the side (1, 2, 4: the full pixel count, 1/4 and 1/16 of it).
void BM_PathTracedStill(benchmark::State& state) {
    const RenderScene scene = deviceScene();
    RenderSettings s;
    s.width = 1280 / int(state.range(0));
    s.height = 720 / int(state.range(0));
    s.samplesPerPixel = 64;
    for (auto _ : state) {
        const RenderResult r = render(scene, s);
        benchmark::DoNotOptimize(r.color.data());
    }
    const double samples = double(s.width) * s.height * s.samplesPerPixel * double(state.iterations());
    state.counters["samples_per_second"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["pixels"] = double(s.width) * s.height;
    state.counters["triangles"] = double(scene.meshes[0].indices.size() / 3 + 6);
}
BENCHMARK(BM_PathTracedStill)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Denoise(benchmark::State& state) {
    const RenderScene scene = deviceScene();
    RenderSettings s;
    s.width = 1280 / int(state.range(0));
    s.height = 720 / int(state.range(0));
    s.samplesPerPixel = 4;
    const RenderResult r = render(scene, s);
    for (auto _ : state) benchmark::DoNotOptimize(denoise(r).data());
    state.counters["pixels"] = double(s.width) * s.height;
}
BENCHMARK(BM_Denoise)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
