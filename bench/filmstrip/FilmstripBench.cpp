// Filling a filmstrip from a 1080p H.264 movie with the store's four decode workers: a fresh frame
// store is asked for N evenly spaced thumbnails (96 pixels high, as a 48-point timeline row on a
// doubled display) and the main loop runs until every one has arrived. N is 6, 60 and 600 over the
// same 20-second movie, which the benchmark writes first with the media layer's own writer.
#include "platform/media/VideoWriter.h"
#include "scene/filmstrip/ScreenFilmstripFrameStore.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace pivora;

constexpr int kWidth = 1920, kHeight = 1080, kFramesPerSecond = 30, kFrames = 600;

// A movie whose frames carry fine moving detail, so that decoding costs what camera footage costs.
const std::string& movie() {
    static std::string path;
    if (!path.empty()) return path;
    const auto folder = std::filesystem::temp_directory_path() / "pivora-filmstrip-bench";
    std::filesystem::create_directories(folder);
    path = (folder / "hd.mp4").string();
    VideoWriterSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frameRateNumerator = kFramesPerSecond;
    settings.codec = VideoWriterCodec::h264;
    settings.container = VideoWriterContainer::mp4;
    settings.averageBitRate = 12'000'000;
    settings.duration = double(kFrames) / kFramesPerSecond;
    VideoWriter writer(path, settings);
    std::uint32_t seed = 1;
    for (int f = 0; f < kFrames; ++f) {
        std::vector<std::uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = rgba.data() + size_t(y) * kWidth * 4;
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 27);
                row[x * 4 + 0] = std::uint8_t((x + f * 7) ^ (y * 3) ^ noise);
                row[x * 4 + 1] = std::uint8_t((y + f * 5) + noise);
                row[x * 4 + 2] = std::uint8_t((x * y + f) >> 4);
                row[x * 4 + 3] = 255;
            }
        }
        writer.append(std::move(rgba));
    }
    writer.finish();
    return path;
}

void BM_FillFilmstrip(benchmark::State& state) {
    const auto count = state.range(0);
    const std::string url = "file://" + movie();
    std::vector<std::int64_t> keys;
    for (std::int64_t i = 0; i < count; ++i) keys.push_back(i * kFrames / count);
    int client = 0;
    for (auto _ : state) {
        auto store = std::make_shared<ScreenFilmstripFrameStore>(
            [](const std::string& u) { return std::make_shared<ScreenFilmstripVideoDecoder>(u.substr(7)); });
        const auto source = ScreenFilmstripSource::video(url);
        store->setWantedFrames(keys, &client, source, 96);
        auto filled = [&] {
            for (auto k : keys) {
                auto found = store->cachedImage(source, 96, k);
                if (!found || !found->isFinal) return false;
            }
            return true;
        };
        while (!filled()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["thumbnails"] = double(count);
}
BENCHMARK(BM_FillFilmstrip)->Arg(6)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    movie();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
