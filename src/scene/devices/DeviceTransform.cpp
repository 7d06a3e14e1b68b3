// A device's placement: keeping the published transform and the transform node in step, writing
// placement edits into the selected transform animation units, and making those edits undoable.

#include "scene/devices/Device.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/SceneMath.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/devices/DeviceDelegate.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/DeviceTransformAnimationUnit.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <set>

namespace pivora {

namespace {

// The scene signals every rendered frame; looking at the node more often than this buys nothing.
constexpr double kRenderSignalInterval = 0.1;

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Device::DeviceNodeTransform readNode(const Node& node) {
    return {glm::dvec3(node.position()), glm::dvec3(node.eulerAngles()), double(node.scale().x)};
}

void writeNode(Node& node, const Device::DeviceNodeTransform& t) {
    node.setEulerAngles(glm::vec3(t.rotation));
    node.setPosition(glm::vec3(t.position));
    const float s = float(t.scale);
    node.setScale({s, s, s});
}

::pivora::DeviceNodeTransform toStateTransform(const Device::DeviceNodeTransform& t) {
    ::pivora::DeviceNodeTransform out;
    for (int i = 0; i < 3; ++i) {
        out.position[i] = t.position[i];
        out.eulerAngles[i] = t.rotation[i];
    }
    out.scale = t.scale;
    return out;
}

Device::DeviceNodeTransform fromStateTransform(const ::pivora::DeviceNodeTransform& t) {
    return {{t.position[0], t.position[1], t.position[2]}, {t.eulerAngles[0], t.eulerAngles[1], t.eulerAngles[2]},
            t.scale};
}

const TransformUnitList* unitsFor(const std::optional<TransformUnitsByDevice>& map, const std::string& id) {
    if (!map || map->empty()) return nullptr;
    auto it = map->find(id);
    if (it == map->end() || it->second.empty()) return nullptr;
    return &it->second;
}

bool editsUnits(const PivoraState& state) {
    return state.animationState() == PivoraState::AnimationStates::editable && state.values().autoAnimationMode;
}

bool keyframeWritingIsAutomatic() {
    const auto& access = SpanSceneAccess::shared();
    return access.keyframeWritingModeIsAutomatic && access.keyframeWritingModeIsAutomatic();
}

// The unit's Euler angles turned by the rotation that takes `from` to `to`, so that units with
// different rotations keep their rotation relative to each other.
glm::dvec3 rotatedEulerAngles(const glm::dvec3& from, const glm::dvec3& to, const glm::dvec3& unit) {
    const glm::quat q0 = glm::normalize(quatFromEulerAngles(glm::vec3(from)));
    const glm::quat q1 = glm::normalize(quatFromEulerAngles(glm::vec3(to)));
    const glm::quat qu = glm::normalize(quatFromEulerAngles(glm::vec3(unit)));
    const glm::quat turned = glm::normalize(q1 * glm::inverse(q0) * qu);
    return glm::dvec3(eulerAnglesFromQuat(turned));
}

TransformUnitsByDevice deepCopy(const TransformUnitsByDevice& units) {
    TransformUnitsByDevice copy;
    for (const auto& [id, list] : units) copy[id] = copyDeviceTransformUnits(list);
    return copy;
}

void registerPlacementUndo(const std::shared_ptr<Device>& device, const std::shared_ptr<UndoManager>& manager,
                           const Device::DeviceNodeTransform& placement, const std::string& actionName) {
    std::weak_ptr<Device> weakDevice = device;
    std::weak_ptr<UndoManager> weakManager = manager;
    manager->registerUndo(device.get(), [weakDevice, weakManager, placement, actionName] {
        auto self = weakDevice.lock();
        auto undo = weakManager.lock();
        if (!self || !undo) return;
        const auto current = self->deviceNodeTransform.get();
        self->setEulerAngles(placement);
        // The reverse step is the redo of this undo (or the undo of this redo).
        registerPlacementUndo(self, undo, current, actionName);
    });
    manager->setActionName(actionName);
}

}  // namespace

std::vector<std::string> Device::transformAnimationKeys(const std::string& deviceID) {
    std::vector<std::string> keys;
    const std::string base = "device-" + deviceID;
    for (const char* property : {"-position", "-eulerAngles", "-scale"}) keys.push_back(base + property);
    for (const char* property : {"-position", "-eulerAngles", "-scale"})
        for (const char* axis : {"-x", "-y", "-z"}) keys.push_back(base + property + axis);
    return keys;
}

void Device::observeNodeTransform() {
    std::weak_ptr<Device> weakSelf = weak_from_this();
    if (auto state = m_state.lock()) {
        // The signal may come from the render thread; everything below happens on the main thread.
        state->values().didRenderInEditMode->sink([weakSelf] {
            DispatchQueue::main().async([weakSelf] {
                auto self = weakSelf.lock();
                if (!self) return;
                const double now = monotonicSeconds();
                if (self->m_lastRenderSignalTime >= 0 && now - self->m_lastRenderSignalTime < kRenderSignalInterval)
                    return;
                self->m_lastRenderSignalTime = now;
                // An idle scene must cause no published changes; only the first look always syncs.
                if (self->m_renderSignalSeen && self->isNodeTransformInSync()) return;
                self->m_renderSignalSeen = true;
                self->syncNodeTransformFromScene();
            });
        }).store(bin);
    }
    deviceNodeTransform.sink([weakSelf](const DeviceNodeTransform& value) {
        if (auto self = weakSelf.lock()) self->applyPublishedNodeTransform(value);
    }).store(bin);
}

bool Device::isNodeTransformInSync() const { return nodeTransformMatches(deviceNodeTransform.get()); }

bool Device::nodeTransformMatches(const DeviceNodeTransform& t) const {
    auto node = m_deviceNode ? m_deviceNode->parent() : nullptr;
    if (!node) return false;
    // The node keeps single precision, so the value is compared as the node would hold it.
    return node->eulerAngles() == glm::vec3(t.rotation) && node->position() == glm::vec3(t.position) &&
           node->scale().x == float(t.scale);
}

void Device::syncNodeTransformFromScene() {
    auto node = m_deviceNode ? m_deviceNode->parent() : nullptr;
    if (!node) return;
    isSyncingDeviceNodeTransformFromScene = true;
    deviceNodeTransform = readNode(*node);
    readyToTransformFromUI = true;
    isSyncingDeviceNodeTransformFromScene = false;
}

void Device::applyPublishedNodeTransform(const DeviceNodeTransform& value) {
    if (!readyToTransformFromUI) return;
    const bool fromScene = isSyncingDeviceNodeTransformFromScene;
    if (!fromScene) removeTransformAnimations();
    if (!nodeTransformMatches(value))
        if (auto node = m_deviceNode ? m_deviceNode->parent() : nullptr) writeNode(*node, value);
    if (!fromScene) applyTransformToSelectedUnits(value, true, true);
}

void Device::applyNodeTransformIfChanged(const DeviceNodeTransform& value) {
    if (value == deviceNodeTransform.get()) return;
    isSyncingDeviceNodeTransformFromScene = true;
    deviceNodeTransform = value;
    isSyncingDeviceNodeTransformFromScene = false;
}

void Device::setEulerAngles(const DeviceNodeTransform& value) {
    removeTransformAnimations();
    deviceNodeTransform = value;
    if (auto node = m_deviceNode ? m_deviceNode->parent() : nullptr) {
        ScopedTransaction transaction(0);
        writeNode(*node, value);
    }
    if (auto canvas = delegate.lock()) canvas->updateTransformGizmoPlacement();
}

void Device::removeTransformAnimations() {
    auto state = m_state.lock();
    if (!state || !editsUnits(*state)) return;
    const bool automatic = keyframeWritingIsAutomatic();
    const bool hasSelectedUnits = unitsFor(state->values().selectedDeviceTransformAnimationUnits, m_id) != nullptr;
    if (automatic && !hasSelectedUnits) return;
    auto transformNode = m_deviceNode ? m_deviceNode->parent() : nullptr;
    if (!transformNode) return;
    const auto keys = transformAnimationKeys(m_id);
    if (!automatic && !hasSelectedUnits) state->stopManualPreviewPlayers({keys.begin(), keys.end()});
    // Players are only stopped, never removed: they resume when the manual preview ends.
    const auto& players = state->values().players;
    for (const auto& key : keys) {
        if (auto player = transformNode->animationPlayer(key)) player->stop();
        if (auto it = players.find(key); it != players.end() && it->second) it->second->stop();
    }
}

Device::DeviceNodeTransform Device::transformUnitEditBaseline() const {
    auto state = m_state.lock();
    if (state && editsUnits(*state) && unitsFor(state->values().selectedDeviceTransformAnimationUnitEditTargets, m_id)) {
        const auto& baselines = state->values().deviceTransformAnimationUnitEditBaselines;
        if (auto it = baselines.find(m_id); it != baselines.end()) return fromStateTransform(it->second);
    }
    return deviceNodeTransform.get();
}

void Device::storeTransformUnitEditBaseline(PivoraState& state, const DeviceNodeTransform& transform) const {
    state.mutableValues().deviceTransformAnimationUnitEditBaselines[m_id] = toStateTransform(transform);
}

void Device::applyTransformToSelectedUnits(const DeviceNodeTransform& value, bool notify, bool registerUndo) {
    didRegisterDeviceTransformAnimationUnitUndoForLatestTransform = false;
    auto state = m_state.lock();
    if (!state || !editsUnits(*state)) return;
    const TransformUnitList* selected = unitsFor(state->values().selectedDeviceTransformAnimationUnits, m_id);
    if (!selected) return;
    // Keep the list alive: stopping animations may not, but notifications could replace the map.
    const TransformUnitList units = *selected;
    removeTransformAnimations();

    auto post = [&] {
        state->notify("rs.deviceTransformAnimationUnitPropertiesChanged", state->transformAnimationUnitsByDevice(), {},
                      true);
    };

    const TransformUnitList* targets = unitsFor(state->values().selectedDeviceTransformAnimationUnitEditTargets, m_id);
    const auto& baselines = state->values().deviceTransformAnimationUnitEditBaselines;
    const auto baselineIt = baselines.find(m_id);
    if (targets && baselineIt != baselines.end()) {
        // Relative edit: every target moves, turns and scales by what the placement changed since
        // the baseline, keeping the units' differences.
        const TransformUnitList editTargets = *targets;
        const DeviceNodeTransform baseline = fromStateTransform(baselineIt->second);
        const glm::dvec3 dp = value.position - baseline.position;
        const double ds = value.scale - baseline.scale;
        const bool rotates = value.rotation != baseline.rotation;
        auto rotated = [&](const DeviceTransformAnimationUnit& unit) {
            return rotates ? rotatedEulerAngles(baseline.rotation, value.rotation, unit.eulerAngles) : unit.eulerAngles;
        };
        if (dp == glm::dvec3(0) && ds == 0) {
            const bool anyTurns = std::any_of(editTargets.begin(), editTargets.end(),
                                              [&](const auto& unit) { return rotated(*unit) != unit->eulerAngles; });
            if (!anyTurns) {
                if (notify) post();
                return;
            }
        }
        if (registerUndo && !pendingDeviceTransformAnimationUnitUndoStart)
            pendingDeviceTransformAnimationUnitUndoStart = state->transformAnimationUnitsSnapshot();
        for (const auto& unit : editTargets) {
            unit->position += dp;
            if (rotates) unit->eulerAngles = rotated(*unit);
            unit->scale += ds;
        }
        storeTransformUnitEditBaseline(*state, value);
        if (registerUndo) scheduleTransformUnitUndo(state);
        if (notify) post();
        return;
    }

    // Absolute edit: every selected unit takes the placement as it is.
    const bool unchanged = std::all_of(units.begin(), units.end(), [&](const auto& unit) {
        return unit->position == value.position && unit->eulerAngles == value.rotation && unit->scale == value.scale;
    });
    if (!unchanged)
        for (const auto& unit : units) {
            unit->position = value.position;
            unit->eulerAngles = value.rotation;
            unit->scale = value.scale;
        }
    if (notify) post();
}

void Device::scheduleTransformUnitUndo(const std::shared_ptr<PivoraState>& state) {
    if (!pendingDeviceTransformAnimationUnitUndoStart) return;
    if (pendingDeviceTransformAnimationUnitUndoTimer) pendingDeviceTransformAnimationUnitUndoTimer->invalidate();
    std::weak_ptr<Device> weakSelf = weak_from_this();
    std::weak_ptr<PivoraState> weakState = state;
    pendingDeviceTransformAnimationUnitUndoTimer = Timer::scheduledTimer(
        deviceTransformAnimationUnitUndoCoalesceDelay, false, [weakSelf, weakState](Timer&) {
            auto self = weakSelf.lock();
            auto state = weakState.lock();
            if (self && state) self->commitPendingTransformUnitUndo(state);
        });
}

bool Device::commitPendingTransformUnitUndo(const std::shared_ptr<PivoraState>& state) {
    if (auto timer = std::exchange(pendingDeviceTransformAnimationUnitUndoTimer, nullptr)) timer->invalidate();
    if (!pendingDeviceTransformAnimationUnitUndoStart) return false;
    const TransformUnitsByDevice start = std::move(*pendingDeviceTransformAnimationUnitUndoStart);
    pendingDeviceTransformAnimationUnitUndoStart.reset();
    if (!state || !state->delegate()) return false;
    auto manager = state->undoManager();
    if (!manager || !manager->isUndoRegistrationEnabled()) return false;
    const TransformUnitsByDevice after = state->transformAnimationUnitsSnapshot();
    // Each restore installs fresh copies, so later edits of the installed units cannot reach back
    // into the snapshots that undo and redo keep.
    state->registerUndo(
        "Change Device Animation Keyframe",
        [start](PivoraState& s) { s.setTransformAnimationUnitsByDevice(deepCopy(start)); },
        [after](PivoraState& s) { s.setTransformAnimationUnitsByDevice(deepCopy(after)); });
    didRegisterDeviceTransformAnimationUnitUndoForLatestTransform = true;
    return true;
}

void Device::recordUserTransformChange(const DeviceNodeTransform& previous, const std::string& actionName) {
    if (deviceNodeTransform.get() == previous) return;
    auto state = m_state.lock();
    if (state && !state->values().devicesHaveBeenUserTransformed) {
        state->mutableValues().devicesHaveBeenUserTransformed = true;
        state->stateChanged(true, true);
    }
    // A unit undo registered for this gesture is its undo; a second step would undo nothing.
    if (state && commitPendingTransformUnitUndo(state)) return;
    if (didRegisterDeviceTransformAnimationUnitUndoForLatestTransform) {
        didRegisterDeviceTransformAnimationUnitUndoForLatestTransform = false;
        return;
    }
    auto canvas = delegate.lock();
    auto documentState = canvas ? canvas->documentState() : nullptr;
    auto manager = documentState ? documentState->undoManager() : nullptr;
    if (!manager || !manager->isUndoRegistrationEnabled()) return;
    registerPlacementUndo(shared_from_this(), manager, previous, actionName);
}

}  // namespace pivora
