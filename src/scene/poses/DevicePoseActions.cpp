#include "scene/poses/DevicePoseActions.h"

#include "model/catalogue/DeviceSceneStore.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/SceneMath.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/devices/DeviceScreen.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "util/QuaternionMath.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <set>

namespace pivora {

namespace {

constexpr const char* kChangeDevicePose = "Change Device Pose";

glm::quat orientationOf(const glm::dvec3& euler) { return quatFromEulerAngles(glm::vec3(euler)); }

// q · r⁻¹ with the inverse as conjugate over squared length.
glm::quat timesInverse(const glm::quat& q, const glm::quat& r) { return q * (glm::conjugate(r) / glm::dot(r, r)); }

bool keyframeWritingIsAutomatic() {
    const auto& access = SpanSceneAccess::shared();
    return access.keyframeWritingModeIsAutomatic && access.keyframeWritingModeIsAutomatic();
}

bool hasResolvedHinge(const Device& device) { return device.hasHingeNode() && device.resolvedLidJoints().has_value(); }

glm::dvec4 xyzw(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat fromXyzw(const glm::dvec4& v) { return glm::quat(float(v.w), float(v.x), float(v.y), float(v.z)); }

std::shared_ptr<Node> bodyExclusion(const Device& device) {
    const auto& model = device.deviceModel();
    if (model && model->nodes && model->nodes->shadow) return model->nodes->shadow;
    const auto& node = device.deviceNode();
    return node ? node->childNode("Shadows", true) : nullptr;
}

void restorePoseSnapshot(const std::weak_ptr<Device>& weakDevice, const DeviceState& applyState,
                         const Device::DeviceNodeTransform& applyTransform, const DeviceState& otherState,
                         const Device::DeviceNodeTransform& otherTransform);

void registerPoseUndo(const std::shared_ptr<PivoraState>& state, const std::weak_ptr<Device>& device,
                      const DeviceState& undoState, const Device::DeviceNodeTransform& undoTransform,
                      const DeviceState& redoState, const Device::DeviceNodeTransform& redoTransform) {
    state->registerUndo(kChangeDevicePose, [device, undoState, undoTransform, redoState, redoTransform](PivoraState&) {
        restorePoseSnapshot(device, undoState, undoTransform, redoState, redoTransform);
    });
}

void restorePoseSnapshot(const std::weak_ptr<Device>& weakDevice, const DeviceState& applyState,
                         const Device::DeviceNodeTransform& applyTransform, const DeviceState& otherState,
                         const Device::DeviceNodeTransform& otherTransform) {
    auto device = weakDevice.lock();
    if (!device) return;
    auto state = device->documentState();
    // A device no longer shown by its document is gone for the document: nothing to restore.
    if (!state || !state->delegate()) return;
    bool shown = false;
    for (const auto& d : state->values().shownDevices) shown = shown || (d && d->id() == device->id());
    if (!shown) return;
    applyPoseSnapshot(*device, applyState.deepCopy(), applyTransform);
    registerPoseUndo(state, weakDevice, otherState, otherTransform, applyState, applyTransform);
}

}  // namespace

std::optional<DevicePoseProfile> devicePoseProfile(const Device& device) {
    const auto& metadata = device.metadata();
    PoseInferenceFacts facts;
    facts.hasResolvedHinge = hasResolvedHinge(device);
    if (!metadata.isUniversal && !metadata.poseProfile) {
        std::vector<std::string> candidates;
        if (device.duplicationSource && device.duplicationSource->singleDeviceScene)
            candidates.push_back(*device.duplicationSource->singleDeviceScene);
        if (metadata.model) candidates.push_back(*metadata.model);
        if (auto state = device.documentState(); state && state->delegate() && state->values().deviceScene)
            if (auto name = state->values().deviceScene->name()) candidates.push_back(*name);
        facts.categories = categoriesForSceneCandidates(candidates);
    }
    return resolvePoseProfile(metadata, facts);
}

std::vector<DevicePoseDefinition> devicePoseDefinitions(const Device& device) {
    if (device.metadata().propKind) return {};
    const auto profile = devicePoseProfile(device);
    if (!profile) return {};
    return poseDefinitions(*profile, device.metadata(), device.lidSettings());
}

std::optional<DevicePoseDefinition> matchingPose(const Device& device) {
    const auto& node = device.deviceNode();
    const auto transform = node ? node->parent() : nullptr;
    if (!transform) return std::nullopt;
    const glm::quat current = transform->orientation() * node->orientation();
    std::optional<double> articulation;
    if (auto state = device.documentState(); state && state->delegate())
        articulation = state->lidRotation(device.id(), state->sceneTime());
    if (!articulation)
        if (auto hinge = device.hingeEulerAngles()) articulation = hinge->x;
    for (const auto& pose : devicePoseDefinitions(device)) {
        const glm::quat d = timesInverse(current, orientationOf(pose.rotation));
        if (!(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 1e-5f)) continue;
        if (!pose.articulation || (articulation && std::abs(*articulation - *pose.articulation) < 1e-4)) return pose;
    }
    return std::nullopt;
}

std::string currentPoseTitle(const Device& device) {
    const auto pose = matchingPose(device);
    return pose ? pose->name : std::string(kCustomPoseTitle);
}

std::optional<std::string> validatePoseTarget(const Device& device, const DevicePoseDefinition& pose) {
    if (!pose.articulation) return std::nullopt;
    auto state = device.documentState();
    if (!state || !state->delegate()) return std::nullopt;
    if (!keyframeWritingIsAutomatic() && !state->lidRotationUnits(device.id()).empty()) {
        const auto& selections = state->values().selectedDeviceLidRotationUnitEdgeSelections;
        auto it = selections.find(device.id());
        if (it == selections.end() || it->second.empty()) return std::string(kSelectLidKeyframeMessage);
    }
    if (!state->articulationEdit(device.id(), state->sceneTime(), *pose.articulation))
        return std::string(kFoldLimitsMessage);
    return std::nullopt;
}

std::optional<bool> storedUsesExplicitPoses(const Device& device) {
    auto state = device.documentState();
    if (!state) return false;
    const auto& states = state->values().deviceStates;
    auto it = states.find(device.id());
    if (it == states.end()) return false;
    return it->second.usesExplicitPoses;
}

std::optional<glm::dvec3> poseBodyCenter(const Device& device, const Device::DeviceNodeTransform& transform,
                                         std::optional<double> articulation) {
    const auto& node = device.deviceNode();
    if (!node || !device.deviceModel()) return std::nullopt;
    const auto joints = device.resolvedLidJoints();
    if (!joints) return std::nullopt;
    std::vector<glm::vec3> remembered;
    for (const auto& joint : *joints) remembered.push_back(joint.node->eulerAngles());
    std::optional<glm::vec3> centre;
    {
        ScopedTransaction transaction(0, true);
        if (articulation)
            for (const auto& joint : *joints)
                setEulerComponent(*joint.node, joint.binding.axis,
                                  joint.binding.multiplier * *articulation + joint.binding.offset);
        const glm::mat4 s = glm::scale(glm::mat4_cast(orientationOf(transform.rotation)), glm::vec3(float(transform.scale)));
        const glm::mat4 m = s * node->transform() * glm::inverse(node->pivot());
        centre = DevicePoseBodyBounds::bodyCenter(node, bodyExclusion(device), m);
        for (size_t i = 0; i < joints->size(); ++i) (*joints)[i].node->setEulerAngles(remembered[i]);
    }
    if (!centre) return std::nullopt;
    return glm::dvec3(*centre);
}

void applyPoseSnapshot(Device& device, const DeviceState& deviceState, const Device::DeviceNodeTransform& transform) {
    auto state = device.documentState();
    if (!state || !state->delegate()) return;
    device.removeTransformAnimations();
    Transaction::begin();
    Transaction::setAnimationDuration(state->animationState() == PivoraState::AnimationStates::editable ? 0.25 : 0);
    Transaction::setTimingFunction(TimingFunction::easeInEaseOut());
    state->storeDeviceState(deviceState);
    device.applyNodeTransformIfChanged(transform);
    if (const auto& node = device.deviceNode(); node && node->parent()) {
        auto parent = node->parent();
        parent->setPosition(glm::vec3(transform.position));
        parent->setEulerAngles(glm::vec3(transform.rotation));
        const float s = float(transform.scale);
        parent->setScale({s, s, s});
    }
    device.storeTransformUnitEditBaseline(*state, transform);
    {
        ScopedTransaction screens(0, true);
        device.layoutScreenContent();
        for (const auto& screen : device.deviceScreens()) screen->updateMaterialTransform();
        state->objectWillChange.send();
        state->notify("rs.deviceTransformAnimationUnitsChanged", state->transformAnimationUnitsByDevice(), {}, true);
    }
    state->applyLidRotation(state->sceneTime());
    // A state that holds no lid rotation shows the lid as the model rests; without this, undoing a
    // pose on a lid that was never animated would leave the pose's lid on screen.
    if (!state->lidRotation(device.id(), state->sceneTime()))
        if (const auto lid = device.lidSettings(); lid && lid->defaultRotation) device.applyLidRotation(*lid->defaultRotation);
    {
        ScopedTransaction follow(0, true);
        state->applyScreenScroll(state->sceneTime());
        if (auto canvas = device.delegate.lock()) canvas->updateTransformGizmoPlacement();
    }
    Transaction::commit();
}

void applyPose(Device& device, const DevicePoseDefinition& pose) {
    const auto& metadata = device.metadata();
    const auto& node = device.deviceNode();
    auto state = device.documentState();
    if (metadata.propKind || !node || !node->parent() || !state || !state->delegate()) return;
    if (validatePoseTarget(device, pose)) return;

    const auto profile = devicePoseProfile(device);
    const bool foldable = profile && profile->family == DevicePoseProfile::Family::duo;
    const auto& states = state->values().deviceStates;
    const auto existing = states.find(device.id());
    if (device.usesExplicitPoses() && existing != states.end()) {
        const auto matched = matchingPose(device);
        const auto& turns = existing->second.screenQuarterTurns;
        auto primary = turns.find("primary");
        bool already = matched && matched->id == pose.id && (!foldable || existing->second.poseCentersBody == true) &&
                       primary != turns.end() && primary->second == pose.quarterTurns;
        for (const auto& screen : device.deviceScreens()) {
            if (!already) break;
            auto it = turns.find(screen->screenID());
            already = it != turns.end() && it->second == primary->second;
        }
        if (already) return;
    }

    device.commitPendingTransformUnitUndo(state);
    const DeviceState before = state->makeDeviceState(device.id(), &metadata, &device.screenContents()).deepCopy();
    const Device::DeviceNodeTransform oldTransform = device.transformUnitEditBaseline();

    const glm::quat qNew = timesInverse(orientationOf(pose.rotation), node->orientation());
    Device::DeviceNodeTransform newTransform{oldTransform.position, glm::dvec3(eulerAnglesFromQuat(qNew)), oldTransform.scale};
    DeviceState after = before.deepCopy();

    if (foldable) {
        Device::DeviceNodeTransform turned = newTransform;
        if (const auto newCentre = poseBodyCenter(device, turned, pose.articulation)) {
            glm::dvec3 oldCentre(0);
            if (before.poseCentersBody == true)
                if (auto c = poseBodyCenter(device, oldTransform, state->lidRotation(device.id(), state->sceneTime())))
                    oldCentre = *c;
            after.poseCentersBody = true;
            newTransform.position = oldTransform.position + oldCentre - *newCentre;
        }
    }

    after.usesExplicitPoses = true;
    after.screenQuarterTurns["primary"] = pose.quarterTurns;
    for (const auto& screen : device.deviceScreens()) after.screenQuarterTurns[screen->screenID()] = pose.quarterTurns;

    if (pose.articulation)
        if (auto edit = state->articulationEdit(device.id(), state->sceneTime(), *pose.articulation)) {
            after.baseLidRotation = edit->base;
            after.lidRotationAnimationUnits = edit->units;
        }

    const auto& values = state->values();
    const TransformUnitList* targets = nullptr;
    if (values.selectedDeviceTransformAnimationUnitEditTargets)
        if (auto it = values.selectedDeviceTransformAnimationUnitEditTargets->find(device.id());
            it != values.selectedDeviceTransformAnimationUnitEditTargets->end() && !it->second.empty())
            targets = &it->second;
    const TransformUnitList* selected = targets;
    if (!selected && values.selectedDeviceTransformAnimationUnits)
        if (auto it = values.selectedDeviceTransformAnimationUnits->find(device.id());
            it != values.selectedDeviceTransformAnimationUnits->end())
            selected = &it->second;
    if (selected) {
        std::set<std::string> ids;
        for (const auto& unit : *selected) ids.insert(unit->id);
        for (auto& unit : after.transformAnimationUnits) {
            if (!ids.count(unit->id)) continue;
            if (targets) {
                unit->position += newTransform.position - oldTransform.position;
                if (newTransform.rotation != oldTransform.rotation) {
                    const glm::dvec4 turned = applyOrientationDelta(xyzw(orientationOf(oldTransform.rotation)),
                                                                    xyzw(orientationOf(newTransform.rotation)),
                                                                    xyzw(orientationOf(unit->eulerAngles)));
                    unit->eulerAngles = glm::dvec3(eulerAnglesFromQuat(fromXyzw(turned)));
                }
            } else {
                unit->position = newTransform.position;
                unit->eulerAngles = newTransform.rotation;
            }
        }
    }

    if (!state->values().devicesHaveBeenUserTransformed) {
        state->mutableValues().devicesHaveBeenUserTransformed = true;
        state->stateChanged(true, true);
    }
    applyPoseSnapshot(device, after, newTransform);
    if (state->delegate())
        registerPoseUndo(state, device.weak_from_this(), before, oldTransform, after, newTransform);
}

}  // namespace pivora
