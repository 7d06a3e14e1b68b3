// Reading pictures out of a 720p movie: walking it frame by frame (the export reader's pattern),
// jumping to random times (scrubbing), and a player keeping up with real-time playback.
#include "TestVideos.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/MediaClock.h"
#include "platform/media/VideoFrameGenerator.h"
#include "platform/media/VideoPlayer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

using namespace pivora;

const std::string& movie() {
    static const std::string path = [] {
        std::string folder = testing::makeTempFolder();
        std::string file = folder + "/hd.mp4";
        testing::writeTestVideo({.path = file, .width = 1280, .height = 720, .frameCount = 60, .framesPerSecond = 30, .gopSize = 30});
        return file;
    }();
    return path;
}

void BM_OpenAsset(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MediaAsset::open(movie()));
}
BENCHMARK(BM_OpenAsset)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeneratorSequentialFrames(benchmark::State& state) {
    auto asset = MediaAsset::open(movie());
    for (auto _ : state) {
        VideoFrameGenerator generator(asset);
        for (int i = 0; i < 60; ++i) benchmark::DoNotOptimize(generator.frameAt(MediaTime{i, 30}));
    }
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_GeneratorSequentialFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeneratorRandomFrames(benchmark::State& state) {
    auto asset = MediaAsset::open(movie());
    VideoFrameGenerator generator(asset);
    std::mt19937 random(3);
    for (auto _ : state) benchmark::DoNotOptimize(generator.frameAt(MediaTime{static_cast<int64_t>(random() % 60), 30}));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeneratorRandomFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// Steps a manual clock by one 30 fps frame and waits for that frame: the time per frame must stay
// well under 33 ms for playback to keep up.
void BM_PlayerFrameByFrame(benchmark::State& state) {
    auto clock = std::make_shared<ManualMediaClock>();
    auto player = VideoPlayer::make(MediaAsset::open(movie()), clock);
    player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::loop);
    player->play();
    for (auto _ : state) {
        clock->advance(1.0 / 30.0);
        player->waitForCurrentFrame(1.0);
        benchmark::DoNotOptimize(player->currentFrame());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayerFrameByFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
