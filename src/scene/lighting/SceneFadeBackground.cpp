#include "scene/lighting/SceneFadeBackground.h"

#include "model/scene/SceneFadeSettings.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "scene/lighting/SceneFadeImage.h"

#include <QImage>

#include <cstring>

namespace pivora {

std::optional<SceneFadeBackgroundProjection> SceneFadeBackgroundProjection::make(
    const PivoraState& state, const Node* pointOfView, const std::optional<MaterialPropertyContents>& savedContents,
    const glm::mat4& savedTransform, double savedIntensity) {
    if (!state.values().sceneFade.isEnabled || !savedContents || !pointOfView) return std::nullopt;
    SceneFadeBackgroundProjection projection;
    projection.contents = *savedContents;
    projection.contentsTransform = savedTransform;
    projection.intensity = savedIntensity;
    projection.aim(*pointOfView, state.sceneTime());
    return projection;
}

SceneFadeBackgroundProjection SceneFadeBackgroundProjection::ofScene(const Scene& scene, const Node& pointOfView,
                                                                     double sceneTime) {
    SceneFadeBackgroundProjection projection;
    projection.contents = scene.background()->contents();
    projection.contentsTransform = scene.background()->contentsTransform();
    projection.intensity = scene.background()->intensity();
    projection.aim(pointOfView, sceneTime);
    return projection;
}

void SceneFadeBackgroundProjection::aim(const Node& pointOfView, double sceneTime) {
    // The camera as it stands at that time (its animations applied, then left behind).
    auto presented = pointOfView.presentationCamera(sceneTime);
    camera = presented ? presented->copy() : nullptr;
    cameraTransform = pointOfView.presentationWorldTransform(sceneTime);
}

std::shared_ptr<const ImageData> SceneFadeBackgroundProjection::snapshotBackground(int width, int height,
                                                                                   OffscreenRenderer* renderer) const {
    auto scene = Scene::make();
    scene->background()->setContents(contents);
    scene->background()->setContentsTransform(contentsTransform);
    scene->background()->setIntensity(intensity);
    auto node = Node::make("point of view");
    node->setCamera(camera ? camera->copy() : Camera::make());
    node->setTransform(cameraTransform);
    scene->rootNode()->addChildNode(node);
    if (renderer) {
        renderer->makeCurrent();
        return renderer->snapshot(scene, node, 0, width, height);
    }
    OffscreenRenderer own;
    return own.snapshot(scene, node, 0, width, height);
}

QImage fadeRenderedFrame(const QImage& frame, const SceneFadeSettings& settings, const Scene& scene,
                         const Node& pointOfView, double sceneTime,
                         const std::optional<SceneFadeBackgroundProjection>& canvasBackground, QImage* sceneAlone,
                         OffscreenRenderer* renderer) {
    if (!settings.isEnabled || frame.isNull()) return frame;
    SceneFadeBackgroundProjection projection =
        canvasBackground ? *canvasBackground : SceneFadeBackgroundProjection::ofScene(scene, pointOfView, sceneTime);
    projection.aim(pointOfView, sceneTime);
    QImage background;
    if (const auto drawn = projection.snapshotBackground(frame.width(), frame.height(), renderer);
        drawn && drawn->isValid() && drawn->format == ImageData::Format::RGBA8) {
        background = QImage(drawn->width, drawn->height, QImage::Format_RGBA8888);
        for (int y = 0; y < drawn->height; ++y)
            std::memcpy(background.scanLine(y), drawn->bytes.data() + std::size_t(y) * std::size_t(drawn->width) * 4,
                        std::size_t(drawn->width) * 4);
    }
    // The picture without its background fades into transparency.
    if (sceneAlone && !sceneAlone->isNull())
        *sceneAlone = applySceneFade(*sceneAlone, settings).convertToFormat(sceneAlone->format());
    return applySceneFade(frame, settings, background.isNull() ? nullptr : &background).convertToFormat(frame.format());
}

bool imageMayBeTransparent(const QImage& image) {
    if (image.isNull()) return true;
    if (!image.hasAlphaChannel()) return false;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (row[x * 4 + 3] < 255) return true;
    }
    return false;
}

bool imageMayBeTransparent(const ImageData& image) {
    if (!image.isValid()) return true;
    if (image.format == ImageData::Format::RGBA32F) {
        for (std::size_t i = 3; i < image.floats.size(); i += 4)
            if (image.floats[i] < 1) return true;
        return false;
    }
    for (std::size_t i = 3; i < image.bytes.size(); i += 4)
        if (image.bytes[i] < 255) return true;
    return false;
}

bool contentsMayBeTransparent(const MaterialPropertyContents* contents) {
    if (!contents || std::holds_alternative<std::monostate>(*contents)) return true;
    if (const auto* colour = std::get_if<Color>(contents)) return colour->alpha < 1;
    if (const auto* image = std::get_if<std::shared_ptr<const ImageData>>(contents))
        return !*image || imageMayBeTransparent(**image);
    // A number is no picture; a video or a GPU texture cannot be looked at here.
    return true;
}

}  // namespace pivora
