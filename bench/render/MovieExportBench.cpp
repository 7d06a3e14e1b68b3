// Exporting a 1280 × 720, 30 fps H.264 movie of a two-device scene (a phone and a laptop, the camera
// circling them) through the offscreen and the real-time routes, at 1 s, 3 s and 10 s. Counters: movie seconds
// made per wall second, the share of the encoder thread's time spent waiting for frames, and the
// whole export's time over the time spent drawing frames alone (1.0 would mean encoding costs
// nothing beyond drawing: the pipeline hides it).
#include "BenchLights.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "render/OffscreenMovieRenderer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace pivora {
namespace {

MovieScene twoDeviceScene(double seconds) {
    MovieScene out;
    out.scene = Scene::make();
    out.scene->background()->setContents(Color::srgb(0.92, 0.93, 0.95));
    double x = -0.25;
    for (const char* name : {"phone", "laptop"}) {
        auto built = generateBuiltInDeviceScene(name);
        auto root = Node::make(name);
        for (const auto& child : built.scene->rootNode()->childNodes()) root->addChildNode(child->clone());
        root->setPosition({float(x), 0, 0});
        x += 0.5;
        out.scene->rootNode()->addChildNode(root);
    }
    auto rig = Node::make("rig");
    auto camera = Node::make("camera");
    camera->setCamera(Camera::make());
    camera->camera()->fieldOfView = 35;
    camera->camera()->zNear = 0.01;
    camera->setPosition({0, 0.1f, 1.6f});
    camera->look({0, 0, 0});
    rig->addChildNode(camera);
    auto orbit = std::make_shared<KeyframeAnimation>("eulerAngles.y");
    orbit->values = {-0.5, 0.5};
    orbit->duration = seconds;
    orbit->usesSceneTimeBase = true;
    orbit->fillsForward = true;
    rig->addAnimation(orbit, "orbit");
    out.scene->rootNode()->addChildNode(rig);
    out.pointOfView = camera;
    addKeyAndFillLights(*out.scene->rootNode());
    return out;
}

// supersampleBase 0: the offscreen route (4× multisampling at the output size); 1: the real-time route
// with the "off" category, which draws 720p frames twice as large on each side and filters them down.
void exportMovie(benchmark::State& state, int supersampleBase) {
    const double seconds = double(state.range(0));
    const auto folder = std::filesystem::temp_directory_path() / ("pivora-bench-movie-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    MovieRenderStatistics total;
    for (auto _ : state) {
        MovieRenderJob job;
        job.video.width = 1280;
        job.video.height = 720;
        job.video.frameRateNumerator = 30;
        job.video.duration = seconds;
        job.video.codec = VideoCodecType::h264;
        job.destination = folder / "Bench.mov";
        job.scene = [seconds] { return twoDeviceScene(seconds); };
        job.supersampleBase = supersampleBase;
        OffscreenMovieRenderer renderer(job);
        renderer.start();
        renderer.wait();
        const auto outcome = renderer.outcome();
        if (!outcome || outcome->kind != TarnwickExportOutcome::Kind::completed) {
            state.SkipWithError(outcome ? outcome->error.c_str() : "no outcome");
            break;
        }
        const auto s = renderer.statistics();
        state.counters["supersample"] = s.supersampleFactor;
        total.frames += s.frames;
        total.wallSeconds += s.wallSeconds;
        total.drawSeconds += s.drawSeconds;
        total.encoderWaitSeconds += s.encoderWaitSeconds;
        total.encoderBusySeconds += s.encoderBusySeconds;
    }
    std::filesystem::remove_all(folder);
    if (total.wallSeconds <= 0) return;
    state.counters["frames"] = double(total.frames) / double(state.iterations());
    state.counters["movie_s_per_wall_s"] = double(total.frames) / 30.0 / total.wallSeconds;
    state.counters["encoder_wait_share"] =
        total.encoderWaitSeconds / std::max(1e-9, total.encoderWaitSeconds + total.encoderBusySeconds);
    state.counters["export_over_draw"] = total.wallSeconds / std::max(1e-9, total.drawSeconds);
}
void BM_MovieExport720p30(benchmark::State& state) { exportMovie(state, 0); }
void BM_RealtimeMovieExport720p30(benchmark::State& state) { exportMovie(state, 1); }
BENCHMARK(BM_MovieExport720p30)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RealtimeMovieExport720p30)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace pivora

BENCHMARK_MAIN();
