#include "scene/lighting/SceneFadeBackground.h"

#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QImage>

namespace pivora {

std::optional<SceneFadeBackgroundProjection> SceneFadeBackgroundProjection::make(
    const PivoraState& state, const Node* pointOfView, const std::optional<MaterialPropertyContents>& savedContents,
    const glm::mat4& savedTransform) {
    if (!state.values().sceneFade.isEnabled || !savedContents || !pointOfView) return std::nullopt;
    SceneFadeBackgroundProjection projection;
    projection.contents = *savedContents;
    projection.contentsTransform = savedTransform;
    if (pointOfView->camera()) projection.camera = pointOfView->camera()->copy();
    projection.cameraTransform = pointOfView->worldTransform();
    return projection;
}

std::shared_ptr<const ImageData> SceneFadeBackgroundProjection::snapshotBackground(int width, int height) const {
    auto scene = Scene::make();
    scene->background()->setContents(contents);
    scene->background()->setContentsTransform(contentsTransform);
    auto node = Node::make("point of view");
    node->setCamera(camera ? camera : Camera::make());
    node->setTransform(cameraTransform);
    scene->rootNode()->addChildNode(node);
    OffscreenRenderer renderer;
    return renderer.snapshot(scene, node, 0, width, height);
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
