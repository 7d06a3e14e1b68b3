// Our path tracer against Blender's Cycles on the CPU, in the same run: one device under a sky
// environment and a key light, 64 samples per pixel, no denoising, at 320 × 180, 640 × 360 and
// 1280 × 720. Both take the same captured scene; Cycles' time includes starting Blender and reading
// the job folder. Counters: samples per second. The Cycles runs are skipped without Blender.
#include "GridScene.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "render/CyclesStill.h"
#include "render/PathTracedStill.h"
#include "render/StillRenderScene.h"

#include <benchmark/benchmark.h>

namespace pivora {
namespace {

constexpr int kSamples = 64;

// A sky: blue above, bright near the horizon, grey ground below.
std::shared_ptr<const ImageData> skyImage() {
    const int w = 256, h = 128;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = float(y) / float(h - 1);
            const bool sky = t < 0.5f;
            const float k = sky ? t * 2 : 1;
            bytes.push_back(uint8_t(sky ? 90 + 150 * k : 110));
            bytes.push_back(uint8_t(sky ? 140 + 100 * k : 105));
            bytes.push_back(uint8_t(sky ? 230 + 20 * k : 100));
            bytes.push_back(255);
        }
    return ImageData::rgba8(w, h, std::move(bytes));
}

StillRenderScene captured(int width, int height) {
    auto grid = gridScene(1);
    grid.scene->lightingEnvironment()->setContents(skyImage());
    StillCaptureOptions options;
    options.width = width;
    options.height = height;
    return captureStillRenderScene(*grid.scene, *grid.camera, options);
}

int widthOf(benchmark::State& state) { return int(state.range(0)); }

void BM_OurTracerStill(benchmark::State& state) {
    const int width = widthOf(state), height = width * 9 / 16;
    const auto scene = captured(width, height);
    StillTraceSettings settings;
    settings.samples = kSamples;
    for (auto _ : state) benchmark::DoNotOptimize(renderStillScene(scene, settings));
    state.counters["samples/s"] = benchmark::Counter(double(width) * height * kSamples * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_CyclesStill(benchmark::State& state) {
    const auto blender = locateBlender();
    if (!blender) {
        state.SkipWithError("Blender is not installed");
        return;
    }
    const int width = widthOf(state), height = width * 9 / 16;
    const auto scene = captured(width, height);
    CyclesRunSettings settings;
    settings.samples = kSamples;
    settings.denoising = StillDenoisingQuality::off;
    for (auto _ : state) benchmark::DoNotOptimize(runBlender(scene, *blender, settings));
    state.counters["samples/s"] = benchmark::Counter(double(width) * height * kSamples * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_OurTracerStill)->Arg(320)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CyclesStill)->Arg(320)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace pivora
