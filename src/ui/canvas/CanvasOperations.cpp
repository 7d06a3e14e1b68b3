#include "ui/canvas/CanvasOperations.h"

#include "canvas/operations/CanvasDropAndPaste.h"
#include "canvas/view/CanvasDeviceDelegate.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Shared.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasCommands.h"
#include "ui/canvas/SceneContextMenu.h"
#include "ui/shell/WindowMenuCommands.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>

namespace pivora {

namespace {

std::vector<std::shared_ptr<Device>> sceneDevices(const PivoraState& state) {
    std::vector<std::shared_ptr<Device>> devices;
    for (const auto& shown : state.values().shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown)) devices.push_back(device);
    return devices;
}

}  // namespace

void installCanvasOperations(const std::shared_ptr<CanvasViewController>& canvas, CanvasWindowHooks hooks) {
    std::weak_ptr<CanvasViewController> weak = canvas;
    // The Delete Device command of the window's menus: the device asks its canvas to take it out.
    if (auto& remove = WindowEditingServices::shared().deleteDevice; !remove) {
        remove = [](const std::shared_ptr<StateDevice>& shown, PivoraState&, const std::string& location) {
            if (auto device = std::dynamic_pointer_cast<Device>(shown)) device->deleteFromMultiScene(location);
        };
    }
    auto& extensions = canvas->extensions();
    extensions.canDropFiles = [](const std::vector<std::string>&, Point) { return true; };
    extensions.dropFiles = [weak, hooks](const std::vector<std::string>& paths, Point location) {
        auto canvas = weak.lock();
        if (!canvas) return true;
        auto shared = canvas->shared();
        auto state = shared ? shared->pivoraState() : nullptr;
        auto scene = canvas->currentScene();
        auto pov = canvas->currentPointOfView();
        auto view = canvas->view();
        std::optional<DropTarget> target;
        if (state && scene && pov && view) {
            const Size size = view->viewSize();
            if (auto hit = deviceHitAtDropPoint(scene->rootNode(), *pov, {0, 0, size.width, size.height}, location))
                target = dropTargetForHit(*hit, sceneDevices(*state));
        }
        CanvasCommands::dropFiles(shared, hooks.window, paths, target);
        return true;
    };
    extensions.paste = [weak, hooks] {
        auto canvas = weak.lock();
        if (!canvas) return false;
        CanvasCommands::paste(canvas->shared(), hooks.window,
                              CanvasCommands::pasteboardContents(QGuiApplication::clipboard()->mimeData()));
        return true;
    };
    extensions.contextMenu = [weak, hooks](Point, const std::vector<HitTestResult>& hits) {
        auto canvas = weak.lock();
        if (!canvas) return;
        auto shared = canvas->shared();
        auto state = shared ? shared->pivoraState() : nullptr;
        if (!state || !canOpenSceneContextMenu(*state)) return;
        SceneContextMenuActions actions;
        actions.shared = shared;
        actions.window = hooks.window;
        actions.exportImage = hooks.exportImage;
        actions.exportMovie = hooks.exportMovie;
        actions.selectDevice = [weak](const std::shared_ptr<Device>& device) {
            if (auto canvas = weak.lock()) canvas->selectDevice(device, DeviceSelectionSource::canvas);
        };
        actions.deleteDevice = [](const std::shared_ptr<Device>& device) { device->deleteFromMultiScene("scene_context_menu"); };
        actions.duplicateDevice = [weak](const std::shared_ptr<Device>& device) {
            auto canvas = weak.lock();
            auto delegate = canvas ? std::dynamic_pointer_cast<CanvasDeviceDelegate>(canvas->deviceDelegate()) : nullptr;
            if (delegate) delegate->duplicateDeviceUnlessBusy(device, DuplicateMode::onTop);
        };
        actions.duplicationInProgress = [] { return CanvasDeviceDelegate::duplicationInProgress(); };
        // The canvas selects an overlay for both selecting and editing it.
        actions.selectOverlay = [weak](const Uuid& id) {
            if (auto canvas = weak.lock()) canvas->selectOverlayUnit(id, false);
        };
        actions.editOverlay = actions.selectOverlay;
        const auto target = resolveSceneContextTarget(hits, sceneDevices(*state), canvas->currentScene());
        std::unique_ptr<QMenu> menu(sceneContextMenu(target, actions, hooks.window));
        menu->exec(QCursor::pos());
    };
}

}  // namespace pivora
