// Clicks on the canvas: hit tests through the point of view, selecting the device under the pointer
// (or clearing the selection), moving the pivot to a clicked surface and focusing the camera on it.
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/EditorHitResults.h"

#include "canvas/gizmo/TransformGizmos.h"
#include "canvas/operations/SceneContextTarget.h"
#include "canvas/view/CanvasDeviceDelegate.h"
#include "scene/devices/DeviceReplacement.h"

#include "canvas/animation/CanvasAnimationController.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Shared.h"
#include "model/camera/CameraConfig.h"
#include "model/overlays/Text2DUnit.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/Device.h"
#include "scene/labels/SceneLabelStore.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <cmath>

namespace pivora {

namespace {

std::string sourceName(DeviceSelectionSource source) {
    switch (source) {
    case DeviceSelectionSource::canvas: return "canvas";
    case DeviceSelectionSource::sidebar: return "sidebar";
    case DeviceSelectionSource::timeline: return "timeline";
    case DeviceSelectionSource::automatic: return "automatic";
    }
    return "canvas";
}


// The node under the "Devices" group on the way up from a hit node: the device's transform node.
std::shared_ptr<Node> transformNodeAbove(const std::shared_ptr<Node>& hit) {
    for (auto node = hit; node; node = node->parent()) {
        if (isShadowNode(*node)) return nullptr;
        auto parent = node->parent();
        if (parent && parent->name() == SceneNodeNames::devices) return node;
    }
    return nullptr;
}

// The document's overlay item with this id when it is placed in the scene and can be drawn there.
const Text2DUnit* sceneOverlay(const PivoraState& state, const Uuid& id) {
    for (const auto& unit : state.values().text2DUnits)
        if (unit.id == id && unit.rendersIn3D && (unit.contentKind == Text2DContentKind::text || !unit.overlayVideo))
            return &unit;
    return nullptr;
}

}  // namespace

std::vector<HitTestResult> CanvasViewController::hitTest(Point location, unsigned categoryMask) const {
    auto view = this->view();
    auto scene = currentScene();
    auto pov = displayedPointOfView();
    if (!view || !scene || !pov) return {};
    const Size size = view->viewSize();
    HitTestOptions options;
    options.searchMode = HitTestOptions::SearchMode::All;
    options.categoryBitMask = categoryMask;
    options.sceneTime = view->sceneTime();
    return pivora::hitTest(scene->rootNode(), location, *pov, Viewport{0, 0, size.width, size.height}, options);
}

std::optional<glm::vec3> CanvasViewController::projectPoint(const glm::vec3& world) const {
    auto view = this->view();
    auto pov = displayedPointOfView();
    if (!view || !pov) return std::nullopt;
    const Size size = view->viewSize();
    return pivora::projectPoint(world, *pov, Viewport{0, 0, size.width, size.height}, view->sceneTime());
}

std::shared_ptr<StateDevice> CanvasViewController::deviceForNode(const std::shared_ptr<Node>& node) const {
    auto state = pivoraState();
    if (!state || !node) return nullptr;
    for (const auto& device : shownDevicesOf(*state)) {
        auto deviceNode = device->deviceNode();
        auto transform = deviceNode ? deviceNode->parent() : nullptr;
        if (!transform) continue;
        for (auto current = node; current; current = current->parent())
            if (current == transform) return device;
    }
    return nullptr;
}


std::set<Uuid> CanvasViewController::overlayClickSelection(const std::set<Uuid>& current, const Uuid& id, bool extend) {
    if (extend) {
        auto toggled = current;
        if (!toggled.erase(id)) toggled.insert(id);
        return toggled;
    }
    if (current.size() > 1 && current.contains(id)) return current;
    return {id};
}

bool CanvasViewController::selectOverlayUnit(const Uuid& id, bool extend) {
    auto state = pivoraState();
    if (!state || !sceneOverlay(*state, id)) return false;
    auto selection = overlayClickSelection(state->values().selectedText2DUnitIDs, id, extend);
    if (selection != state->values().selectedText2DUnitIDs) state->setSelectedText2DUnitIDs(std::move(selection));
    setNeedsDisplay();
    return true;
}

bool CanvasViewController::hasSelectableContent(Point location) {
    if (gizmo()->hitTest(true, location)) return true;
    auto state = pivoraState();
    for (const auto& hit : hitTest(location, CanvasCategory::clickMask)) {
        if (auto id = overlayUnitIDForNode(hit.node); id && state && sceneOverlay(*state, *id)) return true;
        if (auto transform = transformNodeAbove(hit.node); transform && deviceForNode(transform)) return true;
    }
    return false;
}

void CanvasViewController::selectFromHitResults(const std::vector<HitTestResult>& hits, DeviceSelectionSource source,
                                                bool extendOverlaySelection) {
    auto hub = shared();
    auto state = pivoraState();
    if (!hub || !state) return;
    if (state->values().focusBlurTool.isShown) return;
    hub->sceneLabelEditorRequest.set(std::nullopt);
    for (const auto& hit : hits) {
        // An overlay item placed in the scene is selected as an overlay; an item that cannot be
        // drawn there lets the same hit count for a device.
        if (auto id = overlayUnitIDForNode(hit.node); id && selectOverlayUnit(*id, extendOverlaySelection)) return;
        auto transform = transformNodeAbove(hit.node);
        if (!transform) continue;
        auto device = deviceForNode(transform);
        if (!device) continue;
        m_selectedNode = transform;
        gizmo()->setCurrentTransformType(TransformGizmoTransformType::translate);
        gizmo()->scaleMultiplier = 0.1f;
        selectDevice(device, source);
        // A click on one of the device's 3D labels opens that label's editor.
        for (auto node = hit.node; node && node != transform; node = node->parent()) {
            auto parent = node->parent();
            if (!parent || parent->name() != SceneNodeNames::labels) continue;
            auto store = std::dynamic_pointer_cast<SceneLabelStore>(state->labelStore(device->id()));
            if (store && store->label(node->name()))
                hub->sceneLabelEditorRequest.set(SceneLabelEditorRequest{Uuid::random(), device->id(), node->name()});
            break;
        }
        return;
    }
    clearDeviceSelection();
    if (!state->values().selectedText2DUnitIDs.empty()) state->setSelectedText2DUnitIDs({});
}

void CanvasViewController::selectDevice(const std::shared_ptr<StateDevice>& device, DeviceSelectionSource source) {
    auto state = pivoraState();
    if (!state || !device) return;
    const auto previous = state->values().selectedDevice;
    if (auto shown = std::dynamic_pointer_cast<Device>(device); shown && shown->deviceNode())
        m_selectedNode = shown->deviceNode()->parent();
    if (previous == device) {
        syncGizmoToSelection();
        return;
    }
    state->setSelectedDevice(device);
    syncGizmoToSelection();
    if (!previous || previous->id() != device->id())
        CanvasAnalytics::track("multi_selected_device", {{"selection_source", sourceName(source)}});
    setNeedsDisplay();
}

void CanvasViewController::clearDeviceSelection() {
    auto state = pivoraState();
    if (!state) return;
    if (!state->values().selectedDevice && !m_selectedNode.lock()) return;
    m_selectedNode.reset();
    if (state->values().selectedDevice) state->setSelectedDevice(nullptr);
    syncGizmoToSelection();
    setNeedsDisplay();
}

void CanvasViewController::handleClick(Point location, unsigned modifiers) {
    logDebug("hth: handleClick");
    auto hub = shared();
    if (!hub) {
        m_lastMouseDownHits.clear();
        return;
    }
    std::vector<HitTestResult> hits = hitTest(location, CanvasCategory::clickMask);
    if (modifiers & CanvasModifier::option) {
        if (!hits.empty()) {
            clearDeviceSelection();
            auto state = pivoraState();
            CameraConfig config = state->values().cameraConfig;
            if (!config.focus.wantsDepthOfField) {
                config.focus.wantsDepthOfField = true;
                state->setCameraConfig(config);
            }
            focus(location);
            PivoraState::FocusBlurToolData tool;
            tool.isShown = true;
            tool.currentPoint = std::make_pair(location.x, location.y);
            state->setFocusBlurTool(tool);
            CanvasAnalytics::track("set_focus_distance");
        }
        m_lastMouseDownHits.clear();
        return;
    }
    selectFromHitResults(hits, DeviceSelectionSource::canvas, modifiers & CanvasModifier::shift);
    hub->notificationCenter()->post("pivora.editor.hittest", HitResults{location, hits});
    hub->notificationCenter()->post("pivora.editor.clickedScene", location);
    if (!hits.empty()) {
        if (modifiers & CanvasModifier::command) setPivot(location);
        if (!hits.front().node->name().empty()) logDebug("click: node is", hits.front().node->name());
    }
    m_lastMouseDownHits.clear();
}

bool CanvasViewController::focus(Point location) {
    const auto hits = hitTest(location, CanvasCategory::focusMask);
    if (hits.empty()) return false;
    auto state = pivoraState();
    auto pov = currentPointOfView();
    if (!state || !pov || !state->values().cameraConfig.focus.wantsDepthOfField) return false;
    auto view = this->view();
    const glm::mat4 world = pov->presentationWorldTransform(view ? view->sceneTime() : 0);
    const glm::vec3 eye(world[3]);
    const float distance = glm::length(hits.front().worldCoordinates - eye);
    if (auto camera = pov->camera()) camera->focusDistance = distance;
    CameraConfig config = state->values().cameraConfig;
    config.focus.focusDistance = distance;
    state->setCameraConfig(config);
    cameraDidMove(std::nullopt, true, true, true, false);
    rebuildAnimationPlayers();
    return true;
}

bool CanvasViewController::setPivot(Point location) {
    const auto hits = hitTest(location, CanvasCategory::clickMask);
    auto state = pivoraState();
    if (hits.empty() || !state) return false;
    const glm::vec3 p = hits.front().worldCoordinates;
    state->setPivotPoint(std::array<double, 3>{p.x, p.y, p.z});
    return true;
}

const std::shared_ptr<TransformGizmos>& CanvasViewController::gizmo() {
    if (m_gizmo) return m_gizmo;
    m_gizmo = std::make_shared<TransformGizmos>(weak_from_this());
    m_gizmo->connectOverlayAdjustments();
    // An Option-drag on a move arrow drags a copy made by the canvas's own duplication.
    std::weak_ptr<CanvasViewController> weak = weak_from_this();
    auto delegateOf = [weak]() -> std::shared_ptr<CanvasDeviceDelegate> {
        auto self = weak.lock();
        return self ? std::dynamic_pointer_cast<CanvasDeviceDelegate>(self->deviceDelegate()) : nullptr;
    };
    auto& duplicator = m_gizmo->duplicator();
    duplicator.makeCopy = [delegateOf](const std::shared_ptr<Device>& source) -> std::shared_ptr<Device> {
        auto delegate = delegateOf();
        if (!delegate || CanvasDeviceDelegate::duplicationInProgress()) return nullptr;
        auto copy = delegate->makeDeviceCopy(source);
        if (copy) delegate->addDeviceToScene(*source, *copy, glm::dvec3(0));
        return copy;
    };
    duplicator.deleteCopy = [weak](const std::shared_ptr<Device>& copy) {
        auto self = weak.lock();
        auto state = self ? self->pivoraState() : nullptr;
        if (!state) return false;
        if (state->values().selectedDevice == copy) state->setSelectedDevice(nullptr);
        const bool removed = removeDeviceFromMultiScene(copy, *state) != nullptr;
        self->setNeedsDisplay();
        return removed;
    };
    duplicator.registerUndo = [delegateOf](const std::shared_ptr<Device>& copy) {
        if (auto delegate = delegateOf()) delegate->registerDuplicateDeviceUndo(copy, std::nullopt);
    };
    return m_gizmo;
}

void CanvasViewController::syncGizmoToSelection() {
    auto state = pivoraState();
    if (!state || !view()) return;
    auto& gizmo = this->gizmo();
    // A running drag keeps its target (an Option-drag selects its copy itself).
    if (gizmo->isDragging()) return;
    auto device = std::dynamic_pointer_cast<Device>(state->values().selectedDevice);
    auto transform = device && device->deviceNode() ? device->deviceNode()->parent() : nullptr;
    if (transform) {
        if (gizmo->targetNode() != transform) gizmo->attachToNode(transform);
    } else if (gizmo->targetNode()) {
        gizmo->detach(false);
    }
}

}  // namespace pivora
