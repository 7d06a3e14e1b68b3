// The look of the canvas scene kept in step with the document: the lighting environment and the
// scene background (drawn on a worker, put on the scene on the main thread, and only when their
// contents changed, so maps are not prefiltered again on every change of the document), the clay
// lighting rules with the reflection rotation, the reflection probe, glass, simple lighting and the
// shadows. Each value is compared with the one applied last, so a change touches only its part.
#include "canvas/view/CanvasViewController.h"

#include "canvas/operations/CanvasSceneAppearance.h"
#include "model/materials/MaterialContents.h"
#include "model/materials/MaterialContentsApplying.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/Device.h"
#include "canvas/view/CanvasViewHost.h"
#include "canvas/view/TransparencyCheckerPass.h"
#include "scene/lighting/SceneFadePass.h"
#include "scene/lighting/SceneFadePresets.h"
#include "scene/lighting/SceneLighting.h"
#include "scene/lighting/SceneShadowCoordinator.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "util/ReflectionProbe.h"

#include <map>

namespace pivora {

namespace {

// Drawing size of backgrounds that are pictures of their own (gradients, presets).
constexpr Size kBackgroundRenderSize{1920, 1080};

std::vector<std::shared_ptr<Device>> devicesOf(const PivoraState& state) {
    std::vector<std::shared_ptr<Device>> devices;
    for (const auto& shown : state.values().shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown)) devices.push_back(device);
    return devices;
}

bool anyDeviceInClay(const PivoraState& state) {
    for (const auto& device : state.values().shownDevices)
        if (device && device->clay()) return true;
    return false;
}

template <class T>
bool changed(std::optional<T>& applied, const T& value) {
    if (applied && *applied == value) return false;
    applied = value;
    return true;
}

}  // namespace

struct CanvasViewController::Look {
    SceneShadowCoordinator shadows;
    std::weak_ptr<Scene> scene;  // what the values below were applied to
    std::optional<bool> clay, anyClay, probe, glass, simpleLighting;
    std::optional<double> probeIntensity, legacyShadowIntensity;
    std::optional<ShadowAppearance> shadowAppearance;
    std::optional<std::map<std::string, double>> intensities;
    std::optional<std::map<std::string, std::vector<double>>> positions, scales;

    // The environment asked for (its contents and whether it is shown as the background), the
    // generation of the latest render, and what the latest finished render gave the background.
    std::optional<std::pair<MaterialContents, bool>> environment;
    int environmentGeneration = 0;
    std::optional<SceneRenderable> environmentBackground;
    double environmentBackgroundIntensity = 1;
    bool environmentPending = false;

    std::optional<MaterialContents> background;
    std::optional<bool> backgroundWasEnvironment;

    // The fade the view draws: the effective value (the fade editor's preview while one is active).
    std::shared_ptr<SceneFadePass> fade;
    // The checker shown through a transparent background (the canvas's alone).
    std::shared_ptr<TransparencyCheckerPass> checker;
    int backgroundGeneration = 0;
    bool backgroundPending = false;
};

CanvasViewController::Look& CanvasViewController::look() {
    if (!m_look) m_look = std::make_shared<Look>();
    return *m_look;
}

SceneShadowCoordinator& CanvasViewController::shadowCoordinator() { return look().shadows; }

bool CanvasViewController::isRenderingSceneLook() const {
    return m_look && (m_look->environmentPending || m_look->backgroundPending);
}

void CanvasViewController::refreshShadows() {
    auto state = pivoraState();
    auto scene = currentScene();
    if (!state || !scene) return;
    state->applyCompositionShadowDefaultsIfNeeded();
    auto& look = this->look();
    look.shadows.apply(state->values().shadowAppearance, scene, devicesOf(*state), *state, true);
    look.shadowAppearance = state->values().shadowAppearance;
    applyClayLightingRules();
    setNeedsDisplay();
}

void CanvasViewController::applySceneLook() {
    auto state = pivoraState();
    auto scene = currentScene();
    if (!state || !scene) return;
    auto& look = this->look();
    if (look.scene.lock() != scene) {
        // A new scene: everything is applied again.
        auto shadows = std::move(look.shadows);
        const int environmentGeneration = look.environmentGeneration, backgroundGeneration = look.backgroundGeneration;
        look = Look{};
        look.shadows = std::move(shadows);
        look.environmentGeneration = environmentGeneration;
        look.backgroundGeneration = backgroundGeneration;
        look.scene = scene;
    }
    const auto& values = state->values();
    auto deviceScene = std::dynamic_pointer_cast<DeviceScene>(values.deviceScene);

    // Clay: the devices' appearance, then the clay rules (simple lighting, no environment; the rules
    // also turn the environment's reflections).
    const bool firstClay = !look.clay;
    if (changed(look.clay, values.clay) && !firstClay) {
        for (const auto& device : values.shownDevices)
            if (device) state->applyDeviceAppearance(state->currentDeviceState(device->id()), values.clay);
        applyClayLightingRules();
    }
    if (changed(look.anyClay, anyDeviceInClay(*state))) applyClayLightingRules();

    if (changed(look.simpleLighting, values.simpleLighting))
        applySimpleLighting(*scene, values.simpleLighting, anyDeviceInClay(*state));

    if (deviceScene && changed(look.probe, values.reflectionProbe)) {
        deviceScene->useReflectionProbe = values.reflectionProbe;
        if (deviceScene->nodes.reflectionProbe) deviceScene->nodes.reflectionProbe->setHidden(!values.reflectionProbe);
    }
    if (deviceScene && changed(look.probeIntensity, values.reflectionProbeIntensity)) {
        deviceScene->reflectionProbeIntensity = values.reflectionProbeIntensity;
        const auto& probe = deviceScene->nodes.reflectionProbe;
        applyReflectionProbeIntensity(values.reflectionProbeIntensity,
                                      probe && probe->light() ? &probe->light()->intensity : nullptr);
    }

    // The scene-wide glass reaches devices without a glass setting of their own.
    const bool firstGlass = !look.glass;
    if (changed(look.glass, values.showGlass) && !firstGlass)
        for (const auto& device : values.shownDevices) {
            if (!device) continue;
            const auto deviceState = state->currentDeviceState(device->id());
            if (!deviceState.showGlass) state->applyDeviceAppearance(deviceState, std::nullopt);
        }

    // Shadows (the coordinator itself keeps what it applied).
    if (changed(look.shadowAppearance, values.shadowAppearance))
        look.shadows.apply(values.shadowAppearance, scene, devicesOf(*state), *state, false);
    if (changed(look.intensities, values.multiShadowIntensities)) SceneShadowCoordinator::applyMultiShadowIntensity(*state);
    if (changed(look.positions, values.multiShadowPositions)) SceneShadowCoordinator::applyMultiShadowPosition(*state);
    if (changed(look.scales, values.multiShadowScales)) SceneShadowCoordinator::applyMultiShadowScale(*state);
    if (changed(look.legacyShadowIntensity, values.legacyShadowIntensity))
        SceneShadowCoordinator::applyLegacyShadowIntensity(values.legacyShadowIntensity, devicesOf(*state));

    // The environment, drawn on a worker when its contents changed.
    if (changed(look.environment, std::pair(values.environmentContents, values.showEnvironmentBackground)))
        renderLightingEnvironment(values.environmentContents, values.showEnvironmentBackground);

    // The fade: one pass of the view, given each new effective value.
    const SceneFadeSettings fade = effectiveSceneFade(*state);
    if (!look.fade) {
        look.fade = std::make_shared<SceneFadePass>(fade);
        if (auto view = this->view()) view->addRenderPass(look.fade);
    } else if (look.fade->settings() != fade) {
        look.fade->setSettings(fade);
    }
    if (!look.checker) {
        if (auto view = this->view()) {
            look.checker = std::make_shared<TransparencyCheckerPass>(view);
            view->addRenderPass(look.checker);
        }
    }
}

void CanvasViewController::renderLightingEnvironment(const MaterialContents& contents, bool showsBackground) {
    auto& look = this->look();
    const int generation = ++look.environmentGeneration;
    auto finish = [this, generation](LightingRenderables renderables) {
        auto& look = this->look();
        if (generation != look.environmentGeneration) return;  // a newer environment was asked for
        look.environmentPending = false;
        auto scene = currentScene();
        auto state = pivoraState();
        if (!scene || !state) return;
        look.environmentBackground = renderables.background;
        look.environmentBackgroundIntensity = renderables.backgroundIntensity;
        renderables.background.reset();
        applyLightingRenderables(*scene, renderables);
        m_lightingRules->applyEnvironmentLighting(*state, *scene, state->values().environmentReflectionRotationDegrees);
        applySceneBackground();
        setNeedsDisplay();
    };
    if (contents.contentType == MaterialContents::ContentType::transparent) {
        finish({});
        return;
    }
    logDebug("Rendered lighting environment");
    look.environmentPending = true;
    std::weak_ptr<CanvasViewController> weak = weak_from_this();
    DispatchQueue::global().async([weak, contents, showsBackground, finish] {
        auto renderables = makeLightingRenderables(contents, showsBackground);
        DispatchQueue::main().async([weak, renderables = std::move(renderables), finish]() mutable {
            auto self = weak.lock();
            if (self && !self->m_closed) finish(std::move(renderables));
        });
    });
}

// The document's background on the scene, unless the environment is shown there. Colours and
// transparency apply at once; pictures of their own are drawn on a worker.
void CanvasViewController::applySceneBackground() {
    auto state = pivoraState();
    auto scene = currentScene();
    if (!state || !scene) return;
    if (m_extensions.renderSceneBackground) {
        m_extensions.renderSceneBackground(*scene, *state);
        return;
    }
    auto& look = this->look();
    auto& background = *scene->background();
    const bool showsEnvironment = look.environmentBackground.has_value();
    if (showsEnvironment) {
        applyRenderable(background, *look.environmentBackground);
        background.setIntensity(look.environmentBackgroundIntensity);
        look.backgroundWasEnvironment = true;
        look.background.reset();
        ++look.backgroundGeneration;
        look.backgroundPending = false;
        return;
    }
    const auto& contents = state->values().sceneBackgroundContents;
    if (!changed(look.backgroundWasEnvironment, false) && look.background && *look.background == contents) return;
    look.background = contents;
    const int generation = ++look.backgroundGeneration;
    using Type = MaterialContents::ContentType;
    background.setIntensity(1);
    if (contents.contentType == Type::transparent || contents.contentType == Type::color) {
        look.backgroundPending = false;
        background.setContents(contents.contentType == Type::transparent ? Color::srgb(0, 0, 0, 0)
                                                                          : contents.colorSettings.color);
        return;
    }
    logDebug("lc: cvc combine scenebackgroundcontents");
    look.backgroundPending = true;
    std::weak_ptr<CanvasViewController> weak = weak_from_this();
    DispatchQueue::global().async([weak, contents, generation] {
        std::optional<SceneRenderable> renderable;
        try {
            if (auto settings = contents.currentSettings())
                renderable = settings->makeRenderable(false, contents, kBackgroundRenderSize);
        } catch (const std::exception& error) {
            logDebug("cvc: can't draw the scene background", std::string(error.what()));
        }
        DispatchQueue::main().async([weak, renderable, generation] {
            auto self = weak.lock();
            if (!self || self->m_closed) return;
            auto& look = self->look();
            if (generation != look.backgroundGeneration) return;
            look.backgroundPending = false;
            auto scene = self->currentScene();
            if (!scene) return;
            if (renderable) applyRenderable(*scene->background(), *renderable);
            else scene->background()->setContents(Color::white(1));
            self->setNeedsDisplay();
        });
    });
}

}  // namespace pivora
