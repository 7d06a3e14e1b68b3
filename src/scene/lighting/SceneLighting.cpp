#include "scene/lighting/SceneLighting.h"

#include "model/materials/MaterialContentsApplying.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"
#include "scene/lighting/SceneShadowCoordinator.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {

// Full renders of environment-sized contents; the kinds that draw to a size use this one.
constexpr Size kEnvironmentRenderSize{2048, 1024};

}  // namespace

LightingRenderables makeLightingRenderables(const MaterialContents& environment, bool showEnvironmentBackground) {
    LightingRenderables result;
    using Type = MaterialContents::ContentType;
    if (environment.contentType == Type::transparent) return result;
    const auto settings = environment.currentSettings();
    if (!settings) return result;
    std::optional<SceneRenderable> renderable;
    try {
        renderable = settings->makeRenderable(false, environment, kEnvironmentRenderSize);
    } catch (const std::exception& error) {
        logDebug("env: can't render the environment", std::string(error.what()));
    }
    if (!renderable) return result;
    if (environment.contentType == Type::sky) {
        const auto& sky = environment.skySettings;
        if (sky.useAsLighting) {
            result.lighting = renderable;
            result.lightingIntensity = sky.lightingIntensity;
        }
        if (sky.useAsBackground) {
            result.background = renderable;
            result.backgroundIntensity = sky.backgroundIntensity;
        }
        return result;
    }
    result.lighting = renderable;
    if (showEnvironmentBackground) result.background = renderable;
    return result;
}

void applyLightingRenderables(Scene& scene, const LightingRenderables& renderables) {
    auto& lighting = *scene.lightingEnvironment();
    if (renderables.lighting) {
        applyRenderable(lighting, *renderables.lighting);
        lighting.setIntensity(renderables.lightingIntensity);
    } else {
        lighting.setContents(std::monostate{});
    }
    if (renderables.background) {
        applyRenderable(*scene.background(), *renderables.background);
        scene.background()->setIntensity(renderables.backgroundIntensity);
    }
}

void applySceneLighting(const std::shared_ptr<Scene>& scene, PivoraState& state, SceneShadowCoordinator& shadows) {
    if (!scene) return;
    const auto& values = state.values();
    applyLightingRenderables(*scene, makeLightingRenderables(values.environmentContents, values.showEnvironmentBackground));
    std::vector<std::shared_ptr<Device>> devices;
    for (const auto& shown : values.shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown)) devices.push_back(device);
    shadows.apply(values.shadowAppearance, scene, devices, state, true);
}

}  // namespace pivora
