#include "scene/lighting/SceneShadowCoordinator.h"

#include "model/devices/DeviceModel.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/devices/Device.h"
#include "scene/lighting/MultiShadowsController.h"
#include "scene/lighting/RealShadowController.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <algorithm>
#include <set>

namespace pivora {

namespace {

MultiShadowsController* shadowsControllerOf(const PivoraState& state) {
    const auto scene = std::dynamic_pointer_cast<DeviceScene>(state.values().deviceScene);
    return scene ? scene->shadowsController.get() : nullptr;
}

std::shared_ptr<Node> modelShadowNode(const Device& device) {
    const auto& model = device.deviceModel();
    return model && model->nodes ? model->nodes->shadow : nullptr;
}

}  // namespace

void SceneShadowCoordinator::tearDown() {
    if (!m_realShadowController) return;
    m_realShadowController->deactivate();
    m_realShadowController->restoreExcludedCasters();
    m_realShadowController.reset();
}

void SceneShadowCoordinator::apply(const ShadowAppearance& appearance, const std::shared_ptr<Scene>& scene,
                                   const std::vector<std::shared_ptr<Device>>& devices, PivoraState& state, bool force) {
    if (!scene) return;
    const auto applied = m_appliedScene.lock();
    const bool sameScene = applied && applied == scene;

    bool refresh;
    if (!m_appliedAppearance || force) {
        refresh = true;
        if (!sameScene) tearDown();
    } else if (sameScene) {
        refresh = appearance.mode != m_appliedAppearance->mode;
    } else {
        tearDown();
        refresh = true;
    }

    bool modeChanged = false;
    if (refresh) {
        const bool baked = appearance.mode == ShadowAppearance::Mode::baked;
        for (const auto& device : devices) {
            device->shadow = baked;
            if (!device->isConnected()) continue;
            const auto shadow = modelShadowNode(*device);
            if (!shadow) continue;
            if (baked) {
                shadow->setOpacity(state.currentShadowIntensity());
                shadow->setHidden(false);
            } else {
                shadow->setOpacity(0.01);
                shadow->setHidden(true);
            }
        }
        if (auto* controller = shadowsControllerOf(state)) {
            controller->enabled = baked;
            logDebug("mus: enable:", baked);
            for (const auto& root : controller->rootNodes) root->setHidden(!controller->enabled);
        }
        for (const auto& node : bakedShadowNodes(*scene, devices, state)) node->setHidden(!baked);
        modeChanged = true;
    }

    // Which baked shadow is selected.
    auto* controller = shadowsControllerOf(state);
    const std::optional<std::string> fallback = controller ? controller->visibleShadowName() : std::nullopt;
    std::optional<std::string> selected;
    if (force || !sameScene) {
        selected = appearance.bakedName ? appearance.bakedName : fallback;
    } else if (!m_appliedAppearance || !m_appliedAppearance->bakedName) {
        selected = appearance.bakedName;
    } else if (!appearance.bakedName) {
        selected = fallback;
    } else if (*appearance.bakedName != *m_appliedAppearance->bakedName) {
        selected = appearance.bakedName;
    }
    if (selected && controller) {
        const auto& values = state.values();
        controller->showShadow(*selected);
        if (auto intensity = values.multiShadowIntensities.find(*selected); intensity != values.multiShadowIntensities.end()) {
            controller->intensity = intensity->second;
            for (const auto& root : controller->rootNodes) root->setOpacity(intensity->second);
        }
        const auto position = values.multiShadowPositions.find(*selected);
        applyBakedShadowPosition(*selected, position != values.multiShadowPositions.end() ? &position->second : nullptr, state);
        const auto scale = values.multiShadowScales.find(*selected);
        applyBakedShadowScale(*selected, scale != values.multiShadowScales.end() ? &scale->second : nullptr, state);
    }

    // The real shadow.
    if (appearance.mode == ShadowAppearance::Mode::custom) {
        if (!m_realShadowController) m_realShadowController = RealShadowController::make(scene);
        if (modeChanged) m_realShadowController->excludeNonCasters(*scene, devices);
        auto& anchors = state.mutableValues().customShadowPlaneAnchors;
        if (!anchors) anchors = RealShadowController::computePlaneAnchors(RealShadowController::casterMeshes(*scene));
        if (!anchors) {
            m_realShadowController->deactivate();
            m_realShadowController->restoreExcludedCasters();
        } else {
            m_realShadowController->apply(appearance.customSettings, anchors->rearZ, anchors->bottomY);
            m_realShadowController->activate();
        }
    } else if (modeChanged && m_realShadowController) {
        m_realShadowController->deactivate();
        m_realShadowController->restoreExcludedCasters();
    }

    m_appliedScene = scene;
    m_appliedAppearance = appearance;
}

std::vector<std::shared_ptr<Node>> SceneShadowCoordinator::bakedShadowNodes(const Scene& scene,
                                                                            const std::vector<std::shared_ptr<Device>>& devices,
                                                                            const PivoraState& state) {
    std::vector<std::shared_ptr<Node>> nodes;
    std::set<const Node*> seen;
    auto add = [&](const std::shared_ptr<Node>& node) {
        if (node && seen.insert(node.get()).second) nodes.push_back(node);
    };
    if (auto* controller = shadowsControllerOf(state))
        for (const auto& root : controller->rootNodes) add(root);
    for (const auto& device : devices)
        if (device) add(modelShadowNode(*device));
    scene.rootNode()->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
        if (node->name() == "Shadows" || node->name() == "fauxShadowPlane") add(node);
        return true;
    });
    return nodes;
}

void SceneShadowCoordinator::restoreHiddenStates(const std::vector<std::pair<std::shared_ptr<Node>, bool>>& states) {
    for (const auto& [node, hidden] : states)
        if (node) node->setHidden(hidden);
}

void SceneShadowCoordinator::applyBakedShadowPosition(const std::string& name, const std::vector<double>* stored,
                                                      const PivoraState& state) {
    auto* controller = shadowsControllerOf(state);
    if (!controller) return;
    auto at = [&](std::size_t i) { return stored && i < stored->size() ? float((*stored)[i]) : 0.0f; };
    controller->moveShadow(name, {at(0), at(1), at(2)});
}

void SceneShadowCoordinator::applyBakedShadowScale(const std::string& name, const std::vector<double>* stored,
                                                   const PivoraState& state) {
    auto* controller = shadowsControllerOf(state);
    if (!controller) return;
    const double a = stored && !stored->empty() ? (*stored)[0] : 1;
    const double b = stored && stored->size() >= 2 ? (*stored)[1] : 1;
    controller->scaleShadow(name, a, b);
}

}  // namespace pivora

namespace pivora {

std::optional<std::string> SceneShadowCoordinator::currentMultiShadowName(const PivoraState& state) {
    if (const auto& chosen = state.values().shadowAppearance.bakedName) return chosen;
    auto* controller = shadowsControllerOf(state);
    return controller ? controller->visibleShadowName() : std::nullopt;
}

void SceneShadowCoordinator::applyMultiShadowIntensity(const PivoraState& state) {
    auto* controller = shadowsControllerOf(state);
    const auto name = currentMultiShadowName(state);
    if (!controller || !name) return;
    const auto& intensities = state.values().multiShadowIntensities;
    const auto entry = intensities.find(*name);
    if (entry == intensities.end()) return;
    controller->intensity = entry->second;
    for (const auto& root : controller->rootNodes) root->setOpacity(entry->second);
}

void SceneShadowCoordinator::applyMultiShadowPosition(const PivoraState& state) {
    const auto name = currentMultiShadowName(state);
    if (!name) return;
    const auto& positions = state.values().multiShadowPositions;
    const auto entry = positions.find(*name);
    applyBakedShadowPosition(*name, entry != positions.end() ? &entry->second : nullptr, state);
}

void SceneShadowCoordinator::applyMultiShadowScale(const PivoraState& state) {
    const auto name = currentMultiShadowName(state);
    if (!name) return;
    const auto& scales = state.values().multiShadowScales;
    const auto entry = scales.find(*name);
    applyBakedShadowScale(*name, entry != scales.end() ? &entry->second : nullptr, state);
}

void SceneShadowCoordinator::applyLegacyShadowIntensity(double intensity, const std::vector<std::shared_ptr<Device>>& devices) {
    for (const auto& device : devices) {
        if (!device) continue;
        const bool changed = device->shadowIntensity != intensity;
        device->shadowIntensity = intensity;
        if (!changed || !device->isConnected()) continue;
        if (auto shadow = modelShadowNode(*device)) shadow->setOpacity(intensity);
    }
}

}  // namespace pivora
