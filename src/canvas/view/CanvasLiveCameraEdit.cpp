#include "canvas/view/CanvasLiveCameraEdit.h"

#include "canvas/animation/CanvasAnimationController.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Shared.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineTiming.h"
#include "timeline/camera/KeyframeCameraPose.h"

#include <cstdio>

namespace pivora {

namespace {

bool keyframeWritingModeIsAutomatic() {
    auto& automatic = SpanSceneAccess::shared().keyframeWritingModeIsAutomatic;
    return automatic && automatic();
}

bool editable(const PivoraState& state) { return state.animationState() == PivoraState::AnimationStates::editable; }

bool userIsInteracting(const CanvasViewController& canvas) {
    auto hub = canvas.shared();
    return hub && hub->userIsMovingCamera.get() != CameraInteraction::notInteracting;
}

std::string vector3(const glm::dvec3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.3f,%.3f,%.3f)", v.x, v.y, v.z);
    return text;
}

std::string describe(const std::shared_ptr<Keyframe>& keyframe) {
    if (!keyframe) return "nil";
    return "pos=" + vector3(keyframe->position) + " euler=" + vector3(keyframe->eulerAngles) +
           " rig=" + vector3(keyframe->rigEulerAngles);
}

std::string describe(std::optional<CameraControlSource> source) {
    if (!source) return "nil";
    switch (*source) {
    case CameraControlSource::dragWidget: return "dragWidget";
    case CameraControlSource::orbit: return "orbit";
    case CameraControlSource::sidebar: return "sidebar";
    case CameraControlSource::scrollWheelZoom: return "scrollWheelZoom";
    }
    return "nil";
}

std::vector<std::shared_ptr<Keyframe>> editTargets(const PivoraState& state) {
    const auto& targets = state.values().selectedKeyframeEditTargets;
    return targets ? *targets : std::vector<std::shared_ptr<Keyframe>>{};
}

void registerKeyframesUndo(PivoraState& state, std::vector<std::shared_ptr<Keyframe>> start) {
    auto end = duplicateKeyframes(state.values().keyframes);
    auto replace = [](std::vector<std::shared_ptr<Keyframe>> keyframes) {
        return [keyframes](PivoraState& s) { s.setKeyframes(duplicateKeyframes(keyframes)); };
    };
    state.registerUndo("Camera changes keyframes", replace(std::move(start)), replace(std::move(end)));
}

}  // namespace

void CanvasLiveCameraEdit::recordDebugInfo(PivoraState& state, const std::string& phase,
                                           std::optional<std::optional<CameraControlSource>> source,
                                           std::optional<std::shared_ptr<Keyframe>> baseline,
                                           const std::shared_ptr<Keyframe>& viewport,
                                           const std::vector<std::shared_ptr<Keyframe>>& targets) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", state.sceneTime());
    std::string first = "phase=" + phase;
    if (source) first += " source=" + describe(*source);
    first += std::string(" sceneTime=") + time + " active=" +
             (state.values().animSubState.animationsShouldBeActive ? "true" : "false") +
             " requiresDelta=" + (state.values().cameraKeyframeEditRequiresDelta ? "true" : "false");
    std::vector<std::string> lines{first};
    if (source) lines.push_back("baseline=" + describe(baseline ? *baseline : nullptr));
    lines.push_back("viewport=" + describe(viewport));
    const auto positioned = positionedKeyframes(state.values().keyframes);
    std::string indices;
    for (size_t i = 0; i < targets.size(); ++i) {
        std::string index = "?";
        for (size_t p = 0; p < positioned.size(); ++p)
            if (positioned[p].keyframe == targets[i]) index = std::to_string(p);
        indices += (i ? "," : "") + index;
    }
    lines.push_back("targets=" + indices);
    std::string all;
    for (size_t p = 0; p < positioned.size(); ++p)
        all += (p ? " | " : "") + std::to_string(p) + ":" + describe(positioned[p].keyframe);
    lines.push_back("keyframes=" + all);
    state.mutableValues().lastCameraEditDebugInfo = std::move(lines);
}

void CanvasLiveCameraEdit::captureBaseline(CanvasViewController& canvas) {
    auto state = canvas.pivoraState();
    if (m_isCapturingBaseline || !state || !editable(*state)) return;
    m_isCapturingBaseline = true;
    state->mutableValues().cameraKeyframeEditBaseline = canvas.makeCameraKeyframeFromPresentation();
    auto view = canvas.view();
    const double time = view ? view->sceneTime() : state->sceneTime();
    std::map<std::string, DeviceNodeTransform> baselines;
    for (const auto& device : shownDevicesOf(*state)) {
        auto parent = device->deviceNode() ? device->deviceNode()->parent() : nullptr;
        if (!parent) continue;
        const auto shown = parent->presentation(time);
        DeviceNodeTransform transform;
        for (int i = 0; i < 3; ++i) {
            transform.position[i] = shown.position[i];
            transform.eulerAngles[i] = shown.eulerAngles[i];
        }
        transform.scale = shown.scale.x;
        baselines[device->id()] = transform;
    }
    state->mutableValues().deviceTransformAnimationUnitEditBaselines = std::move(baselines);
    m_isCapturingBaseline = false;
}

void CanvasLiveCameraEdit::begin(CanvasViewController& canvas, bool suspendPlayers) {
    auto state = canvas.pivoraState();
    if (!state || !editable(*state) || !state->values().autoAnimationMode ||
        !state->values().animSubState.animationsShouldBeActive)
        return;
    cancelFinish();
    auto keyframe = canvas.makeCameraKeyframeFromPresentation();
    if (!keyframe) return;
    if (suspendPlayers) suspendCameraPlayers(canvas, *keyframe);
    state->mutableValues().cameraKeyframeEditBaseline = keyframe;
    recordDebugInfo(*state, "begin live camera edit", std::optional<CameraControlSource>{}, keyframe, keyframe,
                    editTargets(*state));
}

void CanvasLiveCameraEdit::suspendCameraPlayers(CanvasViewController& canvas, const Keyframe& keyframe) {
    auto state = canvas.pivoraState();
    if (m_suspendedCameraPlayers || !state) return;
    if (!editable(*state) || !state->values().animSubState.animationsShouldBeActive) return;
    m_suspendedCameraPlayers = true;
    state->setCameraMovieActive(false);
    applyCameraPose(canvas, keyframe.finiteCameraPose());
}

void CanvasLiveCameraEdit::applyCameraPose(CanvasViewController& canvas, const KeyframeCameraPose& pose) {
    auto pov = canvas.currentPointOfView();
    if (!pov) return;
    pov->setPosition(glm::vec3(pose.position));
    pov->setEulerAngles(glm::vec3(pose.eulerAngles));
    canvas.rigNode()->setEulerAngles(glm::vec3(pose.rigEulerAngles));
    if (auto camera = pov->camera()) {
        camera->focusDistance = pose.focusDistance;
        camera->fStop = pose.fStop;
    }
    if (auto labels = canvas.legacyLabelAnimationNode()) labels->setPosition(glm::vec3(pose.labelsPosition));
}

void CanvasLiveCameraEdit::applyDelta(CanvasViewController& canvas, std::optional<CameraControlSource> source,
                                      bool postsAppearanceChange, bool tracksViewportChange, bool suspendPlayers) {
    auto keyframe = canvas.makeCameraKeyframe();
    auto state = canvas.pivoraState();
    if (!state || !keyframe) return;
    const auto baseline = state->values().cameraKeyframeEditBaseline;
    if (!state->values().autoAnimationMode || !state->values().selectedKeyframeEditTargets || !baseline) {
        finishCoalescedEdit(canvas);
        noteViewportChange(canvas, *keyframe, tracksViewportChange);
        return;
    }
    const bool interacting = userIsInteracting(canvas);
    if (interacting) cancelFinish();
    const auto from = baseline->finiteCameraPose();
    const auto to = keyframe->finiteCameraPose();
    if (!cameraPosesEqual(from, to)) {
        if (!m_undoStartKeyframes) m_undoStartKeyframes = duplicateKeyframes(state->values().keyframes);
        const auto targets = editTargets(*state);
        for (const auto& target : targets) target->applyCameraPoseDelta(from, to);
        state->mutableValues().cameraKeyframeEditBaseline = keyframe;
        recordDebugInfo(*state, "apply delta", source, baseline, keyframe, targets);
        if (suspendPlayers) suspendCameraPlayers(canvas, *keyframe);
        if (postsAppearanceChange) state->notify("rs.sceneAppearanceChanged");
        if (!interacting) state->notify("rs.keyframePropertiesChanged", state->values().keyframes);
        else m_needsKeyframeRefresh = true;
    }
    if (!interacting) {
        if (!source) finishCoalescedEdit(canvas);
        else scheduleCoalescedFinish(canvas);
    }
    noteViewportChange(canvas, *keyframe, tracksViewportChange);
}

void CanvasLiveCameraEdit::cancelFinish() {
    if (m_finish) m_finish->cancel();
    m_finish.reset();
}

void CanvasLiveCameraEdit::scheduleCoalescedFinish(CanvasViewController& canvas) {
    if (!m_undoStartKeyframes) return;
    cancelFinish();
    std::weak_ptr<CanvasViewController> weak = canvas.weak_from_this();
    // The session lives inside the canvas: the canvas being there means the session is.
    m_finish = std::make_shared<DispatchWorkItem>([this, weak] {
        auto canvas = weak.lock();
        if (!canvas) return;
        m_finish.reset();
        finishCoalescedEdit(*canvas);
    });
    DispatchQueue::main().asyncAfter(coalescedUndoFinishDelay, m_finish);
}

void CanvasLiveCameraEdit::finishCoalescedEdit(CanvasViewController& canvas) {
    cancelFinish();
    auto state = canvas.pivoraState();
    if (state && m_undoStartKeyframes) {
        auto start = std::move(*m_undoStartKeyframes);
        m_undoStartKeyframes.reset();
        registerKeyframesUndo(*state, std::move(start));
        if (m_needsKeyframeRefresh) {
            m_needsKeyframeRefresh = false;
            state->notify("rs.keyframePropertiesChanged", state->values().keyframes);
        }
    }
    restorePreview(canvas);
}

void CanvasLiveCameraEdit::restorePreview(CanvasViewController& canvas) {
    if (!m_suspendedCameraPlayers) return;
    m_suspendedCameraPlayers = false;
    auto state = canvas.pivoraState();
    if (!state) return;
    const auto& selected = state->values().selectedKeyframes;
    if (!keyframeWritingModeIsAutomatic() && !timelineAnimations(state->values().keyframes).empty() &&
        (!selected || selected->empty())) {
        std::set<std::string> keys;
        const auto& camera = PivoraState::cameraPlayerKeys();
        for (const auto& key : state->allPlayerKeys())
            if (std::find(camera.begin(), camera.end(), key) == camera.end()) keys.insert(key);
        state->stopManualPreviewPlayers(keys);
        return;
    }
    canvas.animationController().makePlayers(state->values().keyframes, state->transformAnimationUnitsByDevice());
    recordDebugInfo(*state, "restore preview", std::optional<CameraControlSource>{},
                    state->values().cameraKeyframeEditBaseline, canvas.makeCameraKeyframe(), editTargets(*state));
    if (state->values().animSubState.animationsShouldBeActive) state->setCameraMovieActive(true);
    if (auto view = canvas.view()) view->setSceneTime(state->sceneTime());
    captureBaseline(canvas);
}

void CanvasLiveCameraEdit::noteViewportChange(CanvasViewController& canvas, const Keyframe& keyframe, bool tracks) {
    auto state = canvas.pivoraState();
    if (!state) return;
    if (state->values().viewportModelIsUpToDate) state->mutableValues().viewportModelIsUpToDate = false;
    else state->mutableValues().viewportCamera = Keyframe::duplicate(keyframe);
    if (tracks) CanvasAnalytics::track("viewport_change");
}

}  // namespace pivora
