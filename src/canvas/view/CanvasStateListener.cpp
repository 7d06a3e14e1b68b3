// The canvas's subscriptions to its document: the document group (playback, keyframes, units, scene
// time, camera settings) made as soon as the canvas has its hub, and the scene group (pivot, camera
// lens, background) made after the first assembly. Every reaction holds the canvas weakly.
#include "canvas/view/CanvasViewController.h"

#include "canvas/gizmo/TransformGizmos.h"

#include "canvas/animation/CanvasAnimationController.h"
#include "canvas/operations/CanvasSceneAppearance.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Document.h"
#include "document/Shared.h"
#include "model/camera/CameraConfig.h"
#include "model/materials/MaterialContents.h"
#include "model/scene/SceneFadeSettings.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceArtboard.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenServices.h"
#include "model/devices/DeviceModel.h"
#include "model/screens/DeviceScreenContentPresentationMode.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/Keyframe.h"

namespace pivora {

namespace {

// The shown devices' screens at a time: playing while the scene plays, else the exact frame. Nothing
// while an export renders: it drives the screens itself.
void presentScreens(PivoraState& state, double time) {
    if (state.animationState() == PivoraState::AnimationStates::rendering) return;
    const bool playing = state.values().animSubState.sceneShouldPlay &&
                         state.animationState() == PivoraState::AnimationStates::playback;
    state.applyScreenContents(state.values().shownDevices, time,
                              playing ? DeviceScreenContentPresentationMode::previewPlaying
                                      : DeviceScreenContentPresentationMode::previewScrubbing);
}

}  // namespace

void CanvasViewController::observe(const std::string& name, std::function<void(const Notification&)> reaction) {
    auto hub = shared();
    if (!hub) return;
    std::weak_ptr<CanvasViewController> weak = weak_from_this();
    m_observers.observe(hub->notificationCenter(), name, [weak, reaction = std::move(reaction)](const Notification& note) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        reaction(note);
    });
}

void CanvasViewController::startPivoraStateListener() {
    logDebug("lc: cvc startpivorastatelistener");
    auto state = pivoraState();
    if (!state) return;
    std::weak_ptr<CanvasViewController> weak = weak_from_this();
    state->animationStatePublisher()
        .sink([weak](PivoraState::AnimationStates value) {
            if (auto self = weak.lock()) self->applyAnimationStateToView(int(value));
        })
        .store(m_bin);

    auto rebuildFromKeyframes = [this](const Notification& note) {
        if (!note.objectAs<std::vector<std::shared_ptr<Keyframe>>>()) return;
        rebuildAnimationPlayers();
    };
    observe("rs.keyframePropertiesChanged", [this, rebuildFromKeyframes](const Notification& note) {
        logDebug("fd: Keyframe props changed");
        rebuildFromKeyframes(note);
    });
    observe("rs.deviceTransformAnimationUnitPropertiesChanged", [this](const Notification&) { rebuildAnimationPlayers(); });
    observe("rs.cloudscenerady", [this](const Notification& note) {
        if (auto keyframe = note.objectAs<std::shared_ptr<Keyframe>>())
            goToKeyframe(*keyframe, true, false);
    });
    observe("rs.scenesetupdidfinish", [this](const Notification&) {
        auto state = pivoraState();
        if (!state) return;
        state->setResetKeyframe(nullptr);
        auto hub = shared();
        auto document = hub ? std::dynamic_pointer_cast<Document>(hub->delegate()) : nullptr;
        if (document && !document->fileURL()) state->setResetKeyframe(makeCameraKeyframe());
    });
    observe("rs.presentingKeyframeChanged", [this](const Notification& note) {
        if (auto keyframe = note.objectAs<std::shared_ptr<Keyframe>>()) goToKeyframe(*keyframe, false, false);
    });
    observe("rs.keyframeschanged", [this](const Notification& note) {
        if (!note.objectAs<std::vector<std::shared_ptr<Keyframe>>>()) return;
        logDebug("fd: Keyframes changed");
        rebuildAnimationPlayers();
    });
    observe("rs.deviceTransformAnimationUnitsChanged", [this](const Notification&) {
        m_animationController->rebuildDevicePlayers();
    });
    observe("rs.deviceLidRotationAnimationUnitsChanged", [this](const Notification& note) {
        const auto* id = note.value<std::string>("deviceID");
        m_animationController->refreshLidRotationPlayers(id ? std::optional<std::string>(*id) : std::nullopt);
    });
    observe("rs.deviceScreenScrollAnimationUnitsChanged", [this](const Notification&) {
        m_animationController->rebuildDevicePlayers();
        if (auto state = pivoraState()) state->applyScreenScroll(state->sceneTime());
    });
    observe("rs.deviceLevitationAnimationUnitsChanged", [this](const Notification& note) {
        const auto* id = note.value<std::string>("deviceID");
        m_animationController->refreshLevitationPlayers(id ? std::optional<std::string>(*id) : std::nullopt);
    });
    observe("rs.deviceScreenMaterialTransformChanged", [this](const Notification& note) {
        const auto* id = note.objectAs<std::string>();
        auto state = pivoraState();
        if (!id || !state || state->screenScrollUnits(*id, std::nullopt).empty()) return;
        m_animationController->refreshScreenScrollPlayer(*id);
    });
    observe("rs.animationStateChanged", [this](const Notification& note) {
        const auto* value = note.objectAs<PivoraState::AnimationStates>();
        auto state = pivoraState();
        if (!value || !state) return;
        using S = PivoraState::AnimationStates;
        if (*value == S::paused || *value == S::editable) state->applyScreenScroll(state->sceneTime());
    });
    // Screen clips or the movie's length changed: the screens load their clips again and show the
    // scene time, once after the edit that changed them (which may reload some screens itself).
    auto screenReloadPending = std::make_shared<bool>(false);
    auto reloadScreens = [this, screenReloadPending](const Notification&) {
        if (*screenReloadPending) return;
        *screenReloadPending = true;
        std::weak_ptr<CanvasViewController> weakSelf = weak_from_this();
        DispatchQueue::main().async([weakSelf, screenReloadPending] {
            *screenReloadPending = false;
            auto self = weakSelf.lock();
            auto state = self && !self->m_closed ? self->pivoraState() : nullptr;
            if (!state) return;
            for (const auto& device : state->values().shownDevices) state->reloadScreenContentTimelines(device->id());
            presentScreens(*state, state->sceneTime());
            // An undo of screen contents also brings back the desktop settings stored beside them.
            for (const auto& shown : state->values().shownDevices)
                if (auto device = std::dynamic_pointer_cast<Device>(shown)) device->services()->updateDesktopScreen(*device);
            self->setNeedsDisplay();
        });
    };
    observe("rs.desktopScreenSettingsChanged", [this](const Notification& note) {
        const auto* id = note.objectAs<std::string>();
        auto state = pivoraState();
        if (!id || !state) return;
        for (const auto& shown : state->values().shownDevices)
            if (auto device = std::dynamic_pointer_cast<Device>(shown); device && device->id() == *id) {
                device->services()->updateDesktopScreen(*device);
                for (const auto& screen : device->deviceScreens()) screen->updateMaterialTransform();
                setNeedsDisplay();
            }
    });
    observe("rs.deviceScreenContentAnimationUnitsChanged", reloadScreens);
    observe("rs.totalDurationChanged", reloadScreens);
    observe("rs.animationStateScenePlayingChanged", [this](const Notification&) {
        m_sceneTimeOffset.reset();
        // Screen videos start or stop with the scene.
        if (auto state = pivoraState()) presentScreens(*state, state->sceneTime());
    });
    observe("rs.sceneTimeChanged", [this](const Notification& note) {
        if (const auto* time = note.objectAs<double>()) sceneTimeChanged(*time);
    });
    observe("rs.cameraSettingsChanged", [this](const Notification& note) {
        const auto* source = note.objectAs<CameraControlSource>();
        cameraDidMove(source ? std::optional<CameraControlSource>(*source) : std::nullopt, true, true, true, false);
    });
    observe("rs.sceneAppearanceChanged", [this](const Notification&) {
        auto state = pivoraState();
        if (!state || state->animationState() == PivoraState::AnimationStates::presenting) return;
        applyClayLightingRules();
    });
    observe("rs.viewportwantstorestore", [this](const Notification& note) {
        if (auto keyframe = note.objectAs<std::shared_ptr<Keyframe>>()) presentKeyframe(*keyframe);
    });
    // Whatever the document announces may show on the canvas: draw again.
    observe("", [this](const Notification&) { setNeedsDisplay(); });
    // Plain stores of published fields announce themselves only through the state's change signal;
    // the canvas looks at what it shows once the change has been stored.
    state->objectWillChange.sink([weak] {
        if (auto self = weak.lock()) self->stateWillChange();
    }).store(m_bin);
    // The fade editor's preview lives beside the state; the canvas shows it while it drags.
    if (const auto& preview = state->values().sceneFadePreview)
        preview->objectWillChange.sink([weak] {
            if (auto self = weak.lock()) self->stateWillChange();
        }).store(m_bin);
    syncSceneToState();
}

void CanvasViewController::startSceneStateListener() {
    m_sceneListenerStarted = true;
    m_appliedPivot.reset();
    m_appliedOrientation.reset();
    m_appliedArtboard.reset();
    m_appliedLidRotation.reset();
    m_appliedCornerRadius.reset();
    m_appliedEnvironmentRotation.reset();
    syncSceneToState();
}

void CanvasViewController::stateWillChange() {
    if (m_syncScheduled) return;
    m_syncScheduled = true;
    std::weak_ptr<CanvasViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_syncScheduled = false;
        if (!self->m_closed) self->syncSceneToState();
    });
}

// Applies what changed of the values the canvas shows, then draws again.
void CanvasViewController::syncSceneToState() {
    auto state = pivoraState();
    if (!state) return;
    applyCameraConfigToCamera();
    if (m_sceneListenerStarted) {
        if (const auto& pivot = state->values().pivotPoint; pivot && pivot != m_appliedPivot) applyPivotPoint(*pivot);
        applySceneLook();
        applySceneBackground();
        applyDeviceShapeReactions();
        syncGizmoToSelection();
    }
    setNeedsDisplay();
}

void CanvasViewController::applyDeviceShapeReactions() {
    auto state = pivoraState();
    auto scene = currentScene();
    if (!state || !scene) return;
    const auto& values = state->values();
    const auto devices = shownDevicesOf(*state);

    // Orientation turns the one device of a single-device scene; several devices keep their poses.
    std::vector<std::shared_ptr<Device>> notProps;
    for (const auto& device : devices)
        if (!device->metadata().propKind) notProps.push_back(device);
    const auto orientation = int64_t(values.orientation);
    if (orientation != m_appliedOrientation || notProps.size() != m_appliedOrientationDeviceCount) {
        const bool changed = m_appliedOrientation && orientation != *m_appliedOrientation;
        m_appliedOrientation = orientation;
        m_appliedOrientationDeviceCount = notProps.size();
        // Assembly already gave each device its orientation; only a later change turns it.
        if (changed && notProps.size() == 1) notProps.front()->setOrientation(values.orientation);
    }

    // An imported artboard goes onto the first device.
    if (values.artboard) {
        const std::string coded = nlohmann::json(*values.artboard).dump();
        if (coded != m_appliedArtboard) {
            m_appliedArtboard = coded;
            if (devices.empty()) {
                logDebug("ab: figma: no first device");
            } else {
                const auto& first = devices.front();
                auto artboard = DeviceArtboard::make();
                if (values.artboard->width && values.artboard->height)
                    artboard->size = Size{*values.artboard->width, *values.artboard->height};
                artboard->artboardScale = values.artboard->scale;
                first->artboard = artboard;
                first->updateArtboardPlaceholder();
                state->migrateKeyframeLevitationToUnits();
                state->notify("rs.deviceLevitationAnimationUnitsChanged", {}, {}, true);
            }
        }
    }

    // The document's lid angle opens every lid of the canvas (only the hinge's x angle moves).
    if (values.lidRotation && values.lidRotation != m_appliedLidRotation) {
        m_appliedLidRotation = values.lidRotation;
        for (const auto& hinge : lidHingeNodes()) {
            auto euler = hinge->eulerAngles();
            euler.x = float(*values.lidRotation);
            hinge->setEulerAngles(euler);
        }
    }

    // The document's screen corner radius rounds every corner-adjustable plane of every device.
    if (values.screenCornerRadius && values.screenCornerRadius != m_appliedCornerRadius) {
        m_appliedCornerRadius = values.screenCornerRadius;
        for (const auto& device : devices) {
            const auto& model = device->deviceModel();
            if (!model || !model->nodes) continue;
            for (const auto& plane : model->nodes->cornerAdjustables) plane->setCornerRadius(*values.screenCornerRadius);
        }
    }

    // The environment's reflections turn with the document's rotation.
    if (values.environmentReflectionRotationDegrees != m_appliedEnvironmentRotation) {
        m_appliedEnvironmentRotation = values.environmentReflectionRotationDegrees;
        m_lightingRules->applyEnvironmentLighting(*state, *scene, values.environmentReflectionRotationDegrees);
    }
}

void CanvasViewController::applyClayLightingRules() {
    auto state = pivoraState();
    auto scene = currentScene();
    if (!state || !scene) return;
    m_lightingRules->applyClayLightingRules(*state, *scene);
    m_appliedEnvironmentRotation = state->values().environmentReflectionRotationDegrees;
    // The rules may have put the environment aside or back: the next pass shows it.
    stateWillChange();
    setNeedsDisplay();
}

void CanvasViewController::applyCameraConfigToCamera() {
    auto state = pivoraState();
    auto camera = cameraNode();
    if (!state || !camera || !camera->camera()) return;
    const auto& config = state->values().cameraConfig;
    if (m_appliedCameraConfig && *m_appliedCameraConfig == config) return;
    config.applyToCamera(*camera->camera());
    m_appliedCameraConfig = std::make_shared<CameraConfig>(config);
}

void CanvasViewController::applyPivotPoint(const std::array<double, 3>& point) {
    m_appliedPivot = point;
    rigNode()->setWorldPosition({float(point[0]), float(point[1]), float(point[2])});
}

void CanvasViewController::applyAnimationStateToView(int raw) {
    auto view = this->view();
    if (!view) return;
    using S = PivoraState::AnimationStates;
    const auto value = S(raw);
    auto state = pivoraState();
    const size_t deviceCount = state ? state->values().shownDevices.size() : 0;
    CanvasRenderSettings settings = view->renderSettings();
    const bool moving = value == S::playback || value == S::presenting;
    settings.rendersContinuously = moving;
    // Editing many devices draws at half rate; editing draws finer edges than playing.
    settings.preferredFramesPerSecond = deviceCount > 4 && value == S::editable ? 30 : 60;
    settings.sampleCount = value == S::editable ? 16 : 4;
    view->applyRenderSettings(settings);
    view->setPlaying(moving);
}

void CanvasViewController::sceneTimeChanged(double time) {
    auto view = this->view();
    if (view) view->setSceneTime(time);
    if (auto state = pivoraState()) {
        state->applyLevitation(time);
        state->applyLidRotation(time);
        presentScreens(*state, time);
        applyFocusBlurAtTime(*state, currentPointOfView().get(), time);
    }
    setNeedsDisplay();
}

void CanvasViewController::rebuildAnimationPlayers() {
    auto state = pivoraState();
    if (!state) return;
    m_animationController->makePlayers(state->values().keyframes, state->transformAnimationUnitsByDevice());
    setNeedsDisplay();
}

}  // namespace pivora
