// One path from a document's lighting values to a scene graph, shared by the canvas and every
// offscreen renderer: the lighting environment (an environment preset, the procedural sky, a
// picture or a colour), the environment shown as background when asked, and the shadow look.
//
// Making the renderables decodes or draws large images, so it is split from applying them: the
// canvas makes them on a worker thread and applies them on the main thread; offscreen renderers
// call applySceneLighting, which does both.
#pragma once

#include "model/materials/MaterialContents.h"

#include <memory>
#include <optional>

namespace pivora {

class PivoraState;
class Scene;
class SceneShadowCoordinator;

struct LightingRenderables {
    std::optional<SceneRenderable> lighting;  // none: the scene has no image-based light
    double lightingIntensity = 1;
    // Set when the environment (or the sky) is also the background.
    std::optional<SceneRenderable> background;
    double backgroundIntensity = 1;
};

// What the document's environment contents light and show. Blocking; any thread.
LightingRenderables makeLightingRenderables(const MaterialContents& environment, bool showEnvironmentBackground);

// Puts the renderables on the scene's lighting environment and, when they carry one, its
// background. Main thread (or the thread that owns the scene).
void applyLightingRenderables(Scene& scene, const LightingRenderables& renderables);

// Both steps from the document's values, then the shadow look through `shadows` (forced, with the
// state's shown devices). Main thread.
void applySceneLighting(const std::shared_ptr<Scene>& scene, PivoraState& state, SceneShadowCoordinator& shadows);

}  // namespace pivora
