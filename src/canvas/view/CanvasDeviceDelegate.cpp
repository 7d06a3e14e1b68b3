#include "canvas/view/CanvasDeviceDelegate.h"

#include "canvas/gizmo/TransformGizmos.h"

#include <algorithm>
#include <vector>

#include "canvas/view/CanvasViewController.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/CustomScene.h"
#include "scene/assembly/DocumentSceneHost.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceReplacement.h"
#include "scene/labels/SceneLabelCanvas.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {

std::vector<std::shared_ptr<Device>> devicesOf(const PivoraState& state) {
    std::vector<std::shared_ptr<Device>> devices;
    for (const auto& shown : state.values().shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown)) devices.push_back(device);
    return devices;
}

}  // namespace

std::shared_ptr<PivoraState> CanvasDeviceDelegate::documentState() const {
    auto canvas = m_canvas.lock();
    return canvas ? canvas->pivoraState() : nullptr;
}

void CanvasDeviceDelegate::updateTransformGizmoPlacement() {
    if (auto canvas = m_canvas.lock()) {
        // An undone or redone placement: the gizmo goes back onto its target.
        auto& gizmo = canvas->gizmo();
        if (auto target = gizmo->targetNode(); target && !gizmo->isDragging()) gizmo->setTarget(target);
        else gizmo->updatePlacement();
        canvas->setNeedsDisplay();
    }
}

std::shared_ptr<MultiSceneRemovedDevice> CanvasDeviceDelegate::multiSceneDeleteDevice(const std::shared_ptr<Device>& device) {
    auto state = documentState();
    if (!state) throw MultiSceneError(MultiSceneError::missingScene);
    auto removed = removeDeviceFromMultiScene(device, *state);
    // Redo takes the device out again; the fresh record keeps the next undo exact.
    auto record = std::make_shared<std::shared_ptr<MultiSceneRemovedDevice>>(removed);
    std::weak_ptr<CanvasDeviceDelegate> self = weak_from_this();
    state->registerUndo(
        "Delete Device",
        [self, record](PivoraState& s) {
            pivora::restoreRemovedDevice(**record, s);
            if (auto delegate = self.lock()) delegate->redraw();
        },
        [self, record](PivoraState& s) {
            if (s.values().selectedDevice == (*record)->device) s.setSelectedDevice(nullptr);
            *record = removeDeviceFromMultiScene((*record)->device, s);
            if (auto delegate = self.lock()) delegate->redraw();
        });
    redraw();
    return removed;
}

void CanvasDeviceDelegate::restoreRemovedDevice(const std::shared_ptr<MultiSceneRemovedDevice>& removed) {
    auto state = documentState();
    if (!state || !removed) return;
    pivora::restoreRemovedDevice(*removed, *state);
    redraw();
}

CanvasDeviceDelegate::LayoutSnapshot CanvasDeviceDelegate::layoutSnapshot() const {
    LayoutSnapshot snapshot;
    auto state = documentState();
    if (!state) return snapshot;
    for (const auto& device : devicesOf(*state))
        if (const auto& node = device->deviceNode())
            if (auto parent = node->parent()) snapshot.emplace_back(parent, parent->transform());
    return snapshot;
}

void CanvasDeviceDelegate::restoreLayout(const LayoutSnapshot& snapshot) {
    for (const auto& [node, transform] : snapshot) node->setTransform(transform);
}

std::vector<std::shared_ptr<Device>> CanvasDeviceDelegate::addSceneDevices(const std::string& sceneName) {
    auto canvas = m_canvas.lock();
    auto state = documentState();
    if (!canvas || !state) throw MultiSceneError(MultiSceneError::missingScene);
    const auto before = devicesOf(*state);
    auto host = DocumentSceneHost::make(state, canvas->currentScene());
    host->downloadAndLoadDeviceScene(sceneName);
    // Loading let the short-lived host stand in for the canvas; the document's scene is captured
    // from the canvas when it is saved, or the added devices would be saved without their models.
    if (auto own = std::dynamic_pointer_cast<CustomScene>(state->values().customScene)) {
        own->setCanvas(canvas);
        own->setNeedsCanvasSnapshot(true);
    }
    adoptDevices();
    std::vector<std::shared_ptr<Device>> added;
    for (const auto& device : devicesOf(*state))
        if (std::find(before.begin(), before.end(), device) == before.end()) added.push_back(device);
    return added;
}

void CanvasDeviceDelegate::addScene(const std::string& sceneName, bool arrange) {
    auto canvas = m_canvas.lock();
    auto state = documentState();
    if (!canvas || !state) throw MultiSceneError(MultiSceneError::missingScene);
    const auto placedBefore = layoutSnapshot();
    const auto added = addSceneDevices(sceneName);
    // New devices join the others in a row while the user has arranged nothing by hand.
    const bool laidOut = arrange && canvas->layOutDevicesIfUntouched();
    const auto placedAfter = laidOut ? layoutSnapshot() : LayoutSnapshot{};
    if (!added.empty()) {
        // Undo takes the added devices out and puts the others back where they stood; redo puts the
        // added devices back and the row they made with the others.
        auto records = std::make_shared<std::vector<std::shared_ptr<MultiSceneRemovedDevice>>>();
        std::weak_ptr<CanvasDeviceDelegate> self = weak_from_this();
        state->registerUndo(
            "Add Device",
            [self, added, records, placedBefore](PivoraState& s) {
                records->clear();
                for (auto it = added.rbegin(); it != added.rend(); ++it) {
                    if (s.values().selectedDevice == *it) s.setSelectedDevice(nullptr);
                    records->push_back(removeDeviceFromMultiScene(*it, s));
                }
                restoreLayout(placedBefore);
                if (auto delegate = self.lock()) delegate->redraw();
            },
            [self, records, placedAfter](PivoraState& s) {
                for (auto it = records->rbegin(); it != records->rend(); ++it) pivora::restoreRemovedDevice(**it, s);
                restoreLayout(placedAfter);
                if (auto delegate = self.lock()) delegate->redraw();
            });
    }
    canvas->setNeedsDisplay();
    canvas->scheduleInteractiveWarmUp();
}

void CanvasDeviceDelegate::selectDevice(const std::shared_ptr<Device>& device) {
    if (auto canvas = m_canvas.lock()) canvas->selectDevice(device, DeviceSelectionSource::automatic);
}

void CanvasDeviceDelegate::attachAllSceneLabels() {
    if (auto canvas = m_canvas.lock(); canvas && canvas->labels()) canvas->labels()->attachAllSceneLabels();
}

void CanvasDeviceDelegate::registerReplaceDeviceUndo(const std::shared_ptr<Device>& newDevice,
                                                     const std::shared_ptr<MultiSceneRemovedDevice>& removed) {
    auto state = documentState();
    if (!state || !newDevice || !removed) return;
    // `out` is the record of whichever device is out of the scene now.
    auto out = std::make_shared<std::shared_ptr<MultiSceneRemovedDevice>>(removed);
    auto in = std::make_shared<std::shared_ptr<Device>>(newDevice);
    auto swap = [self = weak_from_this(), out, in](PivoraState& s) {
        auto leaving = *in;
        if (s.values().selectedDevice == leaving) s.setSelectedDevice(nullptr);
        auto taken = removeDeviceFromMultiScene(leaving, s);
        pivora::restoreRemovedDevice(**out, s);
        *in = (*out)->device;
        *out = taken;
        if (auto delegate = self.lock()) delegate->redraw();
    };
    state->registerUndo("Replace Device", swap, swap);
}

void CanvasDeviceDelegate::deviceScreenVideoDidChange() { canvasDeviceScreenVideoDidChange(m_canvas); }

CanvasDeviceController& CanvasDeviceDelegate::deviceController() {
    if (!m_controllerDelegate) {
        m_controllerDelegate = canvasDeviceControllerDelegate(m_canvas);
        m_deviceController.delegate = m_controllerDelegate;
    }
    return m_deviceController;
}

// After devices came or went: their shadows are set up again, then the canvas draws.
void CanvasDeviceDelegate::redraw() {
    auto canvas = m_canvas.lock();
    if (!canvas) return;
    canvas->refreshShadows();
    canvas->setNeedsDisplay();
}

void CanvasDeviceDelegate::adoptDevices() {
    auto state = documentState();
    if (!state) return;
    for (const auto& device : devicesOf(*state)) device->delegate = weak_from_this();
}

}  // namespace pivora
