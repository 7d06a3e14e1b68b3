#include "export/MovieRenderPlan.h"

#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "export/StillRenderError.h"
#include "platform/foundation/Log.h"

#include <cmath>

namespace pivora {

std::int64_t maximumTextureDimension(int rendererMaximumTextureSize) {
    return rendererMaximumTextureSize >= 16384 ? 16384 : 8192;
}

MovieRenderPlan planMovieRender(const RenderConfig& config, const MovieRenderFacts& facts) {
    const RenderMode mode = config.mode.get();
    if (facts.screensLighting && mode != RenderMode::mov)
        throw StillRenderError::unsupported("Screens lighting requires a Cinema image or movie export.");
    if (!facts.hasGPU) throw StillRenderError::unsupported("Movie export requires a GPU.");
    MovieRenderPlan plan;
    plan.size = config.validateMovieSize(facts.aspectRatio.get(), facts.maximumTextureDimension);
    plan.duration = facts.totalDuration;
    plan.appStoreAudio = facts.aspectRatio && isAppStoreCategory(facts.aspectRatio->category);
    const bool forceOffscreen = facts.documentName.find("-withMR") != std::string::npos;
    if (mode == RenderMode::mov && (config.movieEngine.get() == MovieRenderEngine::pathtracing || facts.screensLighting)) {
        plan.kind = MovieRendererKind::pathTraced;
    } else if (mode == RenderMode::mov && !forceOffscreen) {
        logDebug("MakeEngine: Quorin. ");
        plan.kind = MovieRendererKind::realtime;
    } else {
        logDebug("MakeEngine: Falling back. mode: " + caseName(mode) + " force: " + (forceOffscreen ? "true" : "false"));
        plan.kind = MovieRendererKind::offscreen;
        const double fps = config.fps.get();
        plan.offscreenDuration = facts.totalDuration - 1.0 / fps;
        plan.totalFrames = static_cast<std::int64_t>(std::round(fps * facts.totalDuration));
        plan.framesOnDisk = facts.totalDuration >= 480;
        logDebug(plan.framesOnDisk ? "MR: rendering on disk" : "MR: rendering in RAM");
    }
    return plan;
}

}  // namespace pivora
