// Building every timeline player of a mid-sized document (10 devices, 200 keyframes and units) and
// evaluating one frame of it; building for 100, 1,000 and 3,000 devices to show how it grows, both
// as a user meets it (the rebuild after an edit of one device's movement) and as a first build (a
// document just opened). Targets: build under 20 ms, one frame under 1 ms, and the time per device
// at 3,000 devices within 1.5 times that at 100. The same document
// with retimed camera moves: building the camera movie plan, and posing the camera from it once per
// frame (target: well under 0.1 ms, it runs on the render thread every frame).
#include "canvas/tests/CanvasTestScene.h"

#include "canvas/animation/CameraMovieEvaluation.h"

#include "model/units/SpanUnits.h"
#include "state/DeviceState.h"
#include "state/PivoraStateValues.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"

#include <benchmark/benchmark.h>

namespace pivora {
namespace {

struct Document {
    std::shared_ptr<testing::FakeCanvas> canvas = std::make_shared<testing::FakeCanvas>();
    std::shared_ptr<CanvasAnimationController> controller = std::make_shared<CanvasAnimationController>();

    explicit Document(int deviceCount = 10) {
        controller->delegate = canvas;
        auto& state = *canvas->state;
        state.setAnimationState(PivoraState::AnimationStates::paused);
        state.storeTotalDuration(60);
        canvas->labels = Node::make("labels");
        canvas->root->addChildNode(canvas->labels);
        // 50 camera keyframes, a few with their own property timings.
        KeyframeList keyframes;
        for (int i = 0; i < 50; ++i) {
            auto k = Keyframe::make();
            k->position = {i * 0.1, 0.5, 3};
            k->rigEulerAngles = {0, i * 0.05, 0};
            k->duration = 1.2;
            k->startsTimelineAnimationUnit = i % 3 != 0;
            k->easing = Easing::named(i % 2 ? "In Out" : "Default");
            keyframes.push_back(k);
        }
        state.mutableValues().keyframes = keyframes;
        // 10 devices, each with 10 transform units, 2 lid, 2 levitation and 1 scroll unit: 150 units.
        for (int d = 0; d < deviceCount; ++d) {
            const std::string id = "device-" + std::to_string(d);
            auto device = canvas->addDevice(id);
            device->hinge = Node::make("hinge");
            device->node->addChildNode(device->hinge);
            device->placeholder = Node::make("screenPlaceholder");
            device->node->addChildNode(device->placeholder);
            for (int l = 0; l < 3; ++l) device->placeholder->addChildNode(Node::make("layer"));
            device->diffuse = std::make_shared<MaterialProperty>();
            DeviceState s;
            s.id = id;
            for (int u = 0; u < 10; ++u) {
                auto unit = DeviceTransformAnimationUnit::make();
                unit->position = {d, u * 0.1, 0};
                unit->eulerAngles = {0, u * 0.2, 0};
                unit->duration = 5;
                unit->startsTimelineAnimationUnit = true;
                if (d == 0 && u == 0) unit->propertyTimings = {TimelinePropertyTiming::make("t", "position.y", 1, 2)};
                s.transformAnimationUnits.push_back(unit);
            }
            for (int u = 0; u < 2; ++u) {
                DeviceLidRotationUnit lid;
                lid.start = u * 10;
                lid.duration = 5;
                lid.endRotation = 1.5;
                s.lidRotationAnimationUnits.push_back(lid);
                DeviceLevitationUnit lev;
                lev.start = u * 20;
                lev.duration = 4;
                lev.endLevitation = 1;
                s.levitationAnimationUnits.push_back(lev);
            }
            DeviceScreenScrollUnit scroll;
            scroll.duration = 30;
            scroll.endScroll = 2;
            s.screenScrollAnimationUnits.push_back(scroll);
            state.storeDeviceState(s);
        }
    }
    void build() {
        auto& state = *canvas->state;
        controller->makePlayers(state.values().keyframes, state.transformAnimationUnitsByDevice());
    }
    // What a document just opened has: a controller that has built nothing yet and a scene without
    // players (the previous build's are taken off here, outside the timing).
    void forgetBuild() {
        controller = std::make_shared<CanvasAnimationController>();
        controller->delegate = canvas;
        canvas->state->mutableValues().players.clear();
        canvas->root->enumerateHierarchy([](const std::shared_ptr<Node>& n) {
            n->removeAllAnimations();
            return true;
        });
        if (auto camera = canvas->camera->camera()) camera->removeAllAnimations();
        for (const auto& d : canvas->devices) d->diffuse->removeAllAnimations();
    }
    // What one edit leaves to do: a device's movement changed in place (as the inspector changes a
    // unit), then the players rebuilt.
    void editOneDeviceThenBuild() {
        auto& states = canvas->state->mutableValues().deviceStates;
        auto& units = states.at("device-" + std::to_string(m_edits++ % states.size())).transformAnimationUnits;
        units[3]->position.y += 0.25;
        build();
    }
    int m_edits = 0;
    // What a frame reads: every node's presentation, the camera's and the screens'.
    double frame(double t) {
        double sum = 0;
        canvas->root->enumerateHierarchy([&](const std::shared_ptr<Node>& n) {
            sum += n->presentation(t).position.x;
            return true;
        });
        sum += canvas->camera->presentationCamera(t)->focusDistance;
        for (const auto& d : canvas->devices) sum += d->diffuse->presentationContentsTransform(t)[3][1];
        return sum;
    }
};

void BM_BuildAllPlayers(benchmark::State& bench) {
    Document doc;
    for (auto _ : bench) {
        bench.PauseTiming();
        doc.forgetBuild();
        bench.ResumeTiming();
        doc.build();
        benchmark::ClobberMemory();
    }
    bench.counters["players"] = double(doc.canvas->state->values().players.size());
}
BENCHMARK(BM_BuildAllPlayers)->Unit(benchmark::kMillisecond);

// How building grows with the number of devices (each with the 15 units above): the "perDevice"
// counter is the build time divided by the device count, which stays flat when every device costs
// the same whatever the document's size. The rebuild after an edit is what a user waits for while
// working; the first build is what opening the document costs. `untimed` prepares each build.
void BM_BuildPlayersByDeviceCount(benchmark::State& bench, void (Document::*untimed)(), void (Document::*build)()) {
    const int devices = int(bench.range(0));
    Document doc(devices);
    doc.build();
    for (auto _ : bench) {
        if (untimed) {
            bench.PauseTiming();
            (doc.*untimed)();
            bench.ResumeTiming();
        }
        (doc.*build)();
        benchmark::ClobberMemory();
    }
    bench.counters["perDevice"] =
        benchmark::Counter(double(devices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_BuildPlayersByDeviceCount, afterEdit, nullptr, &Document::editOneDeviceThenBuild)
    ->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildPlayersByDeviceCount, firstBuild, &Document::forgetBuild, &Document::build)
    ->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_EvaluateOneFrame(benchmark::State& bench) {
    Document doc;
    doc.build();
    double t = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(doc.frame(t));
        t = t > 59 ? 0 : t + 1.0 / 30;
    }
}
BENCHMARK(BM_EvaluateOneFrame)->Unit(benchmark::kMicrosecond);

// Every third move slowed in its middle and one move with its own curve for position.x.
void retimeCamera(Document& doc) {
    const auto& keyframes = doc.canvas->state->values().keyframes;
    for (size_t i = 0; i < keyframes.size(); ++i)
        if (keyframes[i]->startsTimelineAnimationUnit && i % 3 == 1)
            keyframes[i]->retimeSection = CameraRetimeSection{0.3, 0.6, 2};
    keyframes[1]->propertyTimings = {TimelinePropertyTiming::make("c", "position.x", 1.2, 1, std::vector<double>{0.2, 0, 0.3, 1})};
}

void BM_BuildCameraMoviePlan(benchmark::State& bench) {
    Document doc;
    retimeCamera(doc);
    const auto& keyframes = doc.canvas->state->values().keyframes;
    for (auto _ : bench) {
        CameraMoviePlan plan{CameraMotionCurves::make(keyframes, 60), cameraRetimeMaps(keyframes)};
        benchmark::DoNotOptimize(plan.maps.size());
    }
}
BENCHMARK(BM_BuildCameraMoviePlan)->Unit(benchmark::kMicrosecond);

void BM_EvaluateCameraMoviePlan(benchmark::State& bench) {
    Document doc;
    retimeCamera(doc);
    doc.build();
    double t = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(CameraMovieEvaluation::evaluate(doc.canvas->root, true, t));
        t = t > 59 ? 0 : t + 1.0 / 30;
    }
}
BENCHMARK(BM_EvaluateCameraMoviePlan)->Unit(benchmark::kMicrosecond);


}  // namespace
}  // namespace pivora
