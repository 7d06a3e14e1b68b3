#include "ui/export/CinemaStill.h"

#include "export/SnapshotConfig.h"
#include "export/StillRenderError.h"
#include "platform/foundation/Log.h"
#include "platform/raytrace/PathTracer.h"
#include "render/CyclesStill.h"
#include "render/PathTracedStill.h"
#include "render/StillRenderScene.h"
#include "ui/canvas/MultiSnapshotBatch.h"
#include "ui/export/StillExport.h"

namespace pivora {

QImage renderCinemaStill(const StillScene& still, const SnapshotConfig& config, int width, int height,
                         const CinemaStillRequest& request) {
    if (!still.scene || !still.pointOfView) throw StillRenderError::unsupported("The scene has no render camera.");
    if (config.renderer == StillRenderEngine::cycles) return renderCyclesStill(still, config, width, height, request);
    if (!raytrace::pathTracerAvailable()) throw StillRenderError::unsupported(cinemaUnavailableSentence());
    SceneTraceRequest trace;
    trace.sceneTime = still.sceneTime;
    trace.width = width;
    trace.height = height;
    trace.quality = stillRenderPreset(config.quality, config.customSamples, config.customDenoising);
    trace.screensLit = request.screensLit;
    trace.progress = request.progress;
    trace.cancel = request.cancel;
    trace.preview = request.preview;
    trace.sceneAlone = request.sceneAlone;
    logDebug("cinema: tracing " + std::to_string(width) + "x" + std::to_string(height) + " at " +
             std::to_string(trace.quality.samples) + " samples");
    return traceSceneImage(*still.scene, *still.pointOfView, trace);
}

QImage renderCyclesStill(const StillScene& still, const SnapshotConfig& config, int width, int height,
                         const CinemaStillRequest& request) {
    const auto blender = requireBlender(locateBlender());
    SceneTraceRequest trace;
    trace.sceneTime = still.sceneTime;
    trace.width = width;
    trace.height = height;
    trace.quality = stillRenderPreset(config.quality, config.customSamples, config.customDenoising);
    trace.screensLit = request.screensLit;
    trace.cancel = request.cancel;
    const StillRenderScene captured = captureTraceScene(*still.scene, *still.pointOfView, trace);
    CyclesRunSettings run;
    run.samples = trace.quality.samples;
    run.denoising = trace.quality.denoising;
    run.progress = request.progress;
    run.cancel = request.cancel;
    logDebug("cycles: rendering " + std::to_string(width) + "x" + std::to_string(height) + " with " + blender.string());
    QImage picture = runBlender(captured, blender, run);
    if (request.sceneAlone) *request.sceneAlone = picture;
    return composeOverBackground(*still.scene, std::move(picture));
}

const std::string& cinemaUnavailableSentence() {
    static const std::string sentence = "Pivora Cinema could not start its path tracer on this computer.";
    return sentence;
}

void installCinemaStillRenderer() {
    installMultiSnapshotBatch();
    auto& services = ExportServices::shared();
    services.pathTracerAvailable = [] { return raytrace::pathTracerAvailable(); };
    services.renderCinemaStill = [](const StillScene& still, const SnapshotConfig& config, int width, int height,
                                    const CinemaStillRequest& request) {
        return renderCinemaStill(still, config, width, height, request);
    };
}

}  // namespace pivora
