// Retiming at the scale of long camera tracks: 20, 200 and 2,000 retimed camera moves. Measures
// building the retime time map (the maps of every move plus the camera motion curves, what a
// player build or a retime preview does once) and evaluating it for one frame (mapping the render
// time and posing the camera, what the render thread does every frame), plus committing one
// section drag on the track. The per-frame cost should stay far below a millisecond.
#include "platform/scenegraph/Node.h"
#include "timeline/camera/CameraRetimeEditing.h"
#include "timeline/evaluation/CameraMotionCurves.h"

#include <benchmark/benchmark.h>

namespace pivora {
namespace {

// `moves` retimed 2 s moves, each followed by a 1 s hold.
KeyframeList retimedTrack(int moves) {
    KeyframeList list;
    for (int i = 0; i < moves; ++i) {
        auto move = Keyframe::make();
        move->position = {i, i % 3, -i};
        move->rigEulerAngles = {0.01 * i, 0.02 * i, 0};
        move->duration = 2;
        move->startsTimelineAnimationUnit = true;
        move->easing = Easing::named("In Out");
        move->retimeSection = CameraRetimeSection{0.2 + 0.001 * (i % 50), 0.7, 1 + 0.5 * (i % 4)};
        auto hold = Keyframe::make();
        hold->position = {i + 1, (i + 1) % 3, -i - 1};
        hold->rigEulerAngles = {0.01 * (i + 1), 0.02 * (i + 1), 0};
        hold->duration = 1;
        list.push_back(move);
        list.push_back(hold);
    }
    return list;
}

void BM_BuildRetimeTimeMap(benchmark::State& state) {
    const auto track = retimedTrack(static_cast<int>(state.range(0)));
    const double total = 3.0 * state.range(0);
    for (auto _ : state) {
        CameraMoviePlan plan{CameraMotionCurves::make(track, total), cameraRetimeMaps(track)};
        benchmark::DoNotOptimize(plan);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildRetimeTimeMap)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond)->Complexity();

void BM_EvaluateRetimeTimeMapPerFrame(benchmark::State& state) {
    const auto track = retimedTrack(static_cast<int>(state.range(0)));
    const double total = 3.0 * state.range(0);
    const CameraMoviePlan plan{CameraMotionCurves::make(track, total), cameraRetimeMaps(track)};
    auto camera = Node::make("Camera"), rig = Node::make("Rig");
    int frame = 0;
    const int frames = static_cast<int>(total * 60);
    for (auto _ : state) {
        // Walk the whole track at 60 fps so every map and curve segment is visited.
        plan.apply((frame++ % frames) / 60.0, *camera, *rig);
        benchmark::DoNotOptimize(camera->position());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EvaluateRetimeTimeMapPerFrame)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kNanosecond)->Complexity();

void BM_CommitSectionDrag(benchmark::State& state) {
    const int moves = static_cast<int>(state.range(0));
    const auto track = retimedTrack(moves);
    const auto units = makeCameraRetimeUnits(track);
    const auto& [span, unit] = *std::next(units.begin(), moves / 2);
    const CameraRetimeGesture gesture{*unit.map, *unit.bounds};
    for (auto _ : state) {
        auto list = applyCameraRetimeDraft(gesture.draft(RetimeControl::rightSpeedHandle, 0.2), track, false, 3.0 * moves);
        benchmark::DoNotOptimize(list);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CommitSectionDrag)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
}  // namespace pivora
