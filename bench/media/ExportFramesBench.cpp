// Exact export frames of a 1080p H.264 movie against FFmpeg's own single-threaded decoder on the same
// file in the same run, at three lengths, with the CPU all decoding threads spend per frame against
// FFmpeg choosing its own threads; and random seeks of the export reader.
#include "TestVideos.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/ScreenVideoExportReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include <sys/resource.h>
#include <time.h>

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

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// CPU seconds per frame that `ffmpeg -f null` spends with its own choice of threads, turning each
// frame into RGBA pictures as the export reader does (best of three).
double ffmpegOwnThreadsCpuPerFrame(int frames) {
    static std::map<int, double> measured;
    if (auto it = measured.find(frames); it != measured.end()) return it->second;
    const std::string command = "ffmpeg -v error -nostdin -i '" + movie(frames) + "' -pix_fmt rgba -f null - >/dev/null 2>&1";
    auto childrenCpu = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    };
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double before = childrenCpu();
        if (std::system(command.c_str()) != 0) return measured[frames] = 0;
        best = std::min(best, childrenCpu() - before);
    }
    return measured[frames] = best / frames;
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
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        ScreenVideoExportReader reader(asset, false);
        for (int i = 0; i < frames; ++i) benchmark::DoNotOptimize(reader.frame(double(i) / kFramesPerSecond));
        cpu += processCpuSeconds() - cpuStart;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // CPU of every thread per frame, against FFmpeg deciding its own threads on the same file.
    const double cpuPerFrame = cpu / (state.iterations() * frames);
    const double ffmpegCpu = ffmpegOwnThreadsCpuPerFrame(frames);
    state.counters["cpu_ms_per_frame"] = cpuPerFrame * 1000;
    state.counters["ffmpeg_rgba_cpu_ms_per_frame"] = ffmpegCpu * 1000;
    state.counters["cpu_vs_ffmpeg_threads"] = ffmpegCpu > 0 ? cpuPerFrame / ffmpegCpu : 0;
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
