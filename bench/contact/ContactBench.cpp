// Surface snapping at drag start and per drag step, over the generated device designs. Sizes: the
// six-device scene with one box prop and a floor (×1), and the same repeated ten and a hundred times
// (×10, ×100: more devices, more props and so more candidate faces).
#include "model/devices/BuiltInDeviceScenes.h"
#include "model/devices/DeviceModel.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/contact/SceneSurfaceSnapSession.h"
#include "scene/devices/Device.h"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace pivora;

namespace {

const char* const kDesigns[] = {"phone-island", "phone-punch", "tablet", "laptop", "monitor", "watch"};

struct ContactScene {
    std::shared_ptr<Scene> scene = Scene::make();
    std::vector<BuiltInDeviceScene> generated;
    std::vector<std::shared_ptr<Device>> devices;

    explicit ContactScene(int copies) {
        for (int copy = 0; copy < copies; ++copy) {
            for (int i = 0; i < 6; ++i) {
                generated.push_back(generateBuiltInDeviceScene(kDesigns[i]));
                auto node = generated.back().scene->rootNode()->childNodes().front();
                auto device = place(node, {float(i) * 0.6f, 0.3f, float(copy) * 0.8f});
                device->publishedMetadata = generated.back().metadata;
                device->attach(node, deviceModelForNode(node));
            }
            auto box = Node::make(BoxGeometry::make(0.4, 0.2, 0.4), "Box");
            auto prop = place(box, {0.2f, 0.1f, float(copy) * 0.8f});
            auto metadata = DeviceMetadata::makeDefault();
            metadata.propKind = ScenePropKind::box;
            prop->publishedMetadata = metadata;
            prop->attach(box, nullptr);
            prop->connected = true;
        }
        auto floorNode = Node::make(FloorGeometry::make(), "Floor");
        auto floor = place(floorNode, {0, 0, 0});
        auto metadata = DeviceMetadata::makeDefault();
        metadata.propKind = ScenePropKind::floor;
        floor->publishedMetadata = metadata;
        floor->attach(floorNode, nullptr);
        floor->connected = true;
    }
    std::shared_ptr<Device> place(const std::shared_ptr<Node>& node, glm::vec3 position) {
        auto transform = Node::make("transform");
        transform->setPosition(position);
        scene->rootNode()->addChildNode(transform);
        transform->addChildNode(node);
        devices.push_back(Device::make());
        return devices.back();
    }
    std::shared_ptr<Node> shadowOf(const Device& device) const {
        const auto& model = device.deviceModel();
        return model && model->nodes ? model->nodes->shadow : nullptr;
    }
    // The hierarchies of the six devices of the first copy, as a drag start on a cold cache needs.
    void prepareFirstSix() {
        std::atomic<bool> cancelled{false};
        for (int i = 0; i < 6; ++i)
            DevicePoseBodyBounds::prepareContactMeshes(devices[size_t(i)]->deviceNode(), shadowOf(*devices[size_t(i)]), cancelled);
    }
    std::optional<SceneSurfaceSnapSession> begin() const {
        SceneSurfaceSnapSession::Projection projection{
            [](const glm::vec3& p) -> std::optional<glm::vec2> { return glm::vec2(p.x, p.y) * 1000.0f; },
            [](const glm::vec3&) -> std::optional<float> { return 0.001f; }};
        return SceneSurfaceSnapSession::begin(*devices.front(), devices,
                                              SceneSurfaceSnapSession::Constraint::plane({0, 0, 1}), projection,
                                              std::nullopt, nullptr);
    }
};

// Drag start on a cold cache: build the six devices' hierarchies, then begin the session (body
// snapshot, candidate faces, one finite query per box face).
void BM_DragStartColdCache(benchmark::State& state) {
    const int copies = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ContactScene scene(copies);
        state.ResumeTiming();
        scene.prepareFirstSix();
        auto session = scene.begin();
        if (!session) state.SkipWithError("no session");
        benchmark::DoNotOptimize(session);
    }
    state.counters["faces"] = double(copies * 6 + 1);
}
BENCHMARK(BM_DragStartColdCache)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Drag start with the meshes already contact-ready (the usual case after the first drag).
void BM_DragStartSession(benchmark::State& state) {
    ContactScene scene(int(state.range(0)));
    scene.prepareFirstSix();
    for (auto _ : state) {
        auto session = scene.begin();
        if (!session) state.SkipWithError("no session");
        benchmark::DoNotOptimize(session);
    }
}
BENCHMARK(BM_DragStartSession)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// One drag step: every prepared contact evaluated at a new proposed position.
void BM_DragUpdate(benchmark::State& state) {
    ContactScene scene(int(state.range(0)));
    scene.prepareFirstSix();
    auto session = scene.begin();
    if (!session) {
        state.SkipWithError("no session");
        return;
    }
    const glm::vec3 start = scene.devices.front()->deviceNode()->parent()->worldPosition();
    int step = 0;
    for (auto _ : state) {
        const float t = float(step++ % 200) / 200.0f;
        auto result = session->update(false, start + glm::vec3(0.3f * t, -0.35f * t, 0));
        benchmark::DoNotOptimize(result);
    }
    state.counters["contacts"] = double(session->contactCount());
}
BENCHMARK(BM_DragUpdate)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
