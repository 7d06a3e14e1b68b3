// The published scene-appearance properties with their change handlers, the coupling of the light
// source with the rendered view and the export engines, and the document's shadow settings.
#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"
#include "util/ColorValues.h"


namespace pivora {

bool stateIsOnMainThread();

namespace {
bool onMainThread() { return stateIsOnMainThread(); }
}  // namespace

// ---- scene appearance --------------------------------------------------------------------------

void PivoraState::setClay(bool clay) {
    const bool old = v_->clay;
    willChange();
    v_->clay = clay;
    registerUndo("Toggle Clay Mode", [old](PivoraState& s) { s.setClay(old); });
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::setLidRotation(std::optional<double> rotation) {
    const auto old = v_->lidRotation;
    willChange();
    v_->lidRotation = rotation;
    if (old == rotation) return;
    registerUndo("Rotation", [old](PivoraState& s) { s.setLidRotation(old); });
}

void PivoraState::setOrientation(Orientation orientation) {
    const auto old = v_->orientation;
    willChange();
    v_->orientation = orientation;
    registerUndo("Change Orientation", [old](PivoraState& s) { s.setOrientation(old); });
}

void PivoraState::setEnvironmentContents(const MaterialContents& contents) {
    willChange();
    v_->environmentContents = contents;
}

void PivoraState::setEnvironmentReflectionRotation(double degrees) {
    if (!std::isfinite(degrees)) return;
    if (degrees == v_->environmentReflectionRotationDegrees) return;
    const double old = v_->environmentReflectionRotationDegrees;
    willChange();
    v_->environmentReflectionRotationDegrees = degrees;
    // Intermediate values of a drag are neither undo steps nor changes of their own.
    if (v_->environmentReflectionRotationDragStart) return;
    registerUndo("Rotate Reflections", [old](PivoraState& s) { s.setEnvironmentReflectionRotation(old); });
    stateChanged(false, true);
}

void PivoraState::storeEnvironmentReflectionRotationDegrees(double degrees) {
    willChange();
    v_->environmentReflectionRotationDegrees = degrees;
}

void PivoraState::setShowEnvironmentBackground(bool show) {
    const bool old = v_->showEnvironmentBackground;
    willChange();
    v_->showEnvironmentBackground = show;
    if (old == show) return;
    stateChanged(true, true);
    registerUndo(
        "Show Environment Background", [old](PivoraState& s) { s.setShowEnvironmentBackground(old); },
        [show](PivoraState& s) { s.setShowEnvironmentBackground(show); });
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::setSimpleLighting(bool simple) {
    willChange();
    v_->simpleLighting = simple;
}

void PivoraState::setShowGlass(bool show) {
    willChange();
    v_->showGlass = show;
}

void PivoraState::setSceneFade(const SceneFadeSettings& fade) {
    const auto old = v_->sceneFade;
    willChange();
    v_->sceneFade = fade;
    if (old == fade) return;
    registerUndo("Change Fade", [old](PivoraState& s) { s.setSceneFade(old); });
    stateChanged(true, true);
}

void PivoraState::setBackgroundColorPresets(const ColorPickerPresets& presets) {
    willChange();
    v_->backgroundColorPresets = presets;
}

void PivoraState::setSceneBackgroundContents(const MaterialContents& contents) {
    const auto old = v_->sceneBackgroundContents;
    willChange();
    v_->sceneBackgroundContents = contents;
    logDebug("lc: rs: bgcontents changed");
    stateChanged(true, true);
    registerUndo(
        "Change Scene Background", [old](PivoraState& s) { s.setSceneBackgroundContents(old); },
        [contents](PivoraState& s) { s.setSceneBackgroundContents(contents); });
}

void PivoraState::setDeviceColor(std::optional<Color> color) {
    const auto old = v_->deviceColor;
    willChange();
    v_->deviceColor = color;
    deviceColorDidChange(old);
}

void PivoraState::deviceColorDidChange(const std::optional<Color>& previous) {
    registerUndo("Change Device Color", [previous](PivoraState& s) { s.setDeviceColor(previous); });
    logDebug("sac: device color");
    for (const auto& device : std::vector<std::shared_ptr<StateDevice>>(v_->shownDevices)) {
        auto state = makeDeviceState(device->id(), &device->metadata(), &device->screenContents());
        if (!state.caseColorHex) applyDeviceAppearance(state, std::nullopt);
    }
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::setPivotPoint(std::optional<std::array<double, 3>> point) {
    const auto old = v_->pivotPoint;
    willChange();
    v_->pivotPoint = point;
    registerUndo("Change Pivot Point", [old](PivoraState& s) { s.setPivotPoint(old); });
}

void PivoraState::setScreenCornerRadius(std::optional<double> radius) {
    const auto old = v_->screenCornerRadius;
    willChange();
    v_->screenCornerRadius = radius;
    registerUndo("Change Screen Corner", [old](PivoraState& s) { s.setScreenCornerRadius(old); });
}

void PivoraState::setAspectRatio(const std::shared_ptr<AspectRatio>& ratio) {
    const auto old = v_->aspectRatio;
    willChange();
    v_->aspectRatio = ratio;
    aspectRatioDidChange(old);
}

void PivoraState::aspectRatioDidChange(const std::shared_ptr<AspectRatio>& previous) {
    const auto current = v_->aspectRatio;
    notify("rs.aspectRatioUpdated", current);
    registerUndo(
        "Change Aspect Ratio", [previous](PivoraState& s) { s.setAspectRatio(previous); },
        [current](PivoraState& s) { s.setAspectRatio(current); });
}

void PivoraState::setReflectionProbe(bool on) {
    const bool old = v_->reflectionProbe;
    willChange();
    v_->reflectionProbe = on;
    registerUndo("Color Bounce", [old](PivoraState& s) { s.setReflectionProbe(old); });
    stateChanged(true, true);
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::setReflectionProbeIntensity(double intensity) {
    const double old = v_->reflectionProbeIntensity;
    willChange();
    v_->reflectionProbeIntensity = intensity;
    registerUndo("Change Color Bounce Intensity", [old](PivoraState& s) { s.setReflectionProbeIntensity(old); });
    stateChanged(true, true);
}

void PivoraState::setFocusBlurTool(const FocusBlurToolData& tool) {
    willChange();
    v_->focusBlurTool = tool;
}

void PivoraState::setCameraConfig(const CameraConfig& config) {
    const auto old = v_->cameraConfig;
    willChange();
    v_->cameraConfig = config;
    cameraConfigDidChange(old);
}

void PivoraState::cameraConfigDidChange(const CameraConfig& previous) {
    if (v_->isSyncingFocusBlurPreviewToCameraConfig) return;
    registerUndo("Change Lens Settings", [previous](PivoraState& s) { s.setCameraConfig(previous); });
    stateChanged(true, true);
    if (auto manager = undoManager(); manager && (manager->isUndoing() || manager->isRedoing())) return;
    auto& hooks = StateHooks::shared();
    const auto& oldFocus = previous.focus;
    const auto& newFocus = v_->cameraConfig.focus;
    std::optional<double> distance;
    if (std::abs(oldFocus.focusDistance - newFocus.focusDistance) > 1e-4) distance = newFocus.focusDistance;
    std::optional<double> blur;
    if (hooks.focusBlurPercentFromFStop) {
        const double oldBlur = hooks.focusBlurPercentFromFStop(oldFocus.fStop);
        const double newBlur = hooks.focusBlurPercentFromFStop(newFocus.fStop);
        if (std::abs(oldBlur - newBlur) > 1e-4) blur = newBlur;
    }
    if (hooks.applyCameraFocusToSelectedFocusBlurEdges) hooks.applyCameraFocusToSelectedFocusBlurEdges(*this, distance, blur);
}

void PivoraState::setArtboardLevitation(double levitation) {
    willChange();
    v_->artboardLevitation = levitation;
}

void PivoraState::updateScreenColorSuggestions() {
    if (!onMainThread()) {
        std::weak_ptr<PivoraState> weakSelf = weak_from_this();
        DispatchQueue::main().async([weakSelf] {
            if (auto self = weakSelf.lock()) self->updateScreenColorSuggestions();
        });
        return;
    }
    std::vector<std::shared_ptr<const ScreenImagePaletteRequest>> requests;
    for (const auto& device : v_->shownDevices) {
        if (auto palette = device->activePalette()) requests.push_back(palette);
        for (const auto& screen : device->additionalScreens())
            if (auto palette = screen->screenPaletteRequest()) requests.push_back(palette);
    }
    if (v_->screenColorSuggestions) v_->screenColorSuggestions->update(requests);
}

ColorPickerPresets PivoraState::deviceColorPresets() const {
    ColorPickerPresets presets = ColorPickerPresets::defaultPresets();
    std::vector<Color> collected;
    for (const auto& device : v_->shownDevices)
        if (const auto& colors = device->metadata().colorPresets) collected.insert(collected.end(), colors->begin(), colors->end());
    for (auto& category : presets.categories) {
        if (category.id == "officialColors") {
            category.colors = collected;
            return presets;
        }
    }
    presets.categories.push_back(ColorPickerPresetsCategory{"officialColors", "Official Device Colors", collected});
    return presets;
}

void PivoraState::inferScreenCornerRadiusIfNeeded() {
    if (!v_->shouldInferScreenCornerRadiusAfterSceneSetup) return;
    v_->shouldInferScreenCornerRadiusAfterSceneSetup = false;
    if (v_->screenCornerRadius) return;
    for (const auto& device : v_->shownDevices) {
        if (auto radius = device->firstCornerAdjustableRadius()) {
            setScreenCornerRadius(*radius);
            return;
        }
    }
}

void PivoraState::refreshSimpleLighting() {
    setSimpleLighting(!v_->simpleLighting);
    setSimpleLighting(!v_->simpleLighting);
}

bool PivoraState::showsSceneEditChrome() const {
    return animationState() == AnimationStates::editable &&
           v_->sceneEditChromeVisibility == SceneEditChromeVisibility::visible;
}

// ---- lighting and render engines ---------------------------------------------------------------

struct PivoraState::LightingSelection {
    SceneLightSource source;
    MaterialContents::ContentType environmentType;
    bool cinema;
    bool exports;
    std::optional<SnapshotConfig> still;
    MovieRenderEngine movie;
};

PivoraState::LightingSelection PivoraState::captureLightingSelection() const {
    return LightingSelection{v_->lightSource,         v_->environmentContents.contentType, v_->renderedViewEnabled,
                             v_->renderedViewExportsEnabled, v_->snapshotConfig,      v_->renderConfig->movieEngine};
}

bool PivoraState::litByScreens() const { return v_->lightSource == SceneLightSource::screens; }

void PivoraState::setLightSource(SceneLightSource source) {
    const auto old = v_->lightSource;
    willChange();
    v_->lightSource = source;
    if (old != source) notify("rs.sceneAppearanceChanged");
}

void PivoraState::setLighting(SceneLightSource source, std::optional<int> environmentContentType) {
    using ContentType = MaterialContents::ContentType;
    ContentType type = v_->environmentContents.contentType;
    if (source == SceneLightSource::environment && environmentContentType)
        type = static_cast<ContentType>(*environmentContentType);
    if (source == v_->lightSource && type == v_->environmentContents.contentType) return;
    const auto before = captureLightingSelection();
    if (type != v_->environmentContents.contentType) {
        auto contents = v_->environmentContents;
        contents.contentType = type;
        setEnvironmentContents(contents);
    }
    const auto oldSource = v_->lightSource;
    setLightSource(source);
    if (source != oldSource) {
        if (source == SceneLightSource::screens) {
            setRenderedViewExportsEnabled(true);
            const bool wasEnabled = v_->renderedViewEnabled;
            willChange();
            v_->renderedViewEnabled = true;
            if (!wasEnabled) {
                syncRenderEngines();
                stateChanged(true, true);
            }
        }
        syncRenderEngines();
    }
    registerUndo("Change Light Source", [before](PivoraState& s) { s.restoreLightingSelection(before); });
}

void PivoraState::restoreLightingSelection(const LightingSelection& selection) {
    const auto wayBack = captureLightingSelection();
    setLightSource(selection.source);
    auto contents = v_->environmentContents;
    contents.contentType = selection.environmentType;
    setEnvironmentContents(contents);
    setRenderedViewExportsEnabled(selection.exports);
    setRenderedViewEnabled(selection.cinema);
    const auto previous = v_->snapshotConfig;
    v_->snapshotConfig = selection.still;
    snapshotConfigDidChange(previous);
    v_->renderConfig->movieEngine = selection.movie;
    registerUndo("Change Light Source", [wayBack](PivoraState& s) { s.restoreLightingSelection(wayBack); });
}

void PivoraState::setRenderedViewEnabled(bool enabled) {
    if (!enabled && v_->renderedViewEnabled && litByScreens()) setLighting(SceneLightSource::environment, std::nullopt);
    const bool before = v_->renderedViewEnabled;
    willChange();
    v_->renderedViewEnabled = enabled;
    if (before != enabled) {
        syncRenderEngines();
        stateChanged(true, true);
    }
}

void PivoraState::setRenderedViewExportsEnabled(bool enabled) {
    const bool old = v_->renderedViewExportsEnabled;
    willChange();
    v_->renderedViewExportsEnabled = enabled;
    if (old == enabled) return;
    if (v_->renderedViewEnabled || litByScreens()) syncRenderEngines();
    stateChanged(true, true);
}

void PivoraState::syncRenderEngines() {
    const bool pathTraced =
        litByScreens() || (v_->renderedViewEnabled && v_->renderedViewExportsEnabled);
    const auto previous = v_->snapshotConfig;
    SnapshotConfig still = v_->snapshotConfig ? *v_->snapshotConfig : SnapshotConfig::loadFromDefaults();
    still.renderer = pathTraced ? StillRenderEngine::pathtracing : StillRenderEngine::realtime;
    v_->snapshotConfig = still;
    snapshotConfigDidChange(previous);
    v_->renderConfig->movieEngine = pathTraced ? MovieRenderEngine::pathtracing : MovieRenderEngine::realtime;
}

void PivoraState::setRenderConfig(const std::shared_ptr<RenderConfig>& config) {
    v_->renderConfig = config;
    renderConfigDidChange();
}

void PivoraState::renderConfigDidChange() {
    if (v_->renderedViewEnabled || litByScreens()) syncRenderEngines();
    notify("rs.renderConfigChanged", v_->renderConfig);
    stateChanged(true, true);
    logDebug("rcf: RState: renderConfig: Changed. Is now: Dump: " + v_->renderConfig->debugDescription());
}

void PivoraState::setSnapshotConfig(const std::optional<SnapshotConfig>& config) {
    const auto previous = v_->snapshotConfig;
    v_->snapshotConfig = config;
    snapshotConfigDidChange(previous);
}

void PivoraState::snapshotConfigDidChange(const std::optional<SnapshotConfig>& previous) {
    if (litByScreens()) {
        SnapshotConfig current = v_->snapshotConfig ? *v_->snapshotConfig : SnapshotConfig::loadFromDefaults();
        if (current.renderer != StillRenderEngine::pathtracing) {
            current.renderer = StillRenderEngine::pathtracing;
            v_->snapshotConfig = current;
        }
    }
    if (!previous && !v_->snapshotConfig) return;
    if (previous && v_->snapshotConfig && *previous == *v_->snapshotConfig) return;
    stateChanged(true, true);
}

std::set<const void*> PivoraState::screenLightMaterials() const {
    std::set<const void*> materials;
    if (!litByScreens()) return materials;
    for (const auto& device : v_->shownDevices) {
        if (auto material = device->primaryScreenMaterialIdentity()) materials.insert(material);
        for (const auto& screen : device->additionalScreens())
            if (auto material = screen->materialIdentity()) materials.insert(material);
    }
    return materials;
}

// ---- shadows -----------------------------------------------------------------------------------

void PivoraState::setShadowAppearance(const ShadowAppearance& appearance) {
    const auto previous = v_->shadowAppearance;
    willChange();
    v_->shadowAppearance = appearance;
    v_->usesCompositionShadowDefaults = false;
    if (previous == appearance) return;
    stateChanged(true, true);
    const bool sameKind = previous.mode == appearance.mode && previous.bakedName == appearance.bakedName;
    registerUndo(
        sameKind ? "Adjust Custom Shadow" : "Change Shadow",
        [previous](PivoraState& s) { s.setShadowAppearance(previous); },
        [appearance](PivoraState& s) { s.setShadowAppearance(appearance); });
    if (previous.bakedName != appearance.bakedName)
        notify("rs.multishadowchanged", appearance.bakedName ? std::any(*appearance.bakedName) : std::any());
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::setBakedShadowName(std::optional<std::string> name) {
    auto appearance = v_->shadowAppearance;
    appearance.bakedName = std::move(name);
    setShadowAppearance(appearance);
}

void PivoraState::applyCompositionShadowDefaultsIfNeeded() {
    if (!v_->usesCompositionShadowDefaults || v_->shownDevices.size() < 2) return;
    auto appearance = v_->shadowAppearance;
    appearance.applyCompositionDefaults();
    suspendUndoRegistration();
    setShadowAppearance(appearance);
    resumeUndoRegistration();
}

void PivoraState::setLegacyShadowIntensity(double intensity) {
    const double old = v_->legacyShadowIntensity;
    willChange();
    v_->legacyShadowIntensity = intensity;
    v_->usesCompositionShadowDefaults = false;
    stateChanged(true, true);
    registerUndo("Shadow Intensity", [old](PivoraState& s) { s.setLegacyShadowIntensity(old); });
}

void PivoraState::setMultiShadowIntensities(const std::map<std::string, double>& values) {
    const auto old = v_->multiShadowIntensities;
    willChange();
    v_->multiShadowIntensities = values;
    v_->usesCompositionShadowDefaults = false;
    stateChanged(true, true);
    registerUndo("Shadow Intensity", [old](PivoraState& s) { s.setMultiShadowIntensities(old); });
}

void PivoraState::setMultiShadowPositions(const std::map<std::string, std::vector<double>>& values) {
    const auto old = v_->multiShadowPositions;
    willChange();
    v_->multiShadowPositions = values;
    v_->usesCompositionShadowDefaults = false;
    stateChanged(true, true);
    registerUndo("Move Shadow", [old](PivoraState& s) { s.setMultiShadowPositions(old); });
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::setMultiShadowScales(const std::map<std::string, std::vector<double>>& values) {
    const auto old = v_->multiShadowScales;
    willChange();
    v_->multiShadowScales = values;
    v_->usesCompositionShadowDefaults = false;
    stateChanged(true, true);
    registerUndo("Scale Shadow", [old](PivoraState& s) { s.setMultiShadowScales(old); });
    notify("rs.sceneAppearanceChanged");
}

bool PivoraState::usesMultiShadows() const {
    return v_->deviceScene && v_->deviceScene->hasMultiShadowsController();
}

std::optional<std::string> PivoraState::currentShadowName() const {
    if (v_->shadowAppearance.bakedName) return v_->shadowAppearance.bakedName;
    if (v_->deviceScene && v_->deviceScene->hasMultiShadowsController()) return v_->deviceScene->visibleShadowName();
    return std::nullopt;
}

double PivoraState::currentShadowIntensity() const {
    if (!usesMultiShadows()) return v_->legacyShadowIntensity;
    auto name = currentShadowName();
    if (!name) return 1.0;
    auto it = v_->multiShadowIntensities.find(*name);
    return it == v_->multiShadowIntensities.end() ? 1.0 : it->second;
}

void PivoraState::setCurrentShadowIntensity(double value) {
    auto name = usesMultiShadows() ? currentShadowName() : std::nullopt;
    if (name) {
        auto values = v_->multiShadowIntensities;
        values[*name] = value;
        setMultiShadowIntensities(values);
    } else {
        setLegacyShadowIntensity(value);
    }
}

double PivoraState::currentShadowPosition(int index) const {
    if (!usesMultiShadows()) return 0;
    auto name = currentShadowName();
    if (!name) return 0;
    auto it = v_->multiShadowPositions.find(*name);
    if (it == v_->multiShadowPositions.end() || index < 0 || size_t(index) >= it->second.size()) return 0;
    return it->second[index];
}

void PivoraState::setCurrentShadowPosition(double value, int index) {
    if (!usesMultiShadows() || index < 0 || index > 2) return;
    auto name = currentShadowName();
    if (!name) return;
    auto it = v_->multiShadowPositions.find(*name);
    std::vector<double> position = it == v_->multiShadowPositions.end() ? std::vector<double>{0, 0, 0} : it->second;
    while (position.size() < 3) position.push_back(0);
    position[index] = value;
    auto values = v_->multiShadowPositions;
    values[*name] = position;
    setMultiShadowPositions(values);
}

double PivoraState::currentShadowScale(int index) const {
    if (!usesMultiShadows()) return 1.0;
    auto name = currentShadowName();
    if (!name) return 1.0;
    auto it = v_->multiShadowScales.find(*name);
    if (it == v_->multiShadowScales.end() || index < 0 || size_t(index) >= it->second.size()) return 1.0;
    return it->second[index];
}

void PivoraState::setCurrentShadowScale(double value, int index) {
    if (!usesMultiShadows() || index < 0 || index > 1) return;
    auto name = currentShadowName();
    if (!name) return;
    auto it = v_->multiShadowScales.find(*name);
    std::vector<double> scale = it == v_->multiShadowScales.end() ? std::vector<double>{1, 1} : it->second;
    while (scale.size() < 2) scale.push_back(1);
    scale[index] = std::max(value, 0.01);
    auto values = v_->multiShadowScales;
    values[*name] = scale;
    setMultiShadowScales(values);
}

}  // namespace pivora
