#include "ui/export/CinemaStill.h"

#include "export/SnapshotConfig.h"
#include "export/StillRenderError.h"
#include "platform/foundation/Log.h"
#include "platform/raytrace/PathTracer.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "render/PathTracedStill.h"
#include "render/StillRenderScene.h"
#include "ui/export/StillExport.h"

#include <QPainter>

namespace pivora {

namespace {

// The light-emitting screens of the scene's devices: their screen materials, found by name.
std::set<const Material*> screenMaterials(const Scene& scene) {
    std::set<const Material*> found;
    scene.rootNode()->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
        if (node->geometry())
            for (const auto& material : node->geometry()->materials())
                if (material && material->name() == "Screen") found.insert(material.get());
        return true;
    });
    return found;
}

}  // namespace

QImage renderCinemaStill(const StillScene& still, const SnapshotConfig& config, int width, int height,
                         const CinemaStillRequest& request) {
    if (config.renderer == StillRenderEngine::cycles) throw Error(cinemaStillUnavailableSentence());
    if (!still.scene || !still.pointOfView) throw StillRenderError::unsupported("The scene has no render camera.");
    if (!raytrace::pathTracerAvailable())
        throw StillRenderError::unsupported("Pivora Cinema could not start its path tracer on this computer.");
    still.scene->updateAtTime(still.sceneTime, still.pointOfView.get());
    StillCaptureOptions options;
    options.sceneTime = still.sceneTime;
    options.width = width;
    options.height = height;
    if (request.screensLit) options.screenLightMaterials = screenMaterials(*still.scene);
    if (request.cancel) options.isCancelled = [cancel = request.cancel] { return cancel->load(); };
    const StillRenderScene captured = captureStillRenderScene(*still.scene, *still.pointOfView, options);

    const auto background = still.scene->background()->contents();
    const auto* backgroundColor = std::get_if<Color>(&background);
    const auto preset = stillRenderPreset(config.quality, config.customSamples, config.customDenoising);
    StillTraceSettings trace;
    trace.samples = preset.samples;
    // An image behind the scene is the environment seen directly; a colour is laid in afterwards.
    trace.transparentBackground = !std::holds_alternative<std::shared_ptr<const ImageData>>(background);
    trace.progress = request.progress;
    trace.cancel = request.cancel;
    logDebug("cinema: tracing " + std::to_string(width) + "x" + std::to_string(height) + " at " +
             std::to_string(preset.samples) + " samples");
    QImage image = makeStillImage(renderStillScene(captured, trace), preset.denoising);
    if (request.cancel && request.cancel->load()) throw StillRenderCancelled();
    if (backgroundColor && backgroundColor->alpha > 0) {
        QImage composed(image.size(), QImage::Format_RGBA8888);
        composed.fill(QColor::fromRgbF(float(backgroundColor->red), float(backgroundColor->green),
                                       float(backgroundColor->blue), float(backgroundColor->alpha)));
        QPainter painter(&composed);
        painter.drawImage(0, 0, image);
        painter.end();
        return composed;
    }
    return image;
}

void installCinemaStillRenderer() {
    auto& services = ExportServices::shared();
    services.pathTracerAvailable = raytrace::pathTracerAvailable();
    services.renderCinemaStill = [](const StillScene& still, const SnapshotConfig& config, int width, int height,
                                    const CinemaStillRequest& request) {
        return renderCinemaStill(still, config, width, height, request);
    };
}

}  // namespace pivora
