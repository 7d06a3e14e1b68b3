// The canvas drawing a document at 1280 × 720 on this machine's renderer (headless EGL; the software
// rasteriser here): a full-quality redraw at rest (the samples the canvas asks of a software
// rasteriser), a redraw while the user moves the camera (the canvas's interactive frames), and one
// orbit step (the camera moves, the move is written into the document, the frame is drawn again),
// which is the longest the main thread is busy while the user orbits. Scales the number of devices:
// 3 (a three-device scene), 30 and 300.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "canvas/view/CanvasDeviceDelegate.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "canvas/view/OffscreenCanvasView.h"
#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/Shared.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

using namespace pivora;

namespace {

// CPU time of the whole process (the renderer's worker threads included), in milliseconds: on a
// loaded machine the wall time of a software-rasterised frame says more about the load than about
// the frame, while its CPU time stays close to what it costs on a quiet one.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Times `draw` and reports its process CPU time per frame as "cpuMs".
template <typename Draw>
void timeFrames(benchmark::State& run, Draw&& draw) {
    const double start = processCpuMs();
    for (auto _ : run) draw();
    if (run.iterations() > 0) run.counters["cpuMs"] = (processCpuMs() - start) / double(run.iterations());
}

void drain() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A document with `count` devices (phone, tablet, laptop, …) on its canvas, camera framing them all.
struct CanvasDocument {
    explicit CanvasDocument(size_t count) {
        registerDocumentCodingSupport();
        document = Document::make();
        auto state = document->shared()->pivoraState();
        const char* names[] = {"phone", "tablet", "laptop"};
        state->setDeviceScene(makeDeviceScene(names[0]));
        canvas = CanvasViewController::make();
        view = std::make_shared<OffscreenCanvasView>(Size{1280, 720});
        canvas->viewDidLoad(view);
        canvas->setShared(document->shared());
        drain();
        // The other two catalogue devices join the assembled scene as the user adds them; the rest
        // are copies of those three made the way duplication makes them (no scene is loaded or
        // assembled again), so that hundreds of devices are set up in seconds.
        auto delegate = std::dynamic_pointer_cast<CanvasDeviceDelegate>(canvas->deviceDelegate());
        for (size_t i = 1; i < std::min<size_t>(count, 3); ++i) delegate->loadDeviceScene(names[i]);
        drain();
        const auto originals = shownDevicesOf(*state);
        for (size_t i = originals.size(); i < count && !originals.empty(); ++i) {
            const auto& source = originals[i % originals.size()];
            if (auto copy = delegate->makeDeviceCopy(source)) delegate->addDeviceToScene(*source, *copy, {});
        }
        drain();
        const auto devices = shownDevicesOf(*state);
        const int perRow = std::max(1, int(std::ceil(std::sqrt(double(devices.size())))));
        for (size_t i = 0; i < devices.size(); ++i)
            if (auto parent = devices[i]->deviceNode()->parent())
                parent->setPosition({float(i % perRow) * 45.f, -float(i / perRow) * 45.f, 0});
        const auto box = canvas->devicesNode()->worldBoundingBox();
        const glm::vec3 centre = (box.min + box.max) * 0.5f;
        const float span = std::max(box.max.x - box.min.x, box.max.y - box.min.y);
        canvas->rigNode()->setPosition(centre);
        canvas->cameraNode()->setPosition({0, 0, span * 1.8f + 10});
        drain();
        // The window has shown the document once before the user does anything.
        view->draw();
        ok = shownDevicesOf(*state).size() == count;
    }
    ~CanvasDocument() { canvas->prepareForDocumentClose(); }
    std::shared_ptr<Document> document;
    std::shared_ptr<CanvasViewController> canvas;
    std::shared_ptr<OffscreenCanvasView> view;
    bool ok = false;
};

// A redraw at rest: full size, the samples the canvas asks of a software rasteriser.
void CanvasRedraw(benchmark::State& run) {
    CanvasDocument doc(size_t(run.range(0)));
    if (!doc.ok) run.SkipWithError("the devices were not all shown");
    timeFrames(run, [&] { benchmark::DoNotOptimize(doc.view->draw()); });
    run.counters["devices"] = double(run.range(0));
}

// A redraw while the camera moves: the canvas's interactive frame.
void CanvasInteractiveRedraw(benchmark::State& run) {
    CanvasDocument doc(size_t(run.range(0)));
    if (!doc.ok) run.SkipWithError("the devices were not all shown");
    doc.canvas->setInteractiveDrawing(true);
    timeFrames(run, [&] { benchmark::DoNotOptimize(doc.view->draw()); });
    doc.canvas->setInteractiveDrawing(false);
    run.counters["devices"] = double(run.range(0));
}

// One step of an orbit: a pointer move turns the rig, the move is written, the frame is drawn.
// Reports the slowest of the 180 steps of a three-second orbit at 60 Hz as "maxStepMs".
void CanvasOrbitStep(benchmark::State& run) {
    CanvasDocument doc(size_t(run.range(0)));
    if (!doc.ok) run.SkipWithError("the devices were not all shown");
    auto mover = doc.canvas->cameraMover();
    const CameraViewport viewport{1280, 720};
    double slowest = 0;
    for (auto _ : run) {
        CameraPointerInput input;
        input.kind = CameraPointerInput::Kind::press;
        input.buttons = CameraPointerInput::left;
        input.position = {640, 360};
        mover->handle(input, viewport);
        input.kind = CameraPointerInput::Kind::move;
        for (int step = 1; step <= 180; ++step) {
            const auto start = std::chrono::steady_clock::now();
            input.position = {640 + step * 2.0, 360};
            mover->handle(input, viewport);
            benchmark::DoNotOptimize(doc.view->draw());
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            slowest = std::max(slowest, ms);

        }
        input.kind = CameraPointerInput::Kind::release;
        mover->handle(input, viewport);
        drain();
    }
    run.counters["devices"] = double(run.range(0));
    run.counters["maxStepMs"] = slowest;
}

BENCHMARK(CanvasRedraw)->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(CanvasInteractiveRedraw)->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(CanvasOrbitStep)->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    static int qtArgc = 1;
    static char name[] = "pivora_canvas_view_bench";
    static char* qtArgv[] = {name, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
