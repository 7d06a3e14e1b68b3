// Frame time of the rasterising renderer on whatever GL device the headless context finds (here
// Mesa's software rasteriser): one 50,000-triangle model lit by an environment image and one
// shadowed directional light, at 4x multisampling, at 1280×720 and 1920×1080.
//
// Run with EGL_PLATFORM=surfaceless. The first frame (programs, upload, environment prefilter) is
// made before timing; every timed frame advances the scene time.
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/gpu/Renderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace pivora;

namespace {

// A bumpy sphere of rings × segments quads: 2 × 125 × 200 = 50,000 triangles by default.
std::shared_ptr<Geometry> model(int rings = 125, int segments = 200) {
    std::vector<glm::vec3> p, n;
    std::vector<glm::vec2> uv;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const float theta = float(M_PI) * r / rings, phi = 2 * float(M_PI) * s / segments;
            const glm::vec3 d(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            const float bump = 1 + 0.05f * std::sin(8 * theta) * std::sin(6 * phi);
            p.push_back(d * bump);
            n.push_back(d);
            uv.push_back({float(s) / segments, float(r) / rings});
        }
    GeometryElement e;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            e.indices.insert(e.indices.end(), {a, a + 1, b, a + 1, b + 1, b});  // counter-clockwise outside
        }
    auto g = Geometry::make({GeometrySource::positions(p), GeometrySource::normals(n), GeometrySource::texcoords(uv)}, {e});
    auto m = Material::make();
    m->setLightingModel(LightingModel::PhysicallyBased);
    m->diffuse()->setContents(Color::srgb(0.8, 0.3, 0.2));
    m->metalness()->setContents(0.3);
    m->roughness()->setContents(0.35);
    g->setFirstMaterial(m);
    return g;
}

std::shared_ptr<const ImageData> sky() {
    const int w = 512, h = 256;
    std::vector<float> px(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float up = 1 - float(y) / h;
            float* q = &px[size_t((y * w + x) * 4)];
            const float sun = (std::abs(x - 300) < 6 && std::abs(y - 60) < 6) ? 40.0f : 0.0f;
            q[0] = 0.3f + up * 0.6f + sun;
            q[1] = 0.35f + up * 0.7f + sun;
            q[2] = 0.4f + up * 1.2f + sun;
            q[3] = 1;
        }
    return ImageData::rgba32f(w, h, std::move(px), "bench sky");
}

struct BenchScene {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> camera = Node::make("camera");
    std::shared_ptr<Node> modelNode;

    explicit BenchScene(int rings = 125, int segments = 200) {
        scene->lightingEnvironment()->setContents(sky());
        scene->lightingEnvironment()->setIntensity(0.5);
        scene->background()->setContents(Color::white(0.9));
        modelNode = Node::make(model(rings, segments), "model");
        modelNode->setPosition({0, 1.05f, 0});
        scene->rootNode()->addChildNode(modelNode);
        auto floor = Node::make(PlaneGeometry::make(8, 8), "floor");
        auto fm = Material::make();
        fm->setLightingModel(LightingModel::PhysicallyBased);
        fm->roughness()->setContents(0.8);
        floor->geometry()->setFirstMaterial(fm);
        floor->setEulerAngles({-float(M_PI) / 2, 0, 0});
        scene->rootNode()->addChildNode(floor);
        auto light = Node::make("sun");
        auto l = Light::make(Light::Type::Directional);
        l->castsShadow = true;
        l->shadowRadius = 3;
        light->setLight(l);
        light->setPosition({3, 5, 2});
        light->look({0, 0, 0});
        scene->rootNode()->addChildNode(light);
        camera->setCamera(Camera::make());
        camera->camera()->zNear = 0.1;
        camera->setPosition({0, 2, 4.5f});
        camera->look({0, 0.9f, 0});
        scene->rootNode()->addChildNode(camera);
    }
};

// The timed frames: each advances the scene time and turns the model a little.
void timeFrames(benchmark::State& state, OffscreenRenderer& renderer, FrameRequest& r, BenchScene& bench) {
    double t = 0;
    for (auto _ : state) {
        r.sceneTime = (t += 1.0 / 30);
        bench.modelNode->setEulerAngles({0, float(t), 0});
        auto image = renderer.render(r);
        benchmark::DoNotOptimize(image);
    }
}

void frame(benchmark::State& state) {
    static OffscreenRenderer renderer;
    static BenchScene bench;
    const int w = int(state.range(0)), h = int(state.range(1));
    renderer.makeCurrent();
    FrameRequest r;
    r.scene = bench.scene;
    r.pointOfView = bench.camera;
    r.width = w;
    r.height = h;
    r.sampleCount = 4;
    auto first = renderer.render(r);  // warm-up: programs, uploads, environment prefilter, targets
    // PIVORA_BENCH_FRAME=<file.ppm> keeps the first frame, to look at what was timed.
    if (const char* path = std::getenv("PIVORA_BENCH_FRAME")) {
        if (FILE* f = std::fopen(path, "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", w, h);
            for (size_t i = 0; i < first->bytes.size(); i += 4) std::fwrite(&first->bytes[i], 1, 3, f);
            std::fclose(f);
        }
    }
    const size_t allocations = renderer.renderer().gpuAllocationCount();
    timeFrames(state, renderer, r, bench);
    state.counters["gpu_allocations_per_frame"] =
        double(renderer.renderer().gpuAllocationCount() - allocations) / double(std::max<int64_t>(state.iterations(), 1));
    state.SetLabel(renderer.capabilities().rendererName);
}

// One 500,000-triangle frame (1280×720, 4x multisampling), timed in a renderer that is fresh or
// that drew a 50,000-triangle scene first (range(0) = 1). A renderer keeps nothing of an earlier
// scene that makes a later one slower.
void secondScene(benchmark::State& state) {
    OffscreenRenderer renderer;
    FrameRequest r;
    r.width = 1280;
    r.height = 720;
    r.sampleCount = 4;
    if (state.range(0)) {
        BenchScene first;
        r.scene = first.scene;
        r.pointOfView = first.camera;
        for (int i = 0; i < 5; ++i) {
            r.sceneTime = i / 30.0;
            renderer.render(r);
        }
    }
    BenchScene big(500, 500);
    r.scene = big.scene;
    r.pointOfView = big.camera;
    renderer.render(r);  // warm-up: programs and uploads of the new scene
    timeFrames(state, renderer, r, big);
    state.SetLabel(state.range(0) ? "after a 50k-triangle scene" : "fresh renderer");
}

}  // namespace

BENCHMARK(secondScene)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK(frame)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
