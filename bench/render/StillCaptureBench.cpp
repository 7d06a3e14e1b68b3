// Capturing a document scene for the path tracer and making a Cinema still of it, with 1, 10 and 100
// devices in a grid (phones, tablets and laptops). The capture is timed alone; the still is the whole
// job at 320 × 180 with 16 samples (capture, trace, denoise, conversion). Counters: triangles captured
// and, for stills, samples traced per second.
#include "export/ExportFormats.h"
#include "BenchLights.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "render/PathTracedStill.h"
#include "render/StillRenderScene.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace pivora {
namespace {

struct GridScene {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> camera;
};

GridScene gridScene(int devices) {
    GridScene out;
    out.scene->background()->setContents(Color::srgb(0.92, 0.93, 0.95));
    const char* names[] = {"phone", "tablet", "laptop"};
    std::shared_ptr<Node> designs[3];
    for (int k = 0; k < 3; ++k) {
        auto built = generateBuiltInDeviceScene(names[k]);
        designs[k] = Node::make(names[k]);
        for (const auto& child : built.scene->rootNode()->childNodes()) designs[k]->addChildNode(child->clone());
    }
    const int columns = int(std::ceil(std::sqrt(double(devices))));
    for (int i = 0; i < devices; ++i) {
        auto device = designs[i % 3]->clone();
        device->setPosition({float(i % columns) * 0.5f, float(i / columns) * 0.5f, 0});
        out.scene->rootNode()->addChildNode(device);
    }
    const float middle = (columns - 1) * 0.25f;
    out.camera = Node::make("camera");
    out.camera->setCamera(Camera::make());
    out.camera->camera()->fieldOfView = 40;
    out.camera->camera()->zNear = 0.01;
    out.camera->camera()->zFar = 1000;
    out.camera->setPosition({middle, middle, 0.9f + columns * 0.7f});
    out.camera->look({middle, middle, 0});
    out.scene->rootNode()->addChildNode(out.camera);
    addKeyAndFillLights(*out.scene->rootNode());
    out.scene->updateAtTime(0, out.camera.get());
    return out;
}

void BM_SceneCapture(benchmark::State& state) {
    auto grid = gridScene(int(state.range(0)));
    StillCaptureOptions options;
    options.width = 1280;
    options.height = 720;
    size_t triangles = 0;
    for (auto _ : state) {
        auto captured = captureStillRenderScene(*grid.scene, *grid.camera, options);
        triangles = 0;
        for (const auto& mesh : captured.meshes) triangles += mesh.indices.size() / 3;
        benchmark::DoNotOptimize(captured);
    }
    state.counters["triangles"] = double(triangles);
}

void BM_CinemaStill(benchmark::State& state) {
    auto grid = gridScene(int(state.range(0)));
    SceneTraceRequest request;
    request.width = 320;
    request.height = 180;
    request.quality = {16, StillDenoisingQuality::high};
    for (auto _ : state) benchmark::DoNotOptimize(traceSceneImage(*grid.scene, *grid.camera, request));
    state.counters["samples/s"] =
            benchmark::Counter(double(request.width) * request.height * 16 * double(state.iterations()),
                               benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SceneCapture)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CinemaStill)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace pivora
