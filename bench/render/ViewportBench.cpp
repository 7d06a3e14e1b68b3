// The rendered view with 1, 10 and 100 devices at 1280 × 720: the scene snapshot the main thread
// takes (the only part of the view that runs there), and the time from a request to the worker's
// first published frame (scene conversion, acceleration structures, one coarse pass).
#include "GridScene.h"
#include "render/ViewportRender.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace pivora {
namespace {

std::shared_ptr<const ViewportSceneSnapshot> snapshotOf(GridScene& grid, StillImageCache& cache) {
    ViewportSceneSnapshot::Input input;
    input.scene = grid.scene.get();
    input.pointOfView = grid.camera.get();
    for (const auto& child : grid.scene->rootNode()->childNodes())
        if (child != grid.camera && !child->light()) input.roots.push_back(child.get());
    input.imageCache = &cache;
    return ViewportSceneSnapshot::capture(input);
}

void BM_ViewportSnapshot(benchmark::State& state) {
    auto grid = gridScene(int(state.range(0)));
    StillImageCache cache;
    for (auto _ : state) benchmark::DoNotOptimize(snapshotOf(grid, cache));
}

void BM_ViewportFirstFrame(benchmark::State& state) {
    auto grid = gridScene(int(state.range(0)));
    StillImageCache cache;
    std::mutex lock;
    std::condition_variable arrived;
    int frames = 0;
    ViewportRenderWorker::Callbacks callbacks;
    callbacks.publish = [&](const ViewportFrame&) {
        std::lock_guard l(lock);
        ++frames;
        arrived.notify_all();
    };
    int activation = 0;
    for (auto _ : state) {
        // A new worker each time: nothing prepared, no cost estimate yet.
        ViewportRenderWorker worker(callbacks);
        ViewportRenderRequest request;
        request.activation = ++activation;
        request.snapshot = snapshotOf(grid, cache);
        request.camera = stillCameraScene(*grid.camera, false, 0, 1280, 720);
        request.navigating = true;
        {
            std::lock_guard l(lock);
            frames = 0;
        }
        worker.submit(ViewportRenderWorker::JobKind::render, request);
        std::unique_lock l(lock);
        arrived.wait(l, [&] { return frames > 0; });
        l.unlock();
        worker.cancel(true);
    }
}

}  // namespace

BENCHMARK(BM_ViewportSnapshot)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewportFirstFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace pivora
