// The lid ring: where it sits (the lid's turning node and how far the device reaches along the
// turning axis) and the drag that opens or closes the lid. A drag previews on the lid's nodes and
// commits one "Change Rotation" step on release through the document's lid angle edits; in manual
// keyframe writing a device with lid units and no selected lid edge is only previewed.
#include "canvas/gizmo/TransformGizmoOverlayGeometry.h"
#include "canvas/gizmo/TransformGizmos.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/spans/SpanStateTypes.h"

#include <glm/matrix.hpp>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

namespace pivora {

namespace {

constexpr double pi = std::numbers::pi;

bool hasResolvableLid(const Device& device) {
    const auto& model = device.deviceModel();
    return model && model->nodes && model->nodes->hinge && device.resolvedLidJoints() && device.metadata().lidConfig;
}

std::optional<std::vector<DeviceLidRotationUnitEdgeSelection>> edgeSelection(const PivoraState& state,
                                                                              const std::string& deviceID,
                                                                              bool automatic) {
    if (automatic) return std::nullopt;
    const auto& selected = state.values().selectedDeviceLidRotationUnitEdgeSelections;
    auto it = selected.find(deviceID);
    return it != selected.end() ? it->second : std::vector<DeviceLidRotationUnitEdgeSelection>{};
}

// One node's reach along the handle axis, in the handle node's space.
void accumulateLidExtent(const Node& node, const Node* shadow, const Node& root, const Node& handle, int axis,
                         double& maximum) {
    if (&node == shadow) return;
    for (const Node* examined = &node;;) {
        if (examined->isHidden() || isGizmoIgnoredNodeName(examined->name())) return;
        if (examined == &root) break;
        auto parent = examined->parent();
        if (!parent) break;
        if (parent.get() == shadow) return;
        examined = parent.get();
    }
    const auto& geometry = node.geometry();
    if (!geometry) return;
    const auto box = node.geometryBoundingBox();
    const glm::mat4 m = glm::inverse(handle.worldTransform()) * node.worldTransform() * glm::inverse(node.pivot());
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 p((corner & 4) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                          (corner & 1) ? box.max.z : box.min.z);
        const float value = (m * glm::vec4(p, 1))[axis];
        if (std::abs(value) <= std::numeric_limits<float>::max()) maximum = std::max(maximum, double(value));
    }
}

}  // namespace

std::optional<TransformGizmos::LidHandleFrame> TransformGizmos::lidHandleFrame() const {
    auto device = targetDevice();
    if (!device || !hasResolvableLid(*device)) return std::nullopt;
    const auto joints = *device->resolvedLidJoints();
    std::vector<const ResolvedLidJoint*> candidates;
    for (const auto& joint : joints)
        if (joint.binding.multiplier != 0 && joint.node) candidates.push_back(&joint);
    for (const auto* candidate : candidates) {
        bool underAnother = false;
        for (auto ancestor = candidate->node->parent(); ancestor && !underAnother; ancestor = ancestor->parent())
            for (const auto* other : candidates)
                if (other->node == ancestor) underAnother = true;
        if (!underAnother)
            return LidHandleFrame{candidate->node, Axis(int(candidate->binding.axis)), candidate->binding.multiplier};
    }
    return LidHandleFrame{device->deviceModel()->nodes->hinge, Axis::x, 1};
}

glm::vec3 TransformGizmos::lidHandlePosition(const LidHandleFrame& frame) {
    const auto vp = viewport();
    const double time = vp ? vp->sceneTime : 0;
    const glm::mat4 frameWorld = frame.node->presentationWorldTransform(time);
    auto device = targetDevice();
    const auto root = device ? device->deviceNode() : nullptr;
    if (!device || !root || !device->deviceModel()) return glm::vec3(frameWorld[3]);
    if (!(m_lidHandleExtent && m_lidHandleExtent->node == frame.node && m_lidHandleExtent->root == root &&
          m_lidHandleExtent->axis == frame.axis)) {
        auto shadow = device->deviceModel()->nodes ? device->deviceModel()->nodes->shadow : nullptr;
        if (!shadow) shadow = root->childNode("Shadows", true);
        double maximum = 0;
        root->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
            accumulateLidExtent(*node, shadow.get(), *root, *frame.node, int(frame.axis), maximum);
            return false;
        });
        m_lidHandleExtent = LidHandleExtent{frame.node, root, frame.axis, maximum};
    }
    glm::vec3 local(0);
    local[int(frame.axis)] = float(m_lidHandleExtent->distance);
    return glm::vec3(frameWorld * glm::vec4(local, 1));
}

bool TransformGizmos::beginLidDrag(const GizmoHoverTarget& target, Point point) {
    auto state = this->state();
    if (!state || state->animationState() != PivoraState::AnimationStates::editable) return false;
    const auto frame = lidHandleFrame();
    auto device = targetDevice();
    const auto vp = viewport();
    if (!targetNode() || !frame || !device || !hasResolvableLid(*device) || !vp) return false;
    const auto hinge = device->deviceModel()->nodes->hinge;
    const double current = hinge->presentation(vp->sceneTime).eulerAngles.x;
    if (!std::isfinite(current)) return false;

    LidDragState drag;
    drag.device = device;
    drag.time = state->sceneTime();
    drag.startRotation = current;
    drag.targetRotation = current;
    drag.originalUnits = state->lidRotationUnits(device->id());
    drag.automatic = keyframeWritingIsAutomatic();
    drag.edges = edgeSelection(*state, device->id(), drag.automatic);
    drag.previewOnly = !drag.automatic && !drag.originalUnits.empty() && drag.edges->empty();
    // Without a stored base, undo puts the lid back at the angle the drag started from.
    drag.previousBase = state->baseLidRotation(device->id());
    if (!drag.previousBase) drag.previousBase = current;
    const auto& lid = device->metadata().lidConfig;
    if (lid->minRotation && lid->maxRotation && std::isfinite(*lid->minRotation) && std::isfinite(*lid->maxRotation))
        drag.limits = std::pair(std::min(*lid->minRotation, *lid->maxRotation), std::max(*lid->minRotation, *lid->maxRotation));
    std::optional<std::pair<double, double>> limitsInDegrees;
    if (drag.limits) limitsInDegrees = std::pair(drag.limits->first * 180 / pi, drag.limits->second * 180 / pi);
    const TransformGizmoOverlayHandleID handle{frame->axis, TransformType::rotate, true, std::nullopt, std::nullopt};
    drag.ring = TransformGizmoRingGesture::begin(m_overlayModel->snapshot.get(), handle, limitsInDegrees, {},
                                                 {point.x, point.y}, current * 180 / pi,
                                                 frame->multiplier < 0 ? -1 : 1, backgroundIsBright());
    if (!drag.ring.indicator) return false;
    m_lidDragState = std::move(drag);
    updateHover(true, target);
    if (m_overlayModel->activeHandle.get() != handle) m_overlayModel->activeHandle = handle;
    TransformGizmoDragFeedback feedback;
    feedback.rotation = m_lidDragState->ring.indicator;
    m_overlayModel->setDragFeedback(feedback);
    return true;
}

bool TransformGizmos::lidDragStateIsCurrent(const LidDragState& drag) const {
    auto state = this->state();
    if (!state) return false;
    if (state->values().selectedDevice != drag.device) return false;
    if (state->sceneTime() != drag.time) return false;
    if (state->animationState() != PivoraState::AnimationStates::editable) return false;
    if (!hasResolvableLid(*drag.device)) return false;
    if (state->lidRotationUnits(drag.device->id()) != drag.originalUnits) return false;
    return edgeSelection(*state, drag.device->id(), keyframeWritingIsAutomatic()) == drag.edges;
}

void TransformGizmos::updateLidDrag(Point point) {
    auto state = this->state();
    if (!m_lidDragState || !state || !viewport()) return;
    if (!lidDragStateIsCurrent(*m_lidDragState)) {
        endLidDrag(false);
        return;
    }
    auto& drag = *m_lidDragState;
    const auto change = drag.ring.track({point.x, point.y});
    if (!change) return;
    double angle = drag.ring.resolve(*change) * pi / 180;
    if (drag.limits) angle = std::max(drag.limits->first, std::min(drag.limits->second, angle));
    drag.ring.syncIndicator(angle * 180 / pi);
    auto publish = [&] {
        TransformGizmoDragFeedback feedback;
        feedback.rotation = drag.ring.indicator;
        m_overlayModel->setDragFeedback(feedback);
    };
    publish();
    if (!std::isfinite(angle) || angle == drag.targetRotation) return;

    const auto& id = drag.device->id();
    std::optional<DeviceArticulationEdit> edit;
    if (!drag.previewOnly) {
        edit = state->articulationEdit(id, drag.time, angle);
        if (!edit) {
            // The edit would leave the limits: the lid keeps its last valid angle.
            drag.ring.syncIndicator(drag.targetRotation * 180 / pi);
            publish();
            return;
        }
    }
    // The lid's players pause so that the angle set on the nodes shows.
    const std::string hingeKey = "device-" + id + "-lidRotation";
    std::set<std::string> keys;
    for (const auto& [key, player] : state->values().players)
        if (key == hingeKey || key.starts_with(hingeKey + "-joint-")) keys.insert(key);
    state->stopManualPreviewPlayers(keys);

    drag.targetRotation = angle;
    drag.edit = edit;
    drag.didPreview = true;
    // The edited animation's value at the drag's time, or the angle itself.
    double preview = angle;
    if (edit && !edit->units.empty()) {
        const double t = drag.time;
        const DeviceLidRotationUnit* governing = nullptr;
        for (const auto& unit : edit->units)
            if (unit.start <= t && t < unit.end()) governing = &unit;
        if (governing) {
            preview = governing->rotation(t);
        } else {
            const DeviceLidRotationUnit* before = nullptr;
            for (const auto& unit : edit->units)
                if (t >= unit.end()) before = &unit;
            preview = before ? before->endRotation : edit->units.front().startRotation;
        }
    }
    {
        ScopedTransaction transaction(0);
        drag.device->applyLidRotation(preview);
    }
    updateOverlaySnapshot();
    if (auto canvas = m_canvas.lock()) canvas->setNeedsDisplay();
}

void TransformGizmos::endLidDrag(bool commit) {
    if (!m_lidDragState) return;
    const bool current = lidDragStateIsCurrent(*m_lidDragState);
    const LidDragState drag = std::move(*m_lidDragState);
    m_lidDragState.reset();
    m_overlayModel->setActiveHandle(std::nullopt);
    resetAxisHighlight();
    if (!drag.didPreview) return;
    auto state = this->state();
    if (!state) return;
    if (current && commit) {
        if (drag.edit && drag.targetRotation != drag.startRotation)
            state->commitArticulationEdit(drag.edit->units, drag.edit->base, drag.device->id(), drag.previousBase,
                                          drag.targetRotation);
    } else if (current) {
        ScopedTransaction transaction(0);
        drag.device->applyLidRotation(drag.startRotation);
    } else {
        ScopedTransaction transaction(0);
        drag.device->applyLidRotation(state->lidRotation(drag.device->id(), state->sceneTime()).value_or(drag.startRotation));
    }
    updateOverlaySnapshot();
    if (auto canvas = m_canvas.lock()) canvas->setNeedsDisplay();
}

}  // namespace pivora
