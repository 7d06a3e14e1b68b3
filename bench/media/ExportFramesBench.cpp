// Exact export frames of a 1080p H.264 movie against FFmpeg's own single-threaded decoder on the same
// file in the same run, at three lengths; and random seeks of the export reader.
#include "TestVideos.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/ScreenVideoExportReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace {

using namespace pivora;

constexpr int kFramesPerSecond = 30;

const std::string& movie(int frames) {
    static std::map<int, std::string> made;
    auto& path = made[frames];
    if (path.empty()) {
        static const std::string folder = testing::makeTempFolder();
        path = folder + "/hd" + std::to_string(frames) + ".mp4";
        testing::writeTestVideo({.path = path, .width = 1920, .height = 1080, .frameCount = frames,
                                 .framesPerSecond = kFramesPerSecond, .gopSize = kFramesPerSecond,
                                 .codec = testing::TestCodec::h264, .counter = true, .detailed = true,
                                 .encoderThreads = 0});
    }
    return path;
}

// Frames per second of `ffmpeg -threads 1 -f null` on the file (best of three).
double ffmpegSingleThreadRate(int frames) {
    static std::map<int, double> measured;
    if (auto it = measured.find(frames); it != measured.end()) return it->second;
    const std::string command = "ffmpeg -v error -nostdin -threads 1 -i '" + movie(frames) + "' -f null - >/dev/null 2>&1";
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return measured[frames] = 0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return measured[frames] = frames / best;
}

void BM_FFmpegOneThreadDecode(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    movie(frames);
    const std::string command = "ffmpeg -v error -nostdin -threads 1 -i '" + movie(frames) + "' -f null - >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg is not installed");
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FFmpegOneThreadDecode)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every frame in order through the export reader, as a movie export asks for them.
void BM_ExportFramesInOrder(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    auto asset = MediaAsset::open(movie(frames));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ScreenVideoExportReader reader(asset, false);
        for (int i = 0; i < frames; ++i) benchmark::DoNotOptimize(reader.frame(double(i) / kFramesPerSecond));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double rate = state.iterations() * frames / seconds;
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["fps"] = rate;
    const double reference = ffmpegSingleThreadRate(frames);
    state.counters["ffmpeg1_fps"] = reference;
    state.counters["vs_ffmpeg1"] = reference > 0 ? rate / reference : 0;
}
BENCHMARK(BM_ExportFramesInOrder)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Jumps to random times, forwards and back, each answered with its exact frame.
void BM_ExportRandomSeek(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    auto asset = MediaAsset::open(movie(frames));
    ScreenVideoExportReader reader(asset, false);
    std::mt19937 random(7);
    for (auto _ : state) benchmark::DoNotOptimize(reader.frame(double(random() % frames) / kFramesPerSecond));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExportRandomSeek)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace
