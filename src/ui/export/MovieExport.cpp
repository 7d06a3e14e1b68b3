#include "ui/export/MovieExport.h"

#include "document/Shared.h"
#include "export/MovieRenderPlan.h"
#include "export/RenderConfig.h"
#include "platform/foundation/Error.h"
#include "render/OffscreenMovieRenderer.h"
#include "state/PivoraState.h"
#include "ui/export/StillExport.h"
#include "platform/foundation/DispatchQueue.h"
#include "render/RenderTimer.h"
#include "ui/shell/ShellAnalytics.h"

#include <nlohmann/json.hpp>

namespace pivora {

std::shared_ptr<TimelineRenderer> makeMovieRenderer(const MovieRenderRequest& request) {
    auto state = request.shared ? request.shared->pivoraState() : nullptr;
    if (!state || !request.config) throw Error("There is no open document to export. Open a document and try again.");
    // Cinema movies (and screen-lit ones) need the path-traced movie renderer, which this build does
    // not have; making them with the real-time renderer instead would give a different movie.
    if (request.plan.kind == MovieRendererKind::pathTraced) throw Error(cinemaMovieUnavailableSentence());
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
    return std::make_shared<OffscreenMovieRenderer>(movieRenderJob(*request.config, request.plan, request.shared,
                                                                   request.destination, std::move(scene),
                                                                   documentBackgroundIsTransparent(*state)));
}

const std::string& cinemaMovieUnavailableSentence() {
    static const std::string sentence =
        "Cinema movies cannot be rendered yet: this version of Pivora does not include the path-traced movie "
        "renderer. Choose the real-time engine in the export settings, and use Cinema for still images.";
    return sentence;
}

void installMovieRenderers() {
    ExportServices::shared().makeMovieRenderer = makeMovieRenderer;
    // Export events reach the application's analytics on the main queue.
    RenderTimer::defaultLog() = [](const std::string& event, const nlohmann::json& properties) {
        DispatchQueue::main().async([event, properties] { ShellAnalytics::track(event, properties); });
    };
}

}  // namespace pivora
