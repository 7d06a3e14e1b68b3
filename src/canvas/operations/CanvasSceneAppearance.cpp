#include "canvas/operations/CanvasSceneAppearance.h"

#include "model/camera/CameraConfig.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace pivora {

namespace {

bool anyDeviceInClay(const PivoraState& state) {
    for (const auto& device : state.values().shownDevices)
        if (device->clay()) return true;
    return false;
}

}  // namespace

void applyCanvasBackgroundColor(Scene& scene, const Color& color) {
    scene.background()->setContents(Color::srgb(0, 0, 0, 0));
    auto planes = scene.rootNode()->childNode("planes", true);
    if (!planes) return;
    for (const auto& child : planes->childNodes()) {
        const auto& geometry = child->geometry();
        auto material = geometry ? geometry->firstMaterial() : nullptr;
        if (material) material->diffuse()->setContents(color);
    }
}

void applyFocusBlurAtTime(PivoraState& state, Node* pointOfView, double time) {
    const auto animation = state.animationState();
    const bool playersDriveCamera = state.values().animSubState.animationsShouldBeActive &&
                                    (animation == PivoraState::AnimationStates::playback ||
                                     animation == PivoraState::AnimationStates::rendering);
    if (playersDriveCamera) return;
    if (!pointOfView || !pointOfView->camera()) return;
    const auto values = state.focusBlur(time);
    if (!values) return;
    const auto [distance, blur] = *values;
    Transaction::begin();
    Transaction::setAnimationDuration(0);
    auto& camera = *pointOfView->camera();
    camera.wantsDepthOfField = state.values().cameraConfig.focus.wantsDepthOfField;
    camera.focusDistance = distance;
    camera.fStop = fStopFromFocusBlurPercent(blur);
    Transaction::commit();
    state.syncFocusBlurPreview(distance, blur);
}

void CanvasLightingRules::applyClayLightingRules(PivoraState& state, Scene& scene) {
    if (anyDeviceInClay(state)) {
        state.mutableValues().simpleLighting = true;
        applySimpleLighting(scene, true, true);
        if (!environmentBackup_) environmentBackup_ = state.values().environmentContents;
        state.mutableValues().environmentContents.contentType = MaterialContents::ContentType::transparent;
    } else {
        if (environmentBackup_) {
            state.mutableValues().environmentContents = *environmentBackup_;
            environmentBackup_.reset();
        }
        applySimpleLighting(scene, state.values().simpleLighting, false);
    }
    applyEnvironmentLighting(state, scene, state.values().environmentReflectionRotationDegrees);
}

void CanvasLightingRules::applyEnvironmentLighting(const PivoraState& state, Scene& scene, double degrees) {
    const bool lit = state.values().environmentContents.contentType != MaterialContents::ContentType::transparent &&
                     !anyDeviceInClay(state);
    auto existing = scene.rootNode()->childNode(kEnvironmentRotationNodeName, false);
    const bool turned = std::isfinite(degrees) && std::fmod(degrees, 360.0) != 0;
    if (!lit || !turned) {
        if (existing) existing->removeFromParentNode();
        return;
    }
    if (!existing) {
        existing = Node::make(kEnvironmentRotationNodeName);
        existing->setLight(Light::make(Light::Type::Probe));
        scene.rootNode()->addChildNode(existing);
    }
    existing->light()->intensity = 1000 * scene.lightingEnvironment()->intensity();
    existing->setEulerAngles({0, float(degrees * glm::pi<double>() / 180), 0});
}

}  // namespace pivora
