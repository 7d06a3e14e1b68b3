#include "ui/export/StillExport.h"

#include "document/Shared.h"
#include "export/OutputPixelSize.h"
#include "export/OutputRatio.h"
#include "export/SnapshotEncoding.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/gpu/GLContext.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/gpu/RenderTypes.h"
#include "platform/graphics/ImageRef.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/lighting/SceneFadeBackground.h"
#include "scene/lighting/SceneFadePass.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/StateValueTypes.h"
#include "state/services/StateServices.h"
#include "ui/export/CinemaStill.h"

#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pivora {

ExportServices& ExportServices::shared() {
    static ExportServices services;
    return services;
}

const std::string& movieRenderingUnavailableSentence() {
    static const std::string sentence =
        "Movies, image sequences and Lottie files cannot be rendered yet: this version of Pivora does not include the "
        "movie renderer. Still images can be exported with the Image button.";
    return sentence;
}

const std::string& cinemaStillUnavailableSentence() {
    static const std::string sentence =
        "Blender stills are not part of this version of Pivora. Choose Pivora or Pivora Cinema as the renderer.";
    return sentence;
}

namespace {

std::string builtInSceneFor(const DeviceMetadata& metadata) {
    const auto& names = builtInDeviceSceneNames();
    if (metadata.model) {
        std::string model = *metadata.model;
        std::transform(model.begin(), model.end(), model.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        for (const auto& name : names)
            if (model.find(name) != std::string::npos) return name;
    }
    if (metadata.poseProfile) {
        switch (metadata.poseProfile->family) {
        case DevicePoseProfile::Family::phone: return "phone";
        case DevicePoseProfile::Family::tablet: return "tablet";
        case DevicePoseProfile::Family::laptop: return "laptop";
        case DevicePoseProfile::Family::duo: return "foldable";
        case DevicePoseProfile::Family::monitor: return "monitor";
        }
    }
    return "phone";
}

QImage toQImage(const ImageData& data) {
    QImage image(data.width, data.height, QImage::Format_RGBA8888);
    for (int y = 0; y < data.height; ++y)
        std::memcpy(image.scanLine(y), data.bytes.data() + std::size_t(y) * data.width * 4, std::size_t(data.width) * 4);
    return image;
}

OffscreenRenderer& stillRenderer() {
    // One renderer for the process: its programs are compiled once.
    static OffscreenRenderer* renderer = new OffscreenRenderer();
    renderer->makeCurrent();
    return *renderer;
}

}  // namespace

int exportRendererMaximumTextureSize() { return stillRenderer().capabilities().maxTextureSize; }

StillScene documentStillScene(const PivoraState& state) {
    StillScene still;
    still.scene = Scene::make();
    still.sceneTime = state.sceneTime();
    const auto& background = state.values().sceneBackgroundContents;
    if (background.contentType == MaterialContents::ContentType::transparent)
        still.scene->background()->setContents(Color::srgb(0, 0, 0, 0));
    else if (background.contentType == MaterialContents::ContentType::color)
        still.scene->background()->setContents(background.colorSettings.color);
    else
        still.scene->background()->setContents(Color::srgb(1, 1, 1));

    // The shown devices side by side, each drawn with the built-in design that matches it.
    const auto& devices = state.values().shownDevices;
    double x = 0, tallest = 0.1;
    std::vector<std::shared_ptr<Node>> placed;
    for (const auto& device : devices) {
        if (!device) continue;
        auto built = generateBuiltInDeviceScene(builtInSceneFor(device->metadata()));
        auto root = Node::make("export-device");
        for (const auto& child : built.scene->rootNode()->childNodes()) root->addChildNode(child->clone());
        const auto box = root->boundingBox();
        const double width = box.max.x - box.min.x;
        tallest = std::max<double>(tallest, box.max.y - box.min.y);
        root->setPosition({float(x + width / 2 - (box.min.x + box.max.x) / 2), float(-(box.min.y + box.max.y) / 2), 0.f});
        x += width * 1.15;
        placed.push_back(root);
        still.scene->rootNode()->addChildNode(root);
    }
    for (const auto& node : placed) node->setPosition(node->position() - glm::vec3(float((x / 1.15) / 2), 0, 0));
    const double span = std::max(tallest, x / 1.15 / 1.6);

    auto camera = Node::make("export-camera");
    camera->setCamera(Camera::make());
    camera->camera()->fieldOfView = 30;
    camera->camera()->zNear = 0.01;
    const double distance = span / 2 / std::tan(glm::radians(15.0)) * 1.25;
    camera->setPosition({0, 0, float(std::max(distance, 0.2))});
    camera->look({0, 0, 0});
    still.scene->rootNode()->addChildNode(camera);
    still.pointOfView = camera;

    auto key = Node::make("export-key-light");
    key->setLight(Light::make(Light::Type::Directional));
    key->setPosition({1, 2, 3});
    key->look({0, 0, 0});
    still.scene->rootNode()->addChildNode(key);
    auto fill = Node::make("export-fill-light");
    auto ambient = Light::make(Light::Type::Ambient);
    ambient->intensity = 400;
    fill->setLight(ambient);
    still.scene->rootNode()->addChildNode(fill);
    return still;
}

PreparedStill prepareStill(const std::shared_ptr<Shared>& shared, const SnapshotConfig& config) {
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!state) throw Error("There is no open document to export. Open a document and try again.");
    const PixelSize size = pixelSize(config.preferredResolution, state->values().aspectRatio.get());
    PreparedStill prepared;
    prepared.width = int(std::lround(size.width));
    prepared.height = int(std::lround(size.height));
    auto& services = ExportServices::shared();
    std::optional<StillScene> scene = services.stillScene ? services.stillScene(shared) : std::nullopt;
    prepared.scene = scene ? *scene : documentStillScene(*state);
    prepared.screensLit = state->values().lightSource == SceneLightSource::screens;
    prepared.overlays = overlayFrameContent(*state);
    prepared.fade = state->values().sceneFade;
    if (prepared.fade.isEnabled)
        prepared.fadeBackground = SceneFadeBackgroundProjection::fromCanvas(prepared.scene.pointOfView.get(), *state);
    return prepared;
}

QImage withSceneFade(const QImage& image, const PreparedStill& prepared, QImage* sceneAlone) {
    const auto& still = prepared.scene;
    if (!prepared.fade.isEnabled || !still.scene || !still.pointOfView) return image;
    return fadeRenderedFrame(image, prepared.fade, *still.scene, *still.pointOfView, still.sceneTime,
                             prepared.fadeBackground, sceneAlone);
}

QImage withOverlays(QImage image, const PreparedStill& prepared, const QImage* sceneAlone) {
    compositeOverlays(image, prepared.overlays, prepared.scene.sceneTime, {}, {}, sceneAlone);
    return image;
}

QImage renderStill(const std::shared_ptr<Shared>& shared, const SnapshotConfig& config,
                   const std::function<void(double)>& progress, const std::atomic<bool>* cancel,
                   std::optional<std::pair<int, int>> size) {
    const PreparedStill prepared = prepareStill(shared, config);
    const int width = size ? size->first : prepared.width;
    const int height = size ? size->second : prepared.height;
    auto& services = ExportServices::shared();
    if (config.renderer != StillRenderEngine::realtime) {
        if (!services.renderCinemaStill) throw Error(cinemaStillUnavailableSentence());
        CinemaStillRequest request;
        request.screensLit = prepared.screensLit;
        request.progress = progress;
        request.cancel = cancel;
        QImage sceneAlone;
        if (hasBehindOverlaysAt(prepared.overlays, prepared.scene.sceneTime)) request.sceneAlone = &sceneAlone;
        QImage image =
            withSceneFade(services.renderCinemaStill(prepared.scene, config, width, height, request), prepared, &sceneAlone);
        return withOverlays(std::move(image), prepared, sceneAlone.isNull() ? nullptr : &sceneAlone);
    }
    auto& renderer = stillRenderer();
    applySceneFadePass(renderer.renderer(), prepared.fade);
    const int limit = renderer.capabilities().maxTextureSize;
    if (width < 1 || height < 1 || (limit > 0 && (width > limit || height > limit)))
        throw Error("The image size " + std::to_string(width) + " × " + std::to_string(height) +
                    " pixels is more than this computer's graphics can render (" + std::to_string(limit) +
                    " pixels a side). Choose a smaller size.");
    const auto image =
            renderer.snapshot(prepared.scene.scene, prepared.scene.pointOfView, prepared.scene.sceneTime, width, height, 4);
    if (!image || !image->isValid()) throw Error("The image could not be rendered. Try again with a smaller size.");
    if (hasBehindOverlaysAt(prepared.overlays, prepared.scene.sceneTime)) {
        // Overlays behind the devices go between the scene and its background.
        FrameRequest request;
        request.scene = prepared.scene.scene;
        request.pointOfView = prepared.scene.pointOfView;
        request.sceneTime = prepared.scene.sceneTime;
        request.width = width;
        request.height = height;
        request.sampleCount = 4;
        request.drawsBackground = false;
        if (auto alone = renderer.render(request); alone && alone->isValid()) {
            const QImage sceneAlone = toQImage(*alone);
            return withOverlays(toQImage(*image), prepared, &sceneAlone);
        }
    }
    return withOverlays(toQImage(*image), prepared);
}

bool documentBackgroundIsTransparent(const PivoraState& state) {
    return state.values().sceneBackgroundContents.contentType == MaterialContents::ContentType::transparent;
}

bool hasTransparency(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (line[x * 4 + 3] != 255) return true;
    }
    return false;
}

std::filesystem::path saveStill(const std::shared_ptr<Shared>& shared, const QImage& image,
                                const std::filesystem::path& destination, const SnapshotConfig& config) {
    const auto written = encodeSnapshotImage(image, destination, config);
    logDebug("export: still written to " + written.string());
    if (auto state = shared ? shared->pivoraState() : nullptr) {
        RenderedImage rendered;
        rendered.image = makeImageRef(image);
        rendered.url = written.string();
        rendered.hasTransparency = hasTransparency(image);
        for (const auto& device : state->values().shownDevices)
            if (device) rendered.devicesOnScene.push_back(device->metadata().model.value_or("Device"));
        state->mutableValues().lastSnapshot = rendered;
    }
    return written;
}

std::filesystem::path exportStill(const std::shared_ptr<Shared>& shared, const std::filesystem::path& destination,
                                  const SnapshotConfig& config, const std::function<void(double)>& progress,
                                  const std::atomic<bool>* cancel) {
    struct Activity {
        std::shared_ptr<Shared> shared;
        explicit Activity(std::shared_ptr<Shared> hub) : shared(std::move(hub)) {
            if (auto& tell = ExportServices::shared().stillExportActivity) tell(shared, true);
        }
        ~Activity() {
            if (auto& tell = ExportServices::shared().stillExportActivity) tell(shared, false);
        }
    } activity(shared);
    return saveStill(shared, renderStill(shared, config, progress, cancel), destination, config);
}

}  // namespace pivora
