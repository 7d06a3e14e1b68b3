// The gizmo controller: targeting and placement, hover, and the move and rotation drags with their
// release, undo and cancel. The lid ring lives in TransformGizmoLid.cpp, the move's snap capture in
// TransformGizmoCapture.cpp.
#include "canvas/gizmo/TransformGizmos.h"

#include "canvas/gizmo/TransformGizmoOverlayGeometry.h"
#include "canvas/operations/SceneContextTarget.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Constraint.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/contact/SceneSurfaceSnapFace.h"
#include "scene/devices/DeviceDelegate.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/spans/SpanStateTypes.h"
#include "model/materials/MaterialContents.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace pivora {

namespace {

constexpr unsigned kOptionKey = 0x80000;
constexpr unsigned kGizmoCategory = 2;
const std::string kGizmoName = "pivora_gizmo";

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void writeNode(Node& node, const Device::DeviceNodeTransform& t) {
    ScopedTransaction transaction(0);
    node.setPosition(glm::vec3(t.position));
    node.setEulerAngles(glm::vec3(t.rotation));
    const float s = float(t.scale);
    node.setScale({s, s, s});
}

}  // namespace

bool TransformGizmos::keyframeWritingIsAutomatic() {
    const auto& access = SpanSceneAccess::shared();
    return access.keyframeWritingModeIsAutomatic && access.keyframeWritingModeIsAutomatic();
}

// ---- construction and mode ------------------------------------------------------------------------

TransformGizmos::TransformGizmos(std::weak_ptr<CanvasViewController> canvas)
    : m_canvas(std::move(canvas)),
      m_overlayModel(std::make_shared<TransformGizmoOverlayModel>()),
      m_transformNode(Node::make(kGizmoName)) {
    // Listeners learn the starting mode.
    NotificationCenter::defaultCenter()->post("TransformTypeChanged", {}, {{"newValue", TransformType::translate}});
    m_xAxis = makeAxis(Axis::x);
    m_yAxis = makeAxis(Axis::y);
    m_zAxis = makeAxis(Axis::z);
    m_transformNode->setCategoryBitMask(kGizmoCategory);
    setAxesHidden(true);
}

TransformGizmos::~TransformGizmos() { m_transformNode->removeFromParentNode(); }

Color TransformGizmos::axisColor(Axis axis) {
    switch (axis) {
        case Axis::x: return Color::srgb(1, 48 / 255.0, 78 / 255.0, 1);
        case Axis::y: return Color::srgb(0, 234 / 255.0, 172 / 255.0, 1);
        case Axis::z: return Color::srgb(0, 159 / 255.0, 1, 1);
    }
    return Color::srgb(1, 1, 1, 1);
}

TransformAxis TransformGizmos::makeAxis(Axis axis) {
    static const char* suffixes[] = {"-x", "-y", "-z"};
    TransformAxis result;
    result.axis = Node::make(kGizmoName + suffixes[int(axis)]);
    result.axis->setScale(glm::vec3(m_gizmoSize));
    result.axis->setCategoryBitMask(kGizmoCategory);
    result.axis->setCastsShadow(false);
    result.color = axisColor(axis);
    result.rotateNode = Node::make(kGizmoName + "-rotate-main");
    result.rotateNode->setCategoryBitMask(kGizmoCategory);
    result.translateNode = Node::make(kGizmoName + "-translate-main");
    result.translateNode->setCategoryBitMask(kGizmoCategory);
    result.axis->addChildNode(result.rotateNode);
    result.axis->addChildNode(result.translateNode);
    result.scaleNode = Node::make();
    return result;
}

void TransformGizmos::setCurrentTransformType(std::optional<TransformType> type) {
    if (type && type != m_currentTransformType)
        NotificationCenter::defaultCenter()->post("TransformTypeChanged", {}, {{"newValue", *type}});
    // An axis scale measures the pointer's travel from where it is when the switch happens.
    if (type == TransformType::scale && type != m_currentTransformType && m_dragging) m_scaleTouchPending = true;
    m_currentTransformType = type;
}

std::optional<TransformGizmos::Axis> TransformGizmos::overlayAxis(const std::optional<TransformAxis>& axis) const {
    if (!axis) return std::nullopt;
    if (m_xAxis && *axis == *m_xAxis) return Axis::x;
    if (m_yAxis && *axis == *m_yAxis) return Axis::y;
    if (m_zAxis && *axis == *m_zAxis) return Axis::z;
    return std::nullopt;
}

glm::vec3 TransformGizmos::axisStartDirection(const std::optional<TransformAxis>& axis) const {
    const auto which = overlayAxis(axis);
    if (!which) return {0, 1, 0};
    glm::vec3 unit(0);
    unit[int(*which)] = 1;
    const glm::vec3 v = m_nodeStartOrientation * unit;
    const float length = glm::length(v);
    return length != 0 ? v / length : v;
}

// ---- access -----------------------------------------------------------------------------------------

std::shared_ptr<PivoraState> TransformGizmos::state() const {
    auto canvas = m_canvas.lock();
    return canvas ? canvas->pivoraState() : nullptr;
}

std::optional<GizmoViewport> TransformGizmos::viewport() const {
    auto canvas = m_canvas.lock();
    auto view = canvas ? canvas->view() : nullptr;
    if (!view) return std::nullopt;
    const Size size = view->viewSize();
    return GizmoViewport{canvas->displayedPointOfView(), size.width, size.height, view->sceneTime()};
}

std::shared_ptr<Device> TransformGizmos::targetDevice() const {
    auto target = targetNode();
    auto state = this->state();
    if (!target || !state) return nullptr;
    for (const auto& device : shownDevicesOf(*state)) {
        const auto& node = device->deviceNode();
        if (node && node->parent() == target) return device;
    }
    return nullptr;
}

Device::DeviceNodeTransform TransformGizmos::nodeTransform(const Node& node) const {
    float scale = node.scale().x;
    if (m_currentTransformType == TransformType::scale && m_selectedAxis) {
        if (overlayAxis(m_selectedAxis) == Axis::y) scale = node.scale().y;
        if (overlayAxis(m_selectedAxis) == Axis::z) scale = node.scale().z;
    }
    return {glm::dvec3(node.position()), glm::dvec3(node.eulerAngles()), double(scale)};
}

// ---- targeting and placement ------------------------------------------------------------------------

void TransformGizmos::setAxesHidden(bool hidden) {
    if (m_xAxis && m_xAxis->axis && m_xAxis->axis->isHidden() == hidden) {
        updateOverlaySnapshot();
        return;
    }
    if (m_xAxis && m_yAxis && m_zAxis)
        for (const auto* axis : {&*m_xAxis, &*m_yAxis, &*m_zAxis}) axis->axis->setHidden(hidden);
    updateOverlaySnapshot();
}

bool TransformGizmos::isShown() const { return m_xAxis && m_xAxis->axis && !m_xAxis->axis->isHidden(); }

void TransformGizmos::attachToNode(const std::shared_ptr<Node>& node) {
    auto canvas = m_canvas.lock();
    auto scene = canvas ? canvas->currentScene() : nullptr;
    auto root = scene ? scene->rootNode() : nullptr;
    if (node == targetNode() && m_transformNode->parent() == root) return;
    setTarget(node);
}

void TransformGizmos::setTarget(const std::shared_ptr<Node>& node) {
    auto canvas = m_canvas.lock();
    if (!canvas || !canvas->view()) return;
    auto state = this->state();
    const bool sync = m_syncSelectionFromTargetNode;
    detach(false);
    if (!state || !node) return;

    // While the target lives: follow rendered frames (at most one refresh per 16 ms) and show the
    // gizmo only while the document is editable with its editing chrome shown.
    m_targetBin = CancellableSet();
    std::weak_ptr<TransformGizmos> weak = weak_from_this();
    auto lastRefresh = std::make_shared<double>(-1);
    auto refreshQueued = std::make_shared<bool>(false);
    if (const auto& rendered = state->values().didRenderInEditMode)
        rendered->sink([weak, lastRefresh, refreshQueued] {
            if (*refreshQueued) return;
            *refreshQueued = true;
            DispatchQueue::main().async([weak, lastRefresh, refreshQueued] {
                *refreshQueued = false;
                auto self = weak.lock();
                const double now = monotonicSeconds();
                if (!self || (*lastRefresh >= 0 && now - *lastRefresh < 0.016)) return;
                *lastRefresh = now;
                self->updatePlacement();
            });
        }).store(m_targetBin);
    std::weak_ptr<PivoraState> weakState = state;
    state->animationStatePublisher().sinkChanges([weak, weakState](const PivoraState::AnimationStates& value) {
        auto self = weak.lock();
        auto state = weakState.lock();
        if (!self || !state) return;
        const bool visible =
            state->values().sceneEditChromeVisibility == PivoraState::SceneEditChromeVisibility::visible;
        self->setAxesHidden(!(value == PivoraState::AnimationStates::editable && visible));
    }).store(m_targetBin);

    m_targetNode = node;
    if (sync) {
        // The document's selection follows the target.
        for (const auto& device : shownDevicesOf(*state))
            if (device->deviceNode() && device->deviceNode()->parent() == node) {
                if (state->values().selectedDevice != device) canvas->selectDevice(device, DeviceSelectionSource::canvas);
                break;
            }
    }
    if (!(m_xAxis && m_yAxis && m_zAxis)) return;
    for (const auto* axis : {&*m_xAxis, &*m_yAxis, &*m_zAxis})
        if (axis->axis->parent() != m_transformNode) m_transformNode->addChildNode(axis->axis);
    if (auto scene = canvas->currentScene()) {
        m_transformNode->removeFromParentNode();
        scene->rootNode()->addChildNode(m_transformNode);
        m_transformNode->setPosition(node->worldPosition());
        m_transformNode->setOrientation(glm::quat(1, 0, 0, 0));
        m_transformNode->setScale(glm::vec3(1));
        // The gizmo follows the target as shown, animations included.
        std::weak_ptr<Node> weakTarget = node;
        m_transformNode->setConstraints({TransformConstraint::make(true, [weakTarget](const Node&, const glm::mat4& t) {
            auto target = weakTarget.lock();
            if (!target) return t;
            glm::mat4 moved = t;
            moved[3] = target->cachedPresentationWorldTransform()[3];
            return moved;
        })});
    }
    for (const auto* axis : {&*m_xAxis, &*m_yAxis, &*m_zAxis}) {
        axis->axis->setPosition(glm::vec3(0));
        axis->axis->setScale(glm::vec3(1));
    }
    m_xAxis->axis->setHidden(false), m_yAxis->axis->setHidden(false), m_zAxis->axis->setHidden(false);
    updatePlacement();
    if (!state->showsSceneEditChrome()) setAxesHidden(true);
}

void TransformGizmos::detach(bool syncSelection) {
    if (m_lidDragState) endLidDrag(false);
    if (propStretchDrag()) endPropStretchDrag(false);
    m_lidHandleExtent.reset();
    setAxesHidden(true);
    m_transformNode->setConstraints({});
    m_transformNode->removeFromParentNode();
    m_targetNode.reset();
    if (syncSelection && m_syncSelectionFromTargetNode)
        if (auto canvas = m_canvas.lock()) canvas->clearDeviceSelection();
    m_selectedAxis.reset();
    m_translationDragState.reset();
    m_translationSnapState.reset();
    clearRotationDrag();
    m_overlayModel->setHighlightedHandle(std::nullopt);
    m_overlayModel->setActiveHandle(std::nullopt);
    m_overlayModel->setSnapshot(TransformGizmoOverlaySnapshot::hidden());
    m_nodeStartScale = glm::vec3(1);
    m_targetBin = CancellableSet();
}

void TransformGizmos::updatePlacement() {
    auto target = targetNode();
    const auto vp = viewport();
    if (!target || !vp) {
        m_overlayModel->setSnapshot(TransformGizmoOverlaySnapshot::hidden());
        return;
    }
    const glm::vec3 reference(target->presentationWorldTransform(vp->sceneTime)[3]);
    if (const auto s = vp->constantScreenScale(reference)) {
        m_transformNode->setScale(glm::vec3(*s));
        if (m_xAxis && m_yAxis && m_zAxis)
            for (const auto* axis : {&*m_xAxis, &*m_yAxis, &*m_zAxis}) axis->axis->setScale(glm::vec3(1));
    }
    updateOverlaySnapshot();
}

void TransformGizmos::updateOverlaySnapshot() {
    auto target = targetNode();
    auto state = this->state();
    const auto vp = viewport();
    if (!target || !state || !vp || !isShown() || !state->showsSceneEditChrome()) {
        m_overlayModel->setSnapshot(TransformGizmoOverlaySnapshot::hidden());
        return;
    }
    const glm::vec3 center(target->presentationWorldTransform(vp->sceneTime)[3]);
    const auto main = makeAxisOverlay(*target, {Axis::x, Axis::y, Axis::z}, false, *vp, center, 64);
    TransformGizmoOverlaySnapshot lid = TransformGizmoOverlaySnapshot::hidden();
    if (const auto frame = lidHandleFrame()) {
        lid = makeAxisOverlay(*frame->node, {frame->axis}, true, *vp, lidHandlePosition(*frame), 42);
        lid = placeLidRing(lid, main.screenMoveCenter);
    }
    TransformGizmoOverlaySnapshot result;
    result.isVisible = main.isVisible || lid.isVisible;
    result.rings = main.rings;
    result.rings.insert(result.rings.end(), lid.rings.begin(), lid.rings.end());
    result.arrows = main.arrows;
    result.screenMoveCenter = main.screenMoveCenter;
    result.propBounds = transformGizmoPropBounds(shownDevicesOf(*state), target, *vp, propScaleDrag() != nullptr);
    if (result.propBounds && !result.propBounds->edges.empty()) result.isVisible = true;
    if (!result.isVisible) result = TransformGizmoOverlaySnapshot::hidden();
    m_overlayModel->setSnapshot(result);
}

// ---- hover ------------------------------------------------------------------------------------------

std::optional<TransformGizmos::GizmoHoverTarget> TransformGizmos::hitTest(bool forPress, Point point) const {
    if (!targetNode() || !isShown()) return std::nullopt;
    const auto handle = overlayHandle(m_overlayModel->snapshot.get(), forPress, {point.x, point.y});
    if (!handle) return std::nullopt;
    GizmoHoverTarget target;
    if (handle->axis) {
        switch (*handle->axis) {
            case Axis::x: target.axis = m_xAxis; break;
            case Axis::y: target.axis = m_yAxis; break;
            case Axis::z: target.axis = m_zAxis; break;
        }
    }
    target.kind = handle->kind;
    target.isLid = handle->isLid;
    target.propCorner = handle->propCorner;
    target.propEdge = handle->propEdge;
    return target;
}

void TransformGizmos::updateHover(bool isHovering, const std::optional<GizmoHoverTarget>& target) {
    if (isHovering) {
        if (!target) return;
        m_overlayModel->setHighlightedHandle(
            TransformGizmoOverlayHandleID{overlayAxis(target->axis), target->kind, target->isLid, target->propCorner,
                                          target->propEdge});
        m_hoveredTarget = target;
        m_selectedAxis = target->axis;
        if (!m_currentTransformType || *m_currentTransformType != target->kind) setCurrentTransformType(target->kind);
        m_hoverState = true;
        return;
    }
    if (!m_hoverState && !m_hoveredTarget) return;
    m_overlayModel->setHighlightedHandle(std::nullopt);
    m_hoveredTarget.reset();
    m_selectedAxis.reset();
    m_hoverState = false;
}

void TransformGizmos::resetAxisHighlight() {
    if (!(m_xAxis && m_yAxis && m_zAxis)) return;
    for (const auto* axis : {&*m_xAxis, &*m_yAxis, &*m_zAxis}) axis->axis->setOpacity(1);
    m_selectedAxis.reset();
}

// ---- press ------------------------------------------------------------------------------------------

bool TransformGizmos::duplicationPending() const {
    return m_duplicationDragState && std::holds_alternative<DuplicationPending>(*m_duplicationDragState);
}

bool TransformGizmos::beginDrag(unsigned modifiers, Point point) {
    auto state = this->state();
    if (!state) return false;
    if (state->values().focusBlurTool.isShown) return false;
    // One press at a time: a running box stretch takes no second one.
    if (propStretchDrag()) return false;
    const auto hit = hitTest(true, point);
    if (!hit) return false;
    if (hit->propEdge) {
        const auto axis = overlayAxis(hit->axis);
        m_dragging = axis && beginPropStretchDrag(*hit->propEdge, *axis, point);
        return m_dragging;
    }
    if (hit->isLid) {
        m_dragging = beginLidDrag(*hit, point);
        return m_dragging;
    }
    if (hit->axis && (modifiers & kOptionKey) && hit->kind == TransformType::translate) {
        if (auto device = targetDevice()) {
            m_duplicationDragState = DuplicationPending{device, point, *hit};
            updateHover(true, hit);
            const TransformGizmoOverlayHandleID handle{overlayAxis(hit->axis), TransformType::translate, false,
                                                       std::nullopt, std::nullopt};
            if (m_overlayModel->activeHandle.get() != handle) m_overlayModel->activeHandle = handle;
            m_dragging = true;
            return true;
        }
    }
    m_dragging = startGesture(*hit, std::nullopt, point);
    return m_dragging;
}

bool TransformGizmos::startGesture(const GizmoHoverTarget& target,
                                   const std::optional<Device::DeviceNodeTransform>& restoring, Point point) {
    auto node = targetNode();
    auto state = this->state();
    const auto vp = viewport();
    if (!(m_xAxis && m_yAxis && m_zAxis) || !node || !vp || !state) return false;
    if (state->values().focusBlurTool.isShown) return false;
    // A scale press needs a prop corner handle.
    if (target.kind == TransformType::scale && !target.propCorner) return false;

    updateHover(true, target);
    if (restoring) writeNode(*node, *restoring);
    m_oldPosition = node->worldPosition();
    m_oldOrientation = node->worldOrientation();
    m_nodeStartScale = node->scale();

    auto device = targetDevice();
    m_gestureDevice = device;
    const auto& values = state->values();
    const bool editsUnits = state->animationState() == PivoraState::AnimationStates::editable &&
                            values.autoAnimationMode && values.selectedDeviceTransformAnimationUnits &&
                            !values.selectedDeviceTransformAnimationUnits->empty();
    m_editsUnits = editsUnits;
    if (editsUnits) {
        m_unitsBefore = state->transformAnimationUnitsSnapshot();
        // What is on screen, running animations included.
        Device::DeviceNodeTransform computed;
        if (restoring) {
            computed = *restoring;
        } else {
            const auto shown = node->presentation(vp->sceneTime);
            computed = {glm::dvec3(shown.position), glm::dvec3(shown.eulerAngles), double(shown.scale.x)};
        }
        Device::DeviceNodeTransform start = computed;
        if (device) {
            const auto& targets = values.selectedDeviceTransformAnimationUnitEditTargets;
            if (targets && !targets->empty() && targets->count(device->id())) {
                device->storeTransformUnitEditBaseline(*state, computed);
            } else if (!restoring && keyframeWritingIsAutomatic()) {
                // The first selected movement unit, not the animated pose.
                const auto& selected = *values.selectedDeviceTransformAnimationUnits;
                if (auto it = selected.find(device->id()); it != selected.end() && !it->second.empty()) {
                    const auto& unit = *it->second.front();
                    start = {unit.position, unit.eulerAngles, unit.scale};
                }
            }
            device->removeTransformAnimations();
        }
        m_transformAtGestureStart = start;
        m_transformDuringGesture = start;
        writeNode(*node, start);
        m_oldPosition = node->worldPosition();
        m_oldOrientation = node->worldOrientation();
        m_nodeStartScale = node->scale();
    } else {
        if (device && !keyframeWritingIsAutomatic()) device->removeTransformAnimations();
        m_unitsBefore.reset();
        m_transformAtGestureStart = nodeTransform(*node);
        m_transformDuringGesture = m_transformAtGestureStart;
    }
    // The undo step compares with the device's placement at the press.
    if (device && m_transformAtGestureStart) device->applyNodeTransformIfChanged(*m_transformAtGestureStart);

    m_overlayModel->setActiveHandle(TransformGizmoOverlayHandleID{overlayAxis(m_selectedAxis), *m_currentTransformType,
                                                                  false, target.propCorner, std::nullopt});
    if (const auto pov = vp->pointOfViewWorld()) m_cameraStartDirection = glm::normalize(glm::vec3((*pov)[2]));
    m_nodeStartOrientation = node->worldOrientation();
    m_translationDragState.reset();
    m_translationSnapState.reset();

    if (m_currentTransformType == TransformType::translate) {
        m_translationDragState = makeTranslationDragState(node, point);
        m_translationSnapState = captureTranslationSnap(node);
    } else if (m_currentTransformType == TransformType::rotate) {
        beginRotationDrag(point);
    } else if (target.propCorner) {
        m_propResizeDragState.reset();
        const auto& bounds = m_overlayModel->snapshot.get().propBounds;
        if (bounds)
            if (auto drag = TransformGizmoPropScaleDrag::begin(*bounds, *target.propCorner, *node, *vp, {point.x, point.y}))
                m_propResizeDragState = std::move(*drag);
        if (!m_propResizeDragState) {
            // The corner cannot be dragged: the press starts nothing.
            m_overlayModel->setActiveHandle(std::nullopt);
            clearGesture();
            return false;
        }
    }
    // The axes not being dragged fade.
    if (const auto selected = overlayAxis(m_selectedAxis))
        for (const auto* axis : {&*m_xAxis, &*m_yAxis, &*m_zAxis})
            if (overlayAxis(*axis) != selected) axis->axis->setOpacity(0.05);
    updatePlacement();
    return true;
}

std::optional<TranslationDragState> TransformGizmos::makeTranslationDragState(const std::shared_ptr<Node>& target,
                                                                              Point point) const {
    const auto vp = viewport();
    if (!vp) return std::nullopt;
    TranslationDragState drag;
    drag.pointerStart = {point.x, point.y};
    drag.worldPositionStart = glm::dvec3(target->worldPosition());
    const glm::vec3 start = target->worldPosition();
    if (m_selectedAxis) {
        // One point of travel along the axis's on-screen direction moves the target by the world
        // length that projects to one point.
        const glm::vec3 d = axisStartDirection(m_selectedAxis);
        float step = 0.01f;
        if (const auto pov = vp->pointOfViewPosition()) step = std::max(0.001f, 0.01f * glm::length(*pov - start));
        const auto p0 = vp->projectRaw(start);
        const auto p1 = vp->projectRaw(start + d * step);
        if (!p0 || !p1) return std::nullopt;
        const float ex = p1->x - p0->x, ey = p1->y - p0->y;
        const float length = std::hypot(ex, ey);
        if (!std::isfinite(length) || !(length > 0.001f)) return std::nullopt;
        drag.worldDeltaPerScreenX = glm::dvec3(d * (step * ex / (length * length)));
        drag.worldDeltaPerScreenY = glm::dvec3(d * (step * ey / (length * length)));
        return drag;
    }
    // A free move in the view plane.
    const auto p = vp->projectRaw(start);
    if (!p || !std::isfinite(p->z) || p->z < 0 || p->z > 1) return std::nullopt;
    const auto w0 = vp->unproject(*p);
    const auto w1 = vp->unproject({p->x + 1, p->y, p->z});
    const auto w2 = vp->unproject({p->x, p->y + 1, p->z});
    if (!w0 || !w1 || !w2) return std::nullopt;
    drag.worldDeltaPerScreenX = glm::dvec3(*w1 - *w0);
    drag.worldDeltaPerScreenY = glm::dvec3(*w2 - *w0);
    return drag;
}

// ---- drag steps -------------------------------------------------------------------------------------

void TransformGizmos::continueDrag(unsigned modifiers, Point point) {
    if (m_lidDragState) {
        updateLidDrag(point);
        return;
    }
    if (const auto* stretch = propStretchDrag()) {
        if (const auto value = stretch->projected.value({point.x, point.y})) updatePropStretch(*value);
        return;
    }
    if (m_duplicationDragState) {
        if (auto* pending = std::get_if<DuplicationPending>(&*m_duplicationDragState)) {
            if (point.x == pending->point.x && point.y == pending->point.y) return;
            const DuplicationPending copy = *pending;
            promoteDuplication(copy);
            if (!m_duplicationDragState) return;
        }
    }
    if (!m_overlayModel->activeHandle.get()) return;
    auto node = targetNode();
    if (!(m_xAxis && m_yAxis && m_zAxis) || !node || !viewport()) return;

    if (m_currentTransformType == TransformType::rotate) {
        if (m_rotationDragState) {
            auto& ring = m_rotationDragState->ring;
            if (const auto angle = ring.track({point.x, point.y})) {
                const double degrees = ring.resolve(*angle);
                glm::dvec3 euler = m_rotationDragState->startEulerAngles;
                euler[int(m_rotationDragState->axis)] = degrees * std::numbers::pi / 180;
                {
                    ScopedTransaction transaction(0);
                    node->setEulerAngles(glm::vec3(euler));
                }
                TransformGizmoDragFeedback feedback;
                feedback.rotation = ring.indicator;
                m_overlayModel->setDragFeedback(feedback);
                if (m_editsUnits && m_transformAtGestureStart)
                    m_transformDuringGesture = Device::DeviceNodeTransform{m_transformAtGestureStart->position,
                                                                           glm::dvec3(node->eulerAngles()),
                                                                           m_transformAtGestureStart->scale};
            }
        }
    } else if (const auto* drag = propScaleDrag(); m_currentTransformType == TransformType::scale && drag) {
        // A corner drag scales the prop uniformly, from its x scale at the press.
        if (const auto value = drag->projected.value({point.x, point.y})) applyPropScale(*node, *value);
    } else if (m_currentTransformType == TransformType::scale) {
        if (!scaleAlongSelectedAxis(*node, point)) return;
    } else if (m_currentTransformType == TransformType::translate && m_translationDragState) {
        const glm::dvec3 proposed = m_translationDragState->proposedPosition({point.x, point.y});
        glm::dvec3 snapped = proposed;
        if (m_translationSnapState) {
            auto result = applyTranslationSnap(*m_translationSnapState, *m_translationDragState, bool(m_selectedAxis),
                                               (modifiers & kOptionKey) != 0, proposed);
            snapped = result.position;
            m_overlayModel->setDragFeedback(result.feedback);
        } else {
            m_overlayModel->setDragFeedback(TransformGizmoDragFeedback::empty());
        }
        if (m_editsUnits && m_transformAtGestureStart) {
            // Each step starts again from the pose at the press, moved to the pointer's position.
            writeNode(*node, *m_transformAtGestureStart);
            {
                ScopedTransaction transaction(0);
                node->setWorldPosition(glm::vec3(snapped));
            }
            m_transformDuringGesture = Device::DeviceNodeTransform{glm::dvec3(node->position()),
                                                                   m_transformAtGestureStart->rotation,
                                                                   m_transformAtGestureStart->scale};
        } else {
            ScopedTransaction transaction(0);
            node->setWorldPosition(glm::vec3(snapped));
        }
    }
    finishStep(*node);
}

void TransformGizmos::finishStep(Node& node) {
    updatePlacement();
    if (!m_editsUnits) m_transformDuringGesture = nodeTransform(node);
    syncTargetDeviceTransform(m_transformDuringGesture, false);
    if (auto canvas = m_canvas.lock()) canvas->setNeedsDisplay();
}

void TransformGizmos::applyPropScale(Node& node, double value) {
    if (m_editsUnits && m_transformAtGestureStart) {
        auto start = *m_transformAtGestureStart;
        start.scale = value;
        writeNode(node, start);
        m_transformDuringGesture = start;
        return;
    }
    const float s = float(value);
    ScopedTransaction transaction(0);
    node.setScale({s, s, s});
}

void TransformGizmos::connectOverlayAdjustments() {
    std::weak_ptr<TransformGizmos> weak = weak_from_this();
    m_overlayModel->adjustPropScale = [weak](TransformGizmoPropCorner corner, double factor) {
        if (auto self = weak.lock()) self->adjustPropScale(corner, factor);
    };
    m_overlayModel->adjustPropStretch = [weak](TransformGizmoPropEdge edge, Axis axis, double factor) {
        if (auto self = weak.lock()) self->adjustPropStretch(edge, axis, factor);
    };
}

void TransformGizmos::adjustPropScale(TransformGizmoPropCorner corner, double factor) {
    auto node = targetNode();
    const auto& bounds = m_overlayModel->snapshot.get().propBounds;
    if (!node || !bounds || m_dragging) return;
    const auto found = std::find_if(bounds->corners.begin(), bounds->corners.end(),
                                    [&](const TransformGizmoPropBounds::Corner& c) { return c.id == corner; });
    if (found == bounds->corners.end()) return;
    // As if the corner had been pressed, moved to the scaled size and let go.
    const Point press{found->point.x, found->point.y};
    if (!beginDrag(0, press)) return;
    if (!propScaleDrag()) {
        cancelDrag();
        return;
    }
    const double start = m_nodeStartScale.x;
    applyPropScale(*node, std::max(std::min(start, 0.01), factor * start));
    finishStep(*node);
    endDrag();
}

bool TransformGizmos::scaleAlongSelectedAxis(Node& node, Point point) {
    const auto axis = overlayAxis(m_selectedAxis);
    const auto vp = viewport();
    if (!axis || !m_selectedAxis->axis || !vp) return false;
    const auto handle = vp->projectRaw(m_selectedAxis->axis->worldPosition());
    const auto touch = handle ? vp->unproject({float(point.x), float(point.y), handle->z}) : std::nullopt;
    if (!touch) return false;
    if (std::exchange(m_scaleTouchPending, false)) {
        m_lastTouchPosition = *touch;
        return false;
    }
    // The pointer's travel along the handle since the last step, in world units.
    const glm::vec3 delta = *touch - m_lastTouchPosition;
    const float length = glm::length(delta);
    const glm::vec3 direction = length != 0 && std::isfinite(length) ? delta / length : delta;
    // The handle's direction in the world: the axis nodes share the gizmo's frame, so it is that
    // frame's axis of the handle.
    glm::vec3 unit(0);
    unit[int(*axis)] = 1;
    const glm::vec3 handleDirection = m_selectedAxis->axis->worldOrientation() * unit;
    const float travel = length * glm::dot(direction, handleDirection) * scaleMultiplier;
    m_lastTouchPosition = *touch;
    if (m_editsUnits && m_transformAtGestureStart) {
        m_scaleDeltaDuringGesture += travel;
        auto start = *m_transformAtGestureStart;
        start.scale = start.scale * (1 + m_scaleDeltaDuringGesture);
        writeNode(node, start);
        m_transformDuringGesture = start;
        return true;
    }
    glm::vec3 scale = node.scale();
    if (overlayUnitIDForNode(node.shared_from_this())) {
        const float s = std::max(scale.x + travel * m_nodeStartScale.x, 0.001f);
        scale = {s, s, s};
    } else if (*axis == Axis::x) {
        scale.x += travel * m_nodeStartScale.x;
    } else if (*axis == Axis::y) {
        // y grows the same way for a device mirrored on y.
        scale.y += travel * std::abs(m_nodeStartScale.y);
    } else {
        scale.z += travel * m_nodeStartScale.z;
    }
    ScopedTransaction transaction(0);
    node.setScale(scale);
    return true;
}

void TransformGizmos::syncTargetDeviceTransform(const std::optional<Device::DeviceNodeTransform>& transform, bool final) {
    auto node = targetNode();
    auto device = targetDevice();
    if (!node || !device || !state()) return;
    const auto value = transform ? *transform : nodeTransform(*node);
    // Writes the selected movement units while keyframes are edited; the undo step comes at release.
    device->applyTransformToSelectedUnits(value, final, false);
    device->applyNodeTransformIfChanged(value);
}

// ---- rotation ---------------------------------------------------------------------------------------

void TransformGizmos::beginRotationDrag(Point point) {
    auto target = targetNode();
    const auto axis = overlayAxis(m_selectedAxis);
    if (!target || !axis || !viewport()) return;
    const glm::dvec3 euler(target->eulerAngles());
    const double startDegrees = euler[int(*axis)] * 180 / std::numbers::pi;
    const TransformGizmoOverlayHandleID handle{axis, TransformType::rotate, false, std::nullopt, std::nullopt};
    auto ring = TransformGizmoRingGesture::begin(m_overlayModel->snapshot.get(), handle, std::nullopt,
                                                 rotationCaptureSources(target, *axis), {point.x, point.y},
                                                 startDegrees, 1, backgroundIsBright());
    m_rotationDragState = RotationDragState{euler, *axis, std::move(ring)};
    TransformGizmoDragFeedback feedback;
    feedback.rotation = m_rotationDragState->ring.indicator;
    m_overlayModel->setDragFeedback(feedback);
}

void TransformGizmos::clearRotationDrag() {
    m_rotationDragState.reset();
    m_overlayModel->setDragFeedback(TransformGizmoDragFeedback::empty());
}

std::vector<TransformGizmoRotationCapture> TransformGizmos::rotationCaptureSources(const std::shared_ptr<Node>& target,
                                                                                  Axis axis) const {
    std::vector<TransformGizmoRotationCapture> peers;
    const auto vp = viewport();
    if (!vp) return peers;
    const auto projection = SnapProjection::make(*vp, glm::dvec3(target->worldPosition()));
    for (const auto& peer : snapPeers(target)) {
        auto holder = peer->deviceNode() ? peer->deviceNode()->parent() : nullptr;
        if (!holder) continue;
        // An animated peer is read as shown.
        const glm::vec3 euler = needsPresentation(*holder) ? holder->presentation(vp->sceneTime).eulerAngles
                                                           : holder->eulerAngles();
        const double angle = euler[int(axis)];
        if (!std::isfinite(angle)) continue;
        std::optional<glm::dvec2> origin;
        if (projection) origin = projection->project(glm::dvec3(holder->worldPosition()));
        peers.push_back({angle * 180 / std::numbers::pi, TransformGizmoRotationCapture::Peer{peer->id(), origin}});
    }
    return peers;
}

bool TransformGizmos::backgroundIsBright() const {
    auto state = this->state();
    if (!state) return true;
    // A colour background is measured; pictures and anything else count as white.
    const auto& background = state->values().sceneBackgroundContents;
    if (background.contentType != MaterialContents::ContentType::color) return true;
    const auto& c = background.colorSettings.color;
    return colorLuminanceOverWhite(c.red, c.green, c.blue, c.alpha) > 0.55;
}

// ---- release and cancel -----------------------------------------------------------------------------

void TransformGizmos::clearGesture() {
    m_transformAtGestureStart.reset();
    m_transformDuringGesture.reset();
    m_unitsBefore.reset();
    m_editsUnits = false;
    m_gestureDevice.reset();
    m_translationDragState.reset();
    m_translationSnapState.reset();
    m_propResizeDragState.reset();
    m_scaleTouchPending = false;
    m_scaleDeltaDuringGesture = 0;
    clearRotationDrag();
    m_dragging = false;
}

void TransformGizmos::finishDragFrameRate() {
    if (auto canvas = m_canvas.lock()) canvas->setNeedsDisplay();
}

void TransformGizmos::endDrag() {
    if (m_lidDragState) {
        endLidDrag(true);
        m_dragging = false;
        return;
    }
    if (propStretchDrag()) {
        endPropStretchDrag(true);
        m_dragging = false;
        return;
    }
    if (!m_overlayModel->activeHandle.get()) {
        m_dragging = false;
        return;
    }
    m_overlayModel->setActiveHandle(std::nullopt);
    if (duplicationPending()) {
        m_duplicationDragState.reset();
        resetAxisHighlight();
        m_dragging = false;
        return;
    }
    auto node = targetNode();
    if (node) {
        const bool changed = node->worldPosition() != m_oldPosition || node->worldOrientation() != m_oldOrientation ||
                             node->scale() != m_nodeStartScale;
        const auto type = m_currentTransformType.value_or(TransformType::translate);
        resetAxisHighlight();
        updatePlacement();
        syncTargetDeviceTransform(m_transformDuringGesture, true);
        auto device = targetDevice();
        auto state = this->state();
        if (m_duplicationDragState && std::holds_alternative<DuplicationDragging>(*m_duplicationDragState)) {
            // The copy is the step: undoing it deletes the copy again.
            const auto copy = std::get<DuplicationDragging>(*m_duplicationDragState).copy;
            if (m_duplicator.registerUndo && copy) m_duplicator.registerUndo(copy);
            m_duplicationDragState.reset();
        } else if (device && m_transformAtGestureStart && changed) {
            // One step per drag: the movement units' change while keyframes are edited, else the
            // device's placement under the mode's name.
            if (m_unitsBefore) device->pendingDeviceTransformAnimationUnitUndoStart = m_unitsBefore;
            const char* name = type == TransformType::rotate  ? "Rotate Device"
                               : type == TransformType::scale ? "Scale Device"
                                                              : "Move Device";
            Device::DeviceNodeTransform previous = *m_transformAtGestureStart;
            device->recordUserTransformChange(previous, name);
            device->pendingDeviceTransformAnimationUnitUndoStart.reset();
        }
        m_oldPosition = node->worldPosition();
    }
    clearGesture();
    finishDragFrameRate();
}

void TransformGizmos::cancelDrag() {
    if (m_lidDragState) {
        endLidDrag(false);
        m_dragging = false;
        return;
    }
    if (propStretchDrag()) {
        endPropStretchDrag(false);
        m_dragging = false;
        return;
    }
    auto node = targetNode();
    auto state = this->state();
    std::optional<DuplicationDragState> duplication = std::exchange(m_duplicationDragState, std::nullopt);
    if (duplication && std::holds_alternative<DuplicationDragging>(*duplication)) {
        const auto [source, copy] = std::get<DuplicationDragging>(*duplication);
        if (m_duplicator.deleteCopy && m_duplicator.deleteCopy(copy)) {
            if (auto canvas = m_canvas.lock(); canvas && source && source->deviceNode()) {
                canvas->selectDevice(source, DeviceSelectionSource::canvas);
                attachToNode(source->deviceNode()->parent());
            }
        }
    } else if (node && m_overlayModel->activeHandle.get()) {
        // Everything the drag changed goes back to where the press found it.
        if (state && m_unitsBefore) state->setTransformAnimationUnitsByDevice(*m_unitsBefore);
        {
            ScopedTransaction transaction(0);
            node->setWorldPosition(m_oldPosition);
            node->setScale(m_nodeStartScale);
            if (m_rotationDragState) node->setEulerAngles(glm::vec3(m_rotationDragState->startEulerAngles));
            else if (auto parent = node->parent()) node->setOrientation(glm::inverse(parent->worldOrientation()) * m_oldOrientation);
            else node->setOrientation(m_oldOrientation);
        }
        if (auto device = targetDevice(); device && m_transformAtGestureStart)
            device->applyNodeTransformIfChanged(nodeTransform(*node));
    }
    clearGesture();
    m_overlayModel->setActiveHandle(std::nullopt);
    resetAxisHighlight();
    updatePlacement();
    finishDragFrameRate();
}

// ---- Option-drag duplication ------------------------------------------------------------------------

void TransformGizmos::promoteDuplication(const DuplicationPending& pending) {
    m_duplicationDragState.reset();
    auto canvas = m_canvas.lock();
    auto holder = pending.source->deviceNode() ? pending.source->deviceNode()->parent() : nullptr;
    std::shared_ptr<Device> copy;
    if (canvas && holder && m_duplicator.makeCopy) copy = m_duplicator.makeCopy(pending.source);
    auto copyHolder = copy && copy->deviceNode() ? copy->deviceNode()->parent() : nullptr;
    if (!copyHolder) {
        // No copy can be made: the gesture ends here.
        m_overlayModel->setActiveHandle(std::nullopt);
        logDebug("cvc: no duplicate for the option-drag");
        if (auto& beep = MultiSceneServices::shared().beep) beep();
        return;
    }
    const double time = canvas->view() ? canvas->view()->sceneTime() : 0;
    const auto shown = holder->presentation(time);
    const Device::DeviceNodeTransform start{glm::dvec3(shown.position), glm::dvec3(shown.eulerAngles),
                                            double(shown.scale.x)};
    m_duplicationDragState = DuplicationDragging{pending.source, copy};
    canvas->selectDevice(copy, DeviceSelectionSource::canvas);
    attachToNode(copyHolder);
    // The same event then moves the copy to the pointer's offset from the press.
    if (!startGesture(pending.handle, start, pending.point)) cancelDrag();
}

}  // namespace pivora
