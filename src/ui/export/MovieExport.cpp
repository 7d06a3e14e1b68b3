#include "ui/export/MovieExport.h"

#include "document/Shared.h"
#include "export/MovieRenderPlan.h"
#include "export/RenderConfig.h"
#include "platform/foundation/Error.h"
#include "render/OffscreenMovieRenderer.h"
#include "state/PivoraState.h"
#include "ui/export/StillExport.h"
#include "ui/export/CinemaStill.h"
#include "platform/raytrace/PathTracer.h"
#include "state/PivoraStateValues.h"
#include "platform/foundation/DispatchQueue.h"
#include "render/RenderTimer.h"
#include "ui/shell/ShellAnalytics.h"

#include <nlohmann/json.hpp>

namespace pivora {

std::shared_ptr<TimelineRenderer> makeMovieRenderer(const MovieRenderRequest& request) {
    auto state = request.shared ? request.shared->pivoraState() : nullptr;
    if (!state || !request.config) throw Error("There is no open document to export. Open a document and try again.");
    // Cinema movies (and screen-lit ones) are path traced; made by the real-time renderer instead they
    // would be a different movie, so they fail where the path tracer cannot start.
    const bool traced = request.plan.kind == MovieRendererKind::pathTraced;
    if (traced && !raytrace::pathTracerAvailable()) throw Error(cinemaUnavailableSentence());
    std::weak_ptr<Shared> weak = request.shared;
    auto scene = [weak]() -> MovieScene {
        auto hub = weak.lock();
        auto state = hub ? hub->pivoraState() : nullptr;
        if (!state) return {};
        std::optional<StillScene> still;
        if (auto& supplied = ExportServices::shared().stillScene) still = supplied(hub);
        if (!still) still = documentStillScene(*state);
        return {still->scene, still->pointOfView};
    };
    auto job = movieRenderJob(*request.config, request.plan, request.shared, request.destination, std::move(scene),
                              documentBackgroundIsTransparent(*state));
    if (traced) {
        const auto quality = request.config->moviePathtracingQuality.get();
        job.pathTraced = MovieRenderJob::PathTracedFrames{MoviePathtracingQuality::normalizedSamples(quality.samples),
                                                          quality.denoising,
                                                          state->values().lightSource == SceneLightSource::screens};
        job.timing.pathtracingSamples = job.pathTraced->samples;
        job.timing.denoising = rawValue(quality.denoising);
    }
    return std::make_shared<OffscreenMovieRenderer>(std::move(job));
}

void installMovieRenderers() {
    ExportServices::shared().makeMovieRenderer = makeMovieRenderer;
    // Export events reach the application's analytics on the main queue.
    RenderTimer::defaultLog() = [](const std::string& event, const nlohmann::json& properties) {
        DispatchQueue::main().async([event, properties] { ShellAnalytics::track(event, properties); });
    };
}

}  // namespace pivora
