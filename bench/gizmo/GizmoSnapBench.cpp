// A gizmo move among devices: the snap capture at the press and one drag update (surface contacts,
// canvas lines, alignment with every peer, equal spacing) as the pointer moves. Sizes: six generated
// devices with a box prop and a floor (×1), the same repeated ten and a hundred times (×10, ×100:
// more peers, so more alignment and spacing targets and more surface contacts).
#include "canvas/gizmo/TransformGizmoOverlayGeometry.h"
#include "canvas/gizmo/TransformGizmoSnapping.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "model/devices/DeviceModel.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/devices/Device.h"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace pivora;

namespace {

const char* const kDesigns[] = {"phone-island", "phone-punch", "tablet", "laptop", "monitor", "watch"};

struct GizmoScene {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> camera = Node::make("Camera");
    std::vector<BuiltInDeviceScene> generated;
    std::vector<std::shared_ptr<Device>> devices;

    explicit GizmoScene(int copies) {
        camera->setCamera(std::make_shared<Camera>());
        camera->camera()->zFar = 10000;
        camera->setPosition({150, 40, 400});
        scene->rootNode()->addChildNode(camera);
        // Rows of six devices, 30 units apart, one row behind the other (centimetre scale).
        for (int copy = 0; copy < copies; ++copy) {
            for (int i = 0; i < 6; ++i) {
                generated.push_back(generateBuiltInDeviceScene(kDesigns[i]));
                auto node = generated.back().scene->rootNode()->childNodes().front();
                node->setScale(glm::vec3(100));
                auto device = place(node, {float(i) * 60.0f, 30.0f, -float(copy) * 40.0f});
                device->publishedMetadata = generated.back().metadata;
                device->attach(node, deviceModelForNode(node));
            }
            auto box = Node::make(BoxGeometry::make(40, 20, 40), "Box");
            auto prop = place(box, {20, 10, -float(copy) * 40.0f});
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
        // The moving device's meshes are ready, as after its first drag.
        std::atomic<bool> cancelled{false};
        const auto& model = devices.front()->deviceModel();
        DevicePoseBodyBounds::prepareContactMeshes(devices.front()->deviceNode(),
                                                   model && model->nodes ? model->nodes->shadow : nullptr, cancelled);
    }
    std::shared_ptr<Device> place(const std::shared_ptr<Node>& node, glm::vec3 position) {
        auto transform = Node::make("transform");
        transform->setPosition(position);
        scene->rootNode()->addChildNode(transform);
        transform->addChildNode(node);
        devices.push_back(Device::make());
        return devices.back();
    }
    std::shared_ptr<Node> moving() const { return devices.front()->deviceNode()->parent(); }
    GizmoViewport viewport() const { return {camera, 1280, 720, 0}; }
    // A free move in the view plane: one point of pointer travel, one point on screen.
    TranslationDragState drag() const {
        const auto vp = viewport();
        const glm::vec3 start = moving()->worldPosition();
        const auto p = *vp.projectRaw(start);
        TranslationDragState drag;
        drag.pointerStart = {p.x, p.y};
        drag.worldPositionStart = glm::dvec3(start);
        drag.worldDeltaPerScreenX = glm::dvec3(*vp.unproject({p.x + 1, p.y, p.z}) - *vp.unproject(p));
        drag.worldDeltaPerScreenY = glm::dvec3(*vp.unproject({p.x, p.y + 1, p.z}) - *vp.unproject(p));
        return drag;
    }
    std::optional<TranslationSnapState> capture() const {
        return captureTranslationSnap(devices, moving(), viewport(), drag(), false, nullptr);
    }
};

void BM_SnapCapture(benchmark::State& state) {
    GizmoScene scene(int(state.range(0)));
    size_t targets = 0;
    for (auto _ : state) {
        auto snap = scene.capture();
        if (!snap) {
            state.SkipWithError("no snap state");
            return;
        }
        targets = snap->targets.size();
        benchmark::DoNotOptimize(snap);
    }
    state.counters["devices"] = double(scene.devices.size());
    state.counters["targets"] = double(targets);
}
BENCHMARK(BM_SnapCapture)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// One pointer event of the move: the proposed position swept across the scene and back, so the
// update acquires, holds and lets go of targets as a hand would.
void BM_DragUpdate(benchmark::State& state) {
    GizmoScene scene(int(state.range(0)));
    auto snap = scene.capture();
    if (!snap) {
        state.SkipWithError("no snap state");
        return;
    }
    const auto drag = scene.drag();
    int step = 0;
    for (auto _ : state) {
        const double t = double(step++ % 400);
        const glm::dvec2 pointer = drag.pointerStart + glm::dvec2(t < 200 ? t : 400 - t, 0.3 * (t < 200 ? t : 400 - t));
        auto result = applyTranslationSnap(*snap, drag, false, false, drag.proposedPosition(pointer));
        benchmark::DoNotOptimize(result);
    }
    state.counters["targets"] = double(snap->targets.size());
    state.counters["contacts"] = double(snap->surfaces ? snap->surfaces->contactCount() : 0);
}
BENCHMARK(BM_DragUpdate)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
