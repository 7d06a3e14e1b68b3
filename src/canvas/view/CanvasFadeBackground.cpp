// The fade's background as the document's canvas shows it, for renders made away from the canvas.
// The canvas draws the fade inside its own frame and keeps its scene background in place, so the
// background it shows behind the fade is its scene's background.
#include "canvas/view/CanvasViewController.h"
#include "document/Shared.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Scene.h"
#include "scene/lighting/SceneFadeBackground.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

std::optional<SceneFadeBackgroundProjection> SceneFadeBackgroundProjection::fromCanvas(const Node* pointOfView,
                                                                                       const PivoraState& state) {
    if (!state.values().sceneFade.isEnabled) return std::nullopt;
    const auto hub = std::dynamic_pointer_cast<Shared>(state.delegate());
    const auto canvas = hub ? CanvasViewController::canvasForShared(*hub) : nullptr;
    const auto scene = canvas && canvas->isSceneAssembled() ? canvas->currentScene() : nullptr;
    if (!scene) return std::nullopt;
    const auto& background = *scene->background();
    return make(state, pointOfView, background.contents(), background.contentsTransform(), background.intensity());
}

}  // namespace pivora
