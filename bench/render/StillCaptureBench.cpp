// Capturing a document scene for the path tracer and making a Cinema still of it, with 1, 10 and 100
// devices in a grid (phones, tablets and laptops). The capture is timed alone; the still is the whole
// job at 320 × 180 with 16 samples (capture, trace, denoise, conversion). Counters: triangles captured
// and, for stills, samples traced per second.
#include "export/ExportFormats.h"
#include "BenchLights.h"
#include "GridScene.h"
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
