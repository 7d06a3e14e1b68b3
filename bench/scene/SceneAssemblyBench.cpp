// Assembling a document scene from the built-in catalogue: the first device opens the document
// scene, the others are added as catalogue scenes, each device connected and set up. Measured at
// 6, 60 and 600 devices (the six of a usual document, ten and a hundred times that).
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "model/devices/BuiltInDeviceScenes.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/DocumentSceneHost.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"

using namespace pivora;

namespace {

void AssembleCatalogueScene(benchmark::State& run) {
    const auto count = size_t(run.range(0));
    const auto& names = builtInDeviceSceneNames();
    for (auto _ : run) {
        auto state = PivoraState::make();
        state->setDeviceScene(makeDeviceScene(names.front()));
        auto host = DocumentSceneHost::make(state);
        host->assemble();
        for (size_t i = 1; i < count; ++i) host->downloadAndLoadDeviceScene(names[i % names.size()]);
        if (shownDevicesOf(*state).size() != count) run.SkipWithError("not every device was connected");
        benchmark::DoNotOptimize(host->masterScene());
    }
    run.counters["devices"] = double(count);
}
BENCHMARK(AssembleCatalogueScene)->Arg(6)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QGuiApplication app(argc, argv);
    installSceneAssemblyHooks();
    installDeviceStateHooks();
    PivoraState::registerArchiveClassNames();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
