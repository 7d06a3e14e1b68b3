#include "canvas/camera/CameraControllers.h"

#include "canvas/camera/TranslationModel.h"

#include "document/NotificationNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cmath>
#include <utility>

namespace pivora {

// ---- the input table ---------------------------------------------------------------------------

const std::vector<CameraGestureRow>& cameraGestureTable() {
    using K = CameraPointerInput::Kind;
    using In = CameraPointerInput;
    using I = CameraInteraction;
    static const std::vector<CameraGestureRow> table{
        // Shift adds pan to either orbit drag.
        {K::press, In::left | In::middle, In::shift, CameraGesture::pan, I::translatingWithDragWidget, "Shift-drag pans"},
        {K::press, In::left | In::middle, In::shift | In::alt, CameraGesture::pan, I::translatingWithDragWidget, "Shift-drag pans"},
        {K::press, In::left | In::middle, In::noModifier, CameraGesture::orbit, I::rotating, "drag or middle-drag orbits"},
        // Alt-drag orbits and snaps the angles to 0 near it.
        {K::press, In::left | In::middle, In::alt, CameraGesture::orbit, I::rotating, "Alt-drag orbits, snapping to level"},
        {K::press, In::right, In::noModifier, CameraGesture::fly, I::translatingWithDragWidget, "right-drag flies"},
        {K::press, In::left, In::control, CameraGesture::fly, I::translatingWithDragWidget, "Ctrl-drag flies"},
        // The wheel (or two fingers on a trackpad) dollies toward the pointer; with Alt it pans.
        {K::wheel, In::noButton, In::noModifier, CameraGesture::dolly, I::zooming, "wheel dollies toward the pointer"},
        {K::wheel, In::noButton, In::alt, CameraGesture::pan, I::translatingWithScrollWheel, "Alt-wheel pans"},
    };
    return table;
}

std::optional<CameraGestureRow> cameraGestureFor(CameraPointerInput::Kind trigger, unsigned buttons, unsigned modifiers) {
    for (const auto& row : cameraGestureTable()) {
        if (row.trigger != trigger || row.modifiers != modifiers) continue;
        if (trigger == CameraPointerInput::Kind::wheel || (row.buttons & buttons)) return row;
    }
    return std::nullopt;
}

// ---- rotation ----------------------------------------------------------------------------------

RotationCameraController::RotationCameraController(std::shared_ptr<Node> pointOfView) : m_pointOfView(pointOfView) {}

void RotationCameraController::handlePan(GestureState state, glm::dvec2 location, glm::dvec2 velocity, CameraViewport viewport) {
    switch (state) {
        case GestureState::began:
            if (auto d = moverDelegate.lock()) d->cameraInteractionDidBegin(CameraInteraction::rotating);
            beginInteraction(location, viewport);
            break;
        case GestureState::changed:
            continueInteraction(location, viewport, 1);
            break;
        case GestureState::ended:
        case GestureState::cancelled:
        case GestureState::failed:
            if (!isDragging) break;
            endInteraction(location, viewport, velocity);
            if (auto d = moverDelegate.lock()) d->cameraInteractionDidEnd(CameraControlSource::orbit);
            break;
        case GestureState::possible:
            break;
    }
}

void RotationCameraController::beginInteraction(glm::dvec2 location, CameraViewport) {
    isDragging = true;
    m_lastLocation = location;
}

void RotationCameraController::continueInteraction(glm::dvec2 location, CameraViewport viewport, double sensitivity) {
    // Dragging right turns the rig to the left, so the scene follows the pointer; dragging down tilts.
    const glm::dvec2 delta = (location - m_lastLocation) * sensitivity;
    m_lastLocation = location;
    const double perPoint = CameraMover::orbitDegreesPerPoint(viewport);
    rotateBy(static_cast<float>(-delta.x * perPoint), static_cast<float>(-delta.y * perPoint));
    if (auto d = moverDelegate.lock()) d->cameraDidMove(std::nullopt);
}

void RotationCameraController::endInteraction(glm::dvec2 location, CameraViewport, glm::dvec2) {
    m_lastLocation = location;
    isDragging = false;
    // Inertia is off: the orbit stops with the pointer, so the move is final now.
    if (auto d = moverDelegate.lock()) d->cameraDidMove(std::nullopt);
}

double SnapModel::step(double current, double proposed, bool speedAllows, const std::function<void()>& tick) {
    if (!(std::abs(current - targetValue) < threshold)) {
        graceDistance = 0;
        return proposed;
    }
    graceDistance += current - proposed;
    if (std::abs(graceDistance) > threshold) {
        snapped = false;
        return proposed;
    }
    if (!speedAllows) return proposed;
    if (!snapped && tick) tick();
    snapped = true;
    return targetValue;
}

double RotationCameraController::snapStep(double current, double proposed) {
    if (!optionHeld) return proposed;
    // Yaw and pitch share the one model, and so its grace distance.
    return snap.step(current, proposed, true, [this] {
        if (auto d = moverDelegate.lock()) d->performAlignmentFeedback();
    });
}

void RotationCameraController::rotateBy(float x, float y) {
    auto node = pointOfView();
    if (!node) return;
    const glm::vec3 start = node->eulerAngles();
    const double x0 = start.x, y0 = start.y;
    // The step in single precision, as the stored poses were made.
    const double proposedY = y0 + static_cast<double>(x * 3.1415925f / 180.0f);
    glm::vec3 e = node->eulerAngles();
    e.y = static_cast<float>(snapStep(y0, proposedY));
    node->setEulerAngles(e);
    const double proposedX = x0 + static_cast<double>(y * 3.1415925f / 180.0f);
    e = node->eulerAngles();
    e.x = static_cast<float>(snapStep(x0, proposedX));
    node->setEulerAngles(e);
}

void RotationCameraController::translateInCameraSpace(float, float, float) { logDebug("blocked translation"); }
void RotationCameraController::dollyBy(float, glm::dvec2, CameraViewport) { logDebug("blocked dolly"); }
void RotationCameraController::dollyToTarget(float) { logDebug("blocked dollydeltatarget"); }

// ---- position ----------------------------------------------------------------------------------

PositionCameraController::PositionCameraController(std::shared_ptr<Node> pointOfView) : m_pointOfView(pointOfView) {}

void PositionCameraController::translateInCameraSpace(float x, float y, float z) {
    auto node = pointOfView();
    if (!node) return;
    ScopedTransaction transaction(0);
    node->setPosition(node->position() + node->orientation() * glm::vec3(x, y, z));
}

void PositionCameraController::rotateBy(float, float) {}

namespace {
double verticalHalfAngle(const Node& node) {
    const auto& camera = node.camera();
    const double degrees = camera ? camera->fieldOfView : 60.0;
    return degrees * M_PI / 360;
}
// How far in front of the camera the rig's origin lies, along the view (never below a small floor):
// the depth at which pans keep the scene under the pointer.
double orbitDistance(const Node& node) {
    const glm::vec3 back = node.orientation() * glm::vec3(0, 0, 1);
    return std::max(0.01, static_cast<double>(glm::dot(node.position(), back)));
}
}  // namespace

void PositionCameraController::pan(glm::dvec2 delta, CameraViewport viewport) {
    auto node = pointOfView();
    if (!node || viewport.height <= 0) return;
    const double unitsPerPoint = 2 * orbitDistance(*node) * std::tan(verticalHalfAngle(*node)) / viewport.height;
    translateInCameraSpace(static_cast<float>(-delta.x * unitsPerPoint), static_cast<float>(delta.y * unitsPerPoint), 0);
}

void PositionCameraController::dollyTowardPointer(double amount, glm::dvec2 location, CameraViewport viewport) {
    auto node = pointOfView();
    if (!node || viewport.width <= 0 || viewport.height <= 0 || !std::isfinite(amount)) return;
    const double t = std::tan(verticalHalfAngle(*node));
    const double aspect = viewport.width / viewport.height;
    const double nx = 2 * location.x / viewport.width - 1, ny = 1 - 2 * location.y / viewport.height;
    const glm::dvec3 ray = glm::normalize(glm::dvec3(nx * t * aspect, ny * t, -1));
    // Never dolly through the rig's origin plane: keep at least 1 % of the distance in front.
    const double distance = orbitDistance(*node);
    const double step = std::min(amount, 0.99 * distance / -ray.z);
    translateInCameraSpace(static_cast<float>(ray.x * step), static_cast<float>(ray.y * step), static_cast<float>(ray.z * step));
}

void PositionCameraController::fly(glm::dvec2 delta, CameraViewport viewport) {
    auto node = pointOfView();
    if (!node || viewport.height <= 0) return;
    const double unitsPerPoint = 2 * orbitDistance(*node) / viewport.height;
    translateInCameraSpace(static_cast<float>(delta.x * unitsPerPoint), 0, static_cast<float>(delta.y * unitsPerPoint));
}

// ---- the mover ---------------------------------------------------------------------------------

CameraMover::CameraMover(std::shared_ptr<Node> rig, std::shared_ptr<Node> camera, std::weak_ptr<CameraMoverDelegate> delegate)
    : m_rotation(std::move(rig)), m_position(std::move(camera)), m_delegate(delegate) {
    m_rotation.moverDelegate = delegate;
    m_position.moverDelegate = delegate;
}

bool CameraMover::handle(const CameraPointerInput& input, CameraViewport viewport) {
    using K = CameraPointerInput::Kind;
    const auto delegate = m_delegate.lock();
    switch (input.kind) {
        case K::press: {
            if (m_gesture != CameraGesture::none) return true;
            const auto row = cameraGestureFor(K::press, input.buttons, input.modifiers);
            if (!row) return false;
            m_gesture = row->gesture;
            m_last = input.position;
            m_panThroughModel = m_gesture == CameraGesture::pan && !translationModel.expired();
            if (m_gesture == CameraGesture::orbit) {
                m_rotation.optionHeld = input.modifiers & CameraPointerInput::alt;
                m_rotation.handlePan(GestureState::began, input.position, {}, viewport);
            } else if (m_panThroughModel) {
                // The model begins the camera edit at the first step and sets the camera activity.
                m_panDeltas = DragDeltas{};
                m_panTime.reset();
            } else {
                m_dragInteraction = row->interaction;
                if (delegate) delegate->cameraInteractionDidBegin(row->interaction);
            }
            return true;
        }
        case K::move: {
            if (m_gesture == CameraGesture::none) return false;
            const glm::dvec2 delta = input.position - m_last;
            m_last = input.position;
            switch (m_gesture) {
                case CameraGesture::orbit:
                    m_rotation.optionHeld = input.modifiers & CameraPointerInput::alt;
                    m_rotation.handlePan(GestureState::changed, input.position, {}, viewport);
                    break;
                case CameraGesture::pan:
                    if (m_panThroughModel) {
                        auto model = translationModel.lock();
                        if (!model) break;
                        // The pointer's speed since the previous step (none at the first).
                        const double now = std::chrono::duration<double>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count();
                        const double seconds = m_panTime ? now - *m_panTime : 0;
                        m_panTime = now;
                        m_panDeltas.x = delta.x;
                        m_panDeltas.y = delta.y;
                        m_panDeltas.velocity =
                            seconds > 0 ? std::optional<double>(glm::length(delta) / seconds) : std::nullopt;
                        m_panDeltas.accumulatedWidth += std::abs(delta.x);
                        m_panDeltas.accumulatedHeight += std::abs(delta.y);
                        m_panDeltas.samples += 1;
                        // Shift is what makes this drag a pan, so it locks no axis here.
                        model->translate(m_panDeltas, CameraInteraction::translatingWithDragWidget,
                                         TranslationModel::dragFactor, false);
                        break;
                    }
                    m_position.pan(delta, viewport);
                    if (delegate) delegate->cameraDidMove(std::nullopt);
                    break;
                case CameraGesture::fly:
                    m_position.fly(delta, viewport);
                    if (delegate) delegate->cameraDidMove(std::nullopt);
                    break;
                default:
                    break;
            }
            return true;
        }
        case K::release: {
            if (m_gesture == CameraGesture::none) return false;
            if (m_gesture == CameraGesture::orbit) {
                m_rotation.handlePan(GestureState::ended, input.position, {}, viewport);
            } else if (m_panThroughModel) {
                // A press without a drag moved nothing and has nothing to commit.
                if (auto model = translationModel.lock(); model && m_panDeltas.samples > 0) model->endTranslation();
                m_panThroughModel = false;
            } else if (m_dragInteraction) {
                m_dragInteraction.reset();
                if (delegate) delegate->cameraInteractionDidEnd(CameraControlSource::dragWidget);
            }
            m_gesture = CameraGesture::none;
            return true;
        }
        case K::wheel: {
            if (m_gesture != CameraGesture::none) return true;  // no wheel gestures in the middle of a drag
            const auto row = cameraGestureFor(K::wheel, CameraPointerInput::noButton, input.modifiers);
            if (!row) return false;
            if (auto model = translationModel.lock(); model && row->gesture == CameraGesture::pan) {
                if (m_wheelInteraction != row->interaction) {
                    if (m_wheelInteraction) endWheelGesture();
                    m_wheelInteraction = row->interaction;
                    m_wheelThroughModel = true;
                    model->handleScrollWheel(TranslationModel::ScrollPhase::began, 0, 0);
                }
                // Wheel notches, or a trackpad's points at a tenth (about a line each).
                const glm::dvec2 scroll = input.pixelScroll != glm::dvec2(0)
                                              ? input.pixelScroll / 10.0
                                              : glm::dvec2(input.wheelStepsX, input.wheelSteps);
                model->handleScrollWheel(TranslationModel::ScrollPhase::changed, scroll.x, scroll.y);
                return true;
            }
            if (m_wheelInteraction != row->interaction) {
                if (m_wheelInteraction) endWheelGesture();
                m_wheelInteraction = row->interaction;
                if (delegate) delegate->cameraInteractionDidBegin(row->interaction);
            }
            if (row->gesture == CameraGesture::dolly) {
                auto camera = m_position.pointOfView();
                if (!camera) return true;
                const double steps = input.wheelSteps != 0 ? input.wheelSteps : input.pixelScroll.y / 40;
                const double amount = steps * dollyFractionPerStep * orbitDistance(*camera);
                m_position.dollyTowardPointer(amount, input.position, viewport);
            } else {
                const glm::dvec2 scroll = input.pixelScroll != glm::dvec2(0) ? input.pixelScroll
                                                                             : glm::dvec2(0, input.wheelSteps * 40);
                m_position.pan(-scroll, viewport);
            }
            if (delegate) delegate->cameraDidMove(std::nullopt);
            return true;
        }
    }
    return false;
}

void CameraMover::endWheelGesture() {
    if (!m_wheelInteraction) return;
    const auto interaction = *m_wheelInteraction;
    m_wheelInteraction.reset();
    if (std::exchange(m_wheelThroughModel, false)) {
        // The model ends the activity and commits the camera edit.
        if (auto model = translationModel.lock()) model->handleScrollWheel(TranslationModel::ScrollPhase::ended, 0, 0);
        return;
    }
    if (auto d = m_delegate.lock())
        d->cameraInteractionDidEnd(interaction == CameraInteraction::zooming ? CameraControlSource::scrollWheelZoom
                                                                             : CameraControlSource::dragWidget);
}

// ---- the document's delegate -------------------------------------------------------------------

void SharedCameraMoverDelegate::cameraInteractionDidBegin(CameraInteraction interaction) {
    if (auto shared = m_shared.lock()) shared->userIsMovingCamera = interaction;
}

void SharedCameraMoverDelegate::cameraInteractionDidEnd(CameraControlSource source) {
    auto shared = m_shared.lock();
    if (!shared) return;
    shared->userIsMovingCamera = CameraInteraction::notInteracting;
    if (const auto& center = shared->notificationCenter()) center->post(NotificationName::cameraSettingsChanged, source);
}

void SharedCameraMoverDelegate::cameraDidMove(std::optional<CameraControlSource> source) {
    if (onCameraMove) onCameraMove(source);
}

}  // namespace pivora
