// Opening what documents and model files carry, at three sizes each (x1, x10, x100): shapes stored
// as outlines (a star with every second corner reflex, and many separate triangles) read back from
// a scene archive, and glTF models read from memory. Documents under 1 MB must open in under 1 s.
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneArchive.h"
#include "platform/scenegraph/SceneFile.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/tests/HostileShapes.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace pivora;

namespace {

using pivora::testing::separateTriangles;
using pivora::testing::star;

std::vector<uint8_t> archivedShape(std::vector<ShapeContour> contours) {
    auto scene = Scene::make();
    scene->rootNode()->addChildNode(Node::make(ShapeGeometry::make(std::move(contours), 0.2), "shape"));
    return archiveScene(scene);
}

void OpenStarShape(benchmark::State& state) {
    const auto bytes = archivedShape(star(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(unarchiveScene(bytes));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(OpenStarShape)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void OpenSeparateTrianglesShape(benchmark::State& state) {
    const auto bytes = archivedShape(separateTriangles(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(unarchiveScene(bytes));
    state.counters["bytes"] = double(bytes.size());
}
// Writing 100,000 outlines into an archive takes seconds; 10,000 is the largest size built here.
BENCHMARK(OpenSeparateTrianglesShape)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BuildSeparateTrianglesShape(benchmark::State& state) {
    const auto contours = separateTriangles(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ShapeGeometry::make(contours, 0.2));
}
BENCHMARK(BuildSeparateTrianglesShape)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A model of `boxes` boxes that share one material list, read back from binary glTF.
void OpenModel(benchmark::State& state) {
    auto scene = Scene::make();
    for (int i = 0; i < state.range(0); ++i) {
        auto box = BoxGeometry::make(1, 2, 0.1, 0.05);
        box->setMaterials({Material::make(), Material::make()});
        auto node = Node::make(box, "box" + std::to_string(i));
        node->setPosition({float(i), 0, 0});
        scene->rootNode()->addChildNode(node);
    }
    const auto bytes = writeSceneToMemory(*scene, true);
    for (auto _ : state) benchmark::DoNotOptimize(loadSceneFromMemory(bytes));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(OpenModel)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
