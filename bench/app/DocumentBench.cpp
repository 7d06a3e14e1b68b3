// Saving and reopening a large document: 20 shown devices with their per-device states, 500 camera
// keyframes, 500 transform units and 50 overlays; and the main-thread part of a save at three sizes. "Save" is the whole save path (snapshot on the main thread, archive, LZFSE and the file
// write on the save thread); "SaveMainThread" is the part that holds the main thread.
#include <filesystem>
#include <thread>

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/Shared.h"
#include "model/overlays/Text2DUnit.h"
#include "scene/devices/Device.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"

namespace {

using namespace pivora;
namespace fs = std::filesystem;

// devices shown devices with 25 transform units each, 500 × keyframeFactor camera keyframes and 50
// overlays.
std::shared_ptr<Document> makeDocument(int devices, int keyframeFactor) {
    registerDocumentCodingSupport();
    auto document = Document::make();
    auto& state = *document->shared()->pivoraState();
    std::vector<std::shared_ptr<StateDevice>> shown;
    for (int d = 0; d < devices; ++d) {
        auto shownDevice = Device::make();
        shown.push_back(shownDevice);
        DeviceState device;
        device.id = shownDevice->id();
        for (int u = 0; u < 25; ++u) {
            auto unit = DeviceTransformAnimationUnit::make();
            unit->position = {d, u, 0.5 * u};
            unit->eulerAngles = {0.1 * u, 0.2, 0.3};
            device.transformAnimationUnits.push_back(unit);
        }
        state.storeDeviceState(device);
    }
    std::vector<std::shared_ptr<Keyframe>> keyframes;
    for (int k = 0; k < 500 * keyframeFactor; ++k) {
        auto keyframe = std::make_shared<Keyframe>();
        keyframe->position = {k * 0.01, 1.0, 4.0};
        keyframes.push_back(keyframe);
    }
    state.setShownDevices(shown);
    state.setKeyframes(keyframes);
    std::vector<Text2DUnit> overlays(50);
    for (size_t i = 0; i < overlays.size(); ++i) overlays[i].text = "Overlay " + std::to_string(i);
    state.setText2DUnits(overlays);
    return document;
}

std::shared_ptr<Document> makeLargeDocument() { return makeDocument(20, 1); }

fs::path benchFolder() {
    auto folder = fs::temp_directory_path() / ("pivora-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

void Save(benchmark::State& run) {
    auto document = makeLargeDocument();
    const auto path = (benchFolder() / "Large.pivora").string();
    for (auto _ : run) {
        if (!document->prepareSaveSnapshot()) run.SkipWithError("no snapshot");
        std::thread writer([&] { document->writeToURL(path, Document::documentTypeName); });
        writer.join();
    }
    run.counters["fileBytes"] = double(fs::file_size(path));
}

void SaveMainThread(benchmark::State& run) {
    auto document = makeLargeDocument();
    for (auto _ : run) benchmark::DoNotOptimize(document->prepareSaveSnapshot());
}

// The main-thread part of a save as the document grows: by devices (20, 200, 2,000) and by camera
// keyframes (500 × 1, 10, 100). "perItem" is the time per device or per keyframe; it stays flat
// when each item costs the same whatever the document's size.
void SaveMainThreadByDevices(benchmark::State& run) {
    const int devices = int(run.range(0));
    auto document = makeDocument(devices, 1);
    for (auto _ : run) benchmark::DoNotOptimize(document->prepareSaveSnapshot());
    run.counters["perItem"] =
        benchmark::Counter(double(devices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SaveMainThreadByKeyframes(benchmark::State& run) {
    const int factor = int(run.range(0));
    auto document = makeDocument(20, factor);
    for (auto _ : run) benchmark::DoNotOptimize(document->prepareSaveSnapshot());
    run.counters["perItem"] = benchmark::Counter(double(500 * factor), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}

void Reopen(benchmark::State& run) {
    const auto path = (benchFolder() / "Reopen.pivora").string();
    {
        auto document = makeLargeDocument();
        document->prepareSaveSnapshot();
        std::thread writer([&] { document->writeToURL(path, Document::documentTypeName); });
        writer.join();
    }
    for (auto _ : run) {
        auto document = Document::make();
        document->readFromURL(path, Document::documentTypeName);
        benchmark::DoNotOptimize(document);
    }
}

void ArchiveOnly(benchmark::State& run) {
    auto document = makeLargeDocument();
    for (auto _ : run) benchmark::DoNotOptimize(document->archiveState(Document::documentTypeName));
}

void CompressOnly(benchmark::State& run) {
    auto document = makeLargeDocument();
    const auto archive = document->archiveState(Document::documentTypeName);
    for (auto _ : run) benchmark::DoNotOptimize(Document::compressArchive(archive));
    run.counters["archiveBytes"] = double(archive.size());
}

BENCHMARK(ArchiveOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(CompressOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveMainThread)->Unit(benchmark::kMillisecond);
BENCHMARK(Reopen)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveMainThreadByDevices)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveMainThreadByKeyframes)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchFolder(), ignored);
    return 0;
}
