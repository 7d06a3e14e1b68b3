// Camera moves made on the canvas and the camera keyframes they write: the edit bracket
// (beginCameraEdit / cameraDidMove), keyframes made from the live and the displayed camera, the
// direct write into the editable keyframes with its one undo step per edit, going to and presenting
// keyframes, and resetting the view.
#include "canvas/view/CanvasViewController.h"

#include "canvas/gizmo/TransformGizmos.h"

#include "canvas/animation/CanvasAnimationController.h"
#include "canvas/view/CanvasLiveCameraEdit.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Shared.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineTiming.h"
#include "timeline/camera/KeyframeCameraPose.h"

#include <cmath>

namespace pivora {

namespace {

bool finite3(const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite4(const glm::dvec4& v) { return finite3(glm::dvec3(v)) && std::isfinite(v.w); }

bool keyframeWritingModeIsAutomatic() {
    auto& automatic = SpanSceneAccess::shared().keyframeWritingModeIsAutomatic;
    return automatic && automatic();
}

}  // namespace

bool CanvasViewController::userIsMovingCamera() const {
    auto hub = shared();
    return hub && hub->userIsMovingCamera.get() != CameraInteraction::notInteracting;
}

void CanvasViewController::beginCameraEdit(bool suspendPlayers, bool /*force*/) {
    if (!pivoraState()) return;
    clearDeviceSelection();
    m_liveEdit.begin(*this, suspendPlayers);
}

void CanvasViewController::cameraDidMove(std::optional<CameraControlSource> source, bool postsAppearanceChange,
                                         bool tracksViewportChange, bool suspendPlayers, bool /*force*/) {
    auto state = pivoraState();
    if (!state) return;
    setNeedsDisplay();
    if (state->animationState() == PivoraState::AnimationStates::presenting) return;
    if (state->values().sceneAssemblyProgress != SceneAssemblyProgress::didFinish) return;
    if (state->values().cameraKeyframeEditRequiresDelta) {
        m_liveEdit.applyDelta(*this, source, postsAppearanceChange, tracksViewportChange, suspendPlayers);
        return;
    }
    auto keyframe = makeCameraKeyframe();
    if (!keyframe) return;
    recordViewportCamera(keyframe);
    const bool wrote = applyCameraKeyframeDirectly(keyframe, false, true);
    m_liveEdit.noteViewportChange(*this, *keyframe, tracksViewportChange);
    if ((wrote || !keyframeWritingModeIsAutomatic()) && suspendPlayers) m_liveEdit.suspendCameraPlayers(*this, *keyframe);
    if (userIsMovingCamera()) return;
    if (wrote) {
        rebuildAnimationPlayers();
        if (postsAppearanceChange) state->notify("rs.sceneAppearanceChanged");
        state->notify("rs.keyframePropertiesChanged", state->values().keyframes);
    }
    commitCameraSettingsUndo();
    m_liveEdit.restorePreview(*this);
}

std::shared_ptr<Keyframe> CanvasViewController::makeCameraKeyframe() const {
    auto pov = currentPointOfView();
    if (!pov || !pov->camera()) {
        logDebug("cvc: no camera on the point of view (nocam01)");
        return nullptr;
    }
    resetNodeScaleToOne(*pov);
    if (auto camera = cameraNode()) resetNodeScaleToOne(*camera);
    auto keyframe = Keyframe::make();
    const glm::dvec3 euler(pov->eulerAngles());
    keyframe->eulerAngles = finite3(euler) ? euler : glm::dvec3(0);
    keyframe->focusDistance = pov->camera()->focusDistance;
    keyframe->fStop = pov->camera()->fStop;
    const glm::dvec3 position(pov->position());
    keyframe->position = finite3(position) ? position : glm::dvec3(0);
    const glm::dvec4 rotation(pov->rotation());
    keyframe->rotation = finite4(rotation) ? rotation : glm::dvec4(0);
    const glm::quat q = pov->orientation();
    const glm::dvec4 orientation(q.x, q.y, q.z, q.w);
    keyframe->orientation = finite4(orientation) ? orientation : glm::dvec4(0);
    auto rig = rigNode();
    const glm::dvec3 rigEuler(rig->eulerAngles());
    keyframe->rigEulerAngles = finite3(rigEuler) ? rigEuler : glm::dvec3(0);
    if (auto labels = legacyLabelAnimationNode()) keyframe->labelsPosition = glm::dvec3(labels->position());
    keyframe->povTransform = glm::dmat4(pov->transform());
    keyframe->rigTransform = glm::dmat4(rig->transform());
    keyframe->devicesTransform = glm::dmat4(1.0);
    return keyframe;
}

std::shared_ptr<Keyframe> CanvasViewController::makeCameraKeyframeFromPresentation() const {
    auto keyframe = makeCameraKeyframe();
    if (!keyframe) return nullptr;
    auto pov = currentPointOfView();
    auto view = this->view();
    const double time = view ? view->sceneTime() : 0;
    const auto shown = pov->presentation(time);
    const glm::dvec3 euler(shown.eulerAngles);
    if (finite3(euler)) keyframe->eulerAngles = euler;
    const glm::dvec3 position(shown.position);
    if (finite3(position)) keyframe->position = position;
    const glm::quat q = shown.orientation;
    const glm::dvec4 orientation(q.x, q.y, q.z, q.w);
    if (finite4(orientation)) {
        keyframe->orientation = orientation;
        const double angle = 2 * std::acos(std::clamp(double(q.w), -1.0, 1.0));
        const double s = std::sqrt(std::max(0.0, 1 - double(q.w) * q.w));
        keyframe->rotation = s < 1e-9 ? glm::dvec4(0, 0, 0, 0) : glm::dvec4(q.x / s, q.y / s, q.z / s, angle);
    }
    keyframe->povTransform = glm::dmat4(shown.transform());
    if (auto camera = pov->presentationCamera(time)) {
        keyframe->focusDistance = camera->focusDistance;
        keyframe->fStop = camera->fStop;
    }
    auto rig = rigNode();
    const auto rigShown = rig->presentation(time);
    const glm::dvec3 rigEuler(rigShown.eulerAngles);
    if (finite3(rigEuler)) keyframe->rigEulerAngles = rigEuler;
    keyframe->rigTransform = glm::dmat4(rigShown.transform());
    if (auto devices = devicesNode()) keyframe->devicesTransform = glm::dmat4(devices->presentation(time).transform());
    if (auto labels = legacyLabelAnimationNode()) {
        const glm::dvec3 p(labels->presentation(time).position);
        if (finite3(p)) keyframe->labelsPosition = p;
    }
    return keyframe;
}

void CanvasViewController::recordViewportCamera(const std::shared_ptr<Keyframe>& keyframe) {
    auto state = pivoraState();
    if (!state) return;
    const auto& previous = state->values().viewportCamera;
    const bool same = previous && keyframe
                          ? cameraPosesEqual(previous->finiteCameraPose(), keyframe->finiteCameraPose())
                          : (!previous && !keyframe);
    state->mutableValues().viewportCamera = keyframe;
    if (!same) state->stateChanged(false, true);
}

bool CanvasViewController::applyCameraKeyframeDirectly(const std::shared_ptr<Keyframe>& keyframe,
                                                       bool postsNotifications, bool marksDocumentChanged) {
    auto state = pivoraState();
    if (!state || !keyframe) return false;
    if (state->animationState() == PivoraState::AnimationStates::editable && state->values().keyframes.empty()) {
        auto first = Keyframe::duplicate(*keyframe);
        first->duration.set(state->totalDuration());
        state->mutableValues().keyframes = {first};
        state->keyframesDidChange();
        return true;
    }
    const auto targets = directCameraEditKeyframes();
    if (targets.empty()) return false;
    if (playheadIsInsideCameraAnimation(targets)) return false;
    const auto pose = keyframe->finiteCameraPose();
    auto allNumbersEqual = [&](const KeyframeCameraPose& other) {
        return cameraPosesEqual(pose, other) && pose.focusDistance == other.focusDistance && pose.fStop == other.fStop;
    };
    bool unchanged = true;
    for (const auto& target : targets) unchanged = unchanged && allNumbersEqual(target->finiteCameraPose());
    if (unchanged) return false;
    if (!m_cameraSettingsUndoStartKeyframes) m_cameraSettingsUndoStartKeyframes = duplicateKeyframes(state->values().keyframes);
    for (const auto& target : targets) target->applyCameraPose(pose);
    if (!postsNotifications) {
        if (marksDocumentChanged) state->stateChanged(false, true);
        return true;
    }
    state->notify("rs.sceneAppearanceChanged");
    state->notify("rs.keyframePropertiesChanged", state->values().keyframes);
    return true;
}

void CanvasViewController::commitCameraSettingsUndo() {
    auto state = pivoraState();
    if (!state || !m_cameraSettingsUndoStartKeyframes) return;
    auto start = std::move(*m_cameraSettingsUndoStartKeyframes);
    m_cameraSettingsUndoStartKeyframes.reset();
    auto end = duplicateKeyframes(state->values().keyframes);
    auto replace = [](std::vector<std::shared_ptr<Keyframe>> keyframes) {
        return [keyframes](PivoraState& s) {
            logDebug("rs: Keyframes set");
            s.setKeyframes(duplicateKeyframes(keyframes));
        };
    };
    state->registerUndo("Camera changes keyframes", replace(start), replace(end));
}

void CanvasViewController::goToKeyframe(const std::shared_ptr<Keyframe>& keyframe, bool /*instantly*/,
                                        bool keepsSceneTime) {
    auto state = pivoraState();
    if (!state || !keyframe) return;
    if (userIsMovingCamera()) {
        logDebug("cvc: gtkf: skipped (interacting)");
        return;
    }
    if (!DispatchQueue::isMainThread()) {
        logDebug("cvc: going to a keyframe off the main thread (gtkf:back)");
        return;
    }
    if (!keepsSceneTime) state->setSceneTime(state->keyframeStartTime(*keyframe));
    auto pov = currentPointOfView();
    if (!pov) return;
    // Poses are written instantly; the scene graph has no implicit transactions to animate them.
    pov->setPosition(glm::vec3(keyframe->position));
    pov->setEulerAngles(glm::vec3(keyframe->eulerAngles));
    rigNode()->setEulerAngles(glm::vec3(keyframe->rigEulerAngles));
    if (auto labels = legacyLabelAnimationNode()) labels->setPosition(glm::vec3(keyframe->labelsPosition));
    setNeedsDisplay();
}

void CanvasViewController::presentKeyframe(const std::shared_ptr<Keyframe>& keyframe) {
    auto state = pivoraState();
    if (!state) return;
    if (state->animationState() == PivoraState::AnimationStates::editable && state->values().viewportCamera) {
        std::set<std::string> keys;
        const auto& camera = PivoraState::cameraPlayerKeys();
        for (const auto& key : state->allPlayerKeys())
            if (std::find(camera.begin(), camera.end(), key) == camera.end()) keys.insert(key);
        state->stopManualPreviewPlayers(keys);
    }
    goToKeyframe(keyframe, true, true);
}

void CanvasViewController::resetView() {
    logDebug("cvc: resetview");
    auto state = pivoraState();
    auto camera = cameraNode();
    if (!state || !camera) return;
    logDebug("Resetanimationstate");
    beginCameraEdit(true, false);
    if (const auto& reset = state->values().resetKeyframe) {
        camera->setPosition(glm::vec3(reset->position));
        camera->setRotation(glm::vec4(reset->rotation));
    } else if (auto marker = currentScene()->rootNode()->childNode("ResetView", true)) {
        camera->setPosition(marker->position());
        camera->setScale(marker->scale());
        camera->setEulerAngles(marker->eulerAngles());
    } else {
        camera->setPosition({0, 0, defaultCameraDistance});
        camera->setScale({1, 1, 1});
        camera->setEulerAngles({0, 0, 0});
    }
    if (auto view = this->view()) view->setPointOfView(camera);
    for (const auto& node : {deviceSceneNode(), rigNode()}) {
        node->setPosition({0, 0, 0});
        node->setScale({1, 1, 1});
        node->setEulerAngles({0, 0, 0});
    }
    for (const auto& device : nonPropDevices(shownDevicesOf(*state))) {
        if (!device->hasHingeNode()) continue;
        device->deviceModel()->nodes->hinge->removeAllAnimations();
    }
    if (auto hub = shared()) hub->notificationCenter()->post("rs.cameraSettingsChanged");
    setNeedsDisplay();
}

std::vector<std::shared_ptr<Keyframe>> CanvasViewController::directCameraEditKeyframes() const {
    auto state = pivoraState();
    if (!state || state->animationState() != PivoraState::AnimationStates::editable) return {};
    const auto& keyframes = state->values().keyframes;
    if (timelineAnimations(keyframes).empty()) return keyframes;
    if (!state->values().autoAnimationMode) return {};
    const auto& selected = state->values().selectedKeyframes;
    return selected && !selected->empty() ? *selected : std::vector<std::shared_ptr<Keyframe>>{};
}

bool CanvasViewController::playheadIsInsideCameraAnimation(const std::vector<std::shared_ptr<Keyframe>>& keyframes) const {
    auto state = pivoraState();
    if (!state || !keyframeWritingModeIsAutomatic() || keyframes.size() <= 1) return false;
    const double time = state->sceneTime();
    for (const auto& span : timelineAnimations(state->values().keyframes))
        if (span.start < time && time < span.end) return true;
    return false;
}

// ---- camera mover delegate --------------------------------------------------------------------

void CanvasViewController::cameraInteractionDidBegin(CameraInteraction interaction) {
    beginCameraEdit(true, false);
    setInteractiveDrawing(true);
    if (auto hub = shared()) hub->userIsMovingCamera.set(interaction);
}

void CanvasViewController::cameraInteractionDidEnd(CameraControlSource source) {
    setInteractiveDrawing(false);
    auto hub = shared();
    if (!hub) return;
    hub->userIsMovingCamera.set(CameraInteraction::notInteracting);
    hub->notificationCenter()->post("rs.cameraSettingsChanged", source);
}

void CanvasViewController::setInteractiveDrawing(bool interactive) {
    auto view = this->view();
    if (!view) return;
    auto settings = view->renderSettings();
    if (settings.interactive == interactive) return;
    settings.interactive = interactive;
    view->applyRenderSettings(settings);
    setNeedsDisplay();
}

void CanvasViewController::cameraDidMove(std::optional<CameraControlSource> source) {
    if (m_gizmo) m_gizmo->updatePlacement();
    if (source == CameraControlSource::scrollWheelZoom) cameraDidMove(source, false, false, true, false);
    else cameraDidMove(std::nullopt, false, false, true, false);
}

void CanvasViewController::cameraWidgetDidMove() {
    if (m_gizmo) m_gizmo->updatePlacement();
    cameraDidMove(std::nullopt, false, false, true, false);
}

void CanvasViewController::commitCameraWidgetEdit() {
    logDebug("Commit tranrot");
    auto hub = shared();
    if (!hub) return;
    hub->userIsMovingCamera = CameraInteraction::notInteracting;
    hub->notificationCenter()->post("rs.cameraSettingsChanged", CameraControlSource::dragWidget);
}

}  // namespace pivora
