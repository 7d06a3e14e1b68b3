// Switching the environment preset of an open scene: the new map is read from the environment
// cache and decoded, handed to the scene, and the next frame prefilters it (diffuse light and the
// glossy mip chain) while it draws a device-sized scene at 640×360 with the renderer's own
// settings. Measured with cached maps 512, 1620 and 5120 pixels wide (1, 10 and 100 times the
// pixels; the built-in maps are 1024 wide).
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>

#include "model/materials/MaterialContents.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/lighting/EnvironmentMaps.h"
#include "scene/lighting/SceneEnvironment.h"
#include "scene/lighting/SceneLighting.h"

using namespace pivora;

namespace {

std::shared_ptr<Scene> deviceScene(std::shared_ptr<Node>& camera) {
    auto scene = Scene::make();
    auto body = BoxGeometry::make(0.7, 1.5, 0.08, 0.08);
    auto metal = Material::make();
    metal->setLightingModel(LightingModel::PhysicallyBased);
    metal->diffuse()->setContents(Color::srgb(0.8, 0.8, 0.82));
    metal->metalness()->setContents(1.0);
    metal->roughness()->setContents(0.3);
    body->setFirstMaterial(metal);
    scene->rootNode()->addChildNode(Node::make(body, "device"));
    camera = Node::make("camera");
    camera->setCamera(Camera::make());
    camera->setPosition({0, 0.3f, 3});
    camera->look({0, 0, 0});
    scene->rootNode()->addChildNode(camera);
    return scene;
}

void SwitchEnvironmentPreset(benchmark::State& run) {
    const int width = int(run.range(0));
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
    const std::vector<std::string> ids{"ref.hdr", "studio_small_03_4k.jpg", "spruit_sunrise_8k.jpg"};
    for (const auto& id : ids) {
        const auto bytes = encodeRadianceHDR(*drawBuiltInEnvironmentMap(id, width));
        std::ofstream(SceneEnvironment::cacheFolder() / id, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    OffscreenRenderer renderer;
    std::shared_ptr<Node> camera;
    auto scene = deviceScene(camera);
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::environmentPreset;
    std::size_t next = 0;
    for (auto _ : run) {
        contents.environmentPresetSettings.environmentPresetId = ids[next++ % ids.size()];
        applyLightingRenderables(*scene, makeLightingRenderables(contents, true));
        auto frame = renderer.snapshot(scene, camera, 0, 640, 360);
        if (!frame) run.SkipWithError("no frame");
        benchmark::DoNotOptimize(frame);
    }
    run.counters["map pixels"] = double(width) * double(width / 2);
}
BENCHMARK(SwitchEnvironmentPreset)->Arg(512)->Arg(1620)->Arg(5120)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The frame alone with an unchanged environment, to tell switching from drawing.
void DrawWithUnchangedEnvironment(benchmark::State& run) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
    OffscreenRenderer renderer;
    std::shared_ptr<Node> camera;
    auto scene = deviceScene(camera);
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::environmentPreset;
    applyLightingRenderables(*scene, makeLightingRenderables(contents, true));
    for (auto _ : run) benchmark::DoNotOptimize(renderer.snapshot(scene, camera, 0, 640, 360));
}
BENCHMARK(DrawWithUnchangedEnvironment)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installSceneAssemblyHooks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
