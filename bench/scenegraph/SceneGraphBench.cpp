// World transforms of a large tree after every node moved, and rays against a mesh of about a
// million triangles once its hit-test hierarchy exists.
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/HitTest.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace pivora;

namespace {

// 10,001 nodes: 100 groups of 99 children under one root, each with its own transform.
std::shared_ptr<Node> makeTree(std::vector<std::shared_ptr<Node>>& all) {
    auto root = Node::make("root");
    all.push_back(root);
    for (int g = 0; g < 100; ++g) {
        auto group = Node::make();
        group->setPosition({float(g), 0, 0});
        group->setEulerAngles({0, 0.01f * float(g), 0});
        root->addChildNode(group);
        all.push_back(group);
        for (int c = 0; c < 99; ++c) {
            auto n = Node::make();
            n->setPosition({0, float(c) * 0.1f, 0});
            n->setEulerAngles({0.01f * float(c), 0, 0.02f});
            n->setScale({1.01f, 1, 1});
            group->addChildNode(n);
            all.push_back(n);
        }
    }
    return root;
}

void WorldTransformsOf10000MovedNodes(benchmark::State& state) {
    std::vector<std::shared_ptr<Node>> all;
    makeTree(all);
    float phase = 0;
    for (auto _ : state) {
        phase += 0.001f;
        for (auto& n : all) n->setPosition(n->position() + glm::vec3(phase * 1e-3f, 0, 0));
        float sum = 0;
        for (auto& n : all) sum += n->worldTransform()[3][0];
        benchmark::DoNotOptimize(sum);
    }
    state.counters["nodes"] = double(all.size());
}
BENCHMARK(WorldTransformsOf10000MovedNodes)->Unit(benchmark::kMillisecond);

void PresentationUpdateOf10000Nodes(benchmark::State& state) {
    std::vector<std::shared_ptr<Node>> all;
    auto scene = Scene::make();
    scene->rootNode()->addChildNode(makeTree(all));
    double t = 0;
    for (auto _ : state) {
        scene->updateAtTime(t += 1.0 / 60);
        benchmark::DoNotOptimize(all.back()->cachedPresentationWorldTransform());
    }
}
BENCHMARK(PresentationUpdateOf10000Nodes)->Unit(benchmark::kMillisecond);

// A wavy grid of 708 × 708 quads: 1,002,528 triangles.
std::shared_ptr<Node> makeMillionTriangleMesh() {
    const int n = 708;
    std::vector<glm::vec3> p;
    p.reserve(size_t(n + 1) * size_t(n + 1));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = float(i) / n * 10 - 5, z = float(j) / n * 10 - 5;
            p.push_back({x, 0.3f * std::sin(x * 3) * std::cos(z * 2), z});
        }
    GeometryElement e;
    e.indices.reserve(size_t(n) * size_t(n) * 6);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = uint32_t(j * (n + 1) + i), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
            e.indices.insert(e.indices.end(), {a, c, b, b, c, d});
        }
    return Node::make(Geometry::make({GeometrySource::positions(p)}, {std::move(e)}));
}

void RayAgainstMillionTriangles(benchmark::State& state) {
    auto root = Node::make();
    auto mesh = makeMillionTriangleMesh();
    root->addChildNode(mesh);
    // The one-off build happens here, outside the timed loop.
    hitTestWithSegment(root, {0, 10, 0}, {0, -10, 0});
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-4.5f, 4.5f);
    size_t hits = 0;
    for (auto _ : state) {
        const glm::vec3 from(d(rng), 5, d(rng)), to(d(rng), -5, d(rng));
        hits += hitTestWithSegment(root, from, to).size();
    }
    state.counters["triangles"] = double(mesh->geometry()->triangleCount());
    state.counters["hitRate"] = double(hits) / double(state.iterations());
}
BENCHMARK(RayAgainstMillionTriangles)->Unit(benchmark::kMicrosecond);

void BuildHierarchyForMillionTriangles(benchmark::State& state) {
    auto mesh = makeMillionTriangleMesh();
    for (auto _ : state) {
        mesh->geometry()->setElements(mesh->geometry()->elements());  // invalidates the cache
        benchmark::DoNotOptimize(mesh->geometry()->hitCache());
    }
}
BENCHMARK(BuildHierarchyForMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
