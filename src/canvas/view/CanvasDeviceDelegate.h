// What the window's canvas does for its devices when they ask: deleting a device from the scene with
// undo, putting it back, adding the device of another catalogue scene, selecting one, the undo of a
// replacement, and duplicating a device. The canvas owns one; every device it assembles holds it
// weakly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "canvas/view/CanvasDeviceController.h"
#include "scene/devices/DeviceDelegate.h"
#include "util/DuplicateMode.h"

namespace pivora {

class CanvasViewController;
class Node;

class CanvasDeviceDelegate final : public DeviceDelegate, public std::enable_shared_from_this<CanvasDeviceDelegate> {
public:
    explicit CanvasDeviceDelegate(std::weak_ptr<CanvasViewController> canvas) : m_canvas(std::move(canvas)) {}

    std::shared_ptr<PivoraState> documentState() const override;
    void updateTransformGizmoPlacement() override;
    std::shared_ptr<MultiSceneRemovedDevice> multiSceneDeleteDevice(const std::shared_ptr<Device>& device) override;
    void restoreRemovedDevice(const std::shared_ptr<MultiSceneRemovedDevice>& removed) override;
    // Adds the scene's devices last, as one undo step "Add Device".
    void loadDeviceScene(const std::string& sceneName) override { addScene(sceneName, false); }
    // The same, then the devices are laid out in a row when the user has arranged none; undo also
    // puts the others back where they stood.
    void addDeviceScene(const std::string& sceneName) override { addScene(sceneName, true); }
    void selectDevice(const std::shared_ptr<Device>& device) override;
    void attachAllSceneLabels() override;
    // A second later the scene appearance is announced and the canvas draws on demand again.
    void deviceScreenVideoDidChange() override;
    // Acts on all shown devices at once (video seeks, lid angles, screen media).
    CanvasDeviceController& deviceController();
    void registerReplaceDeviceUndo(const std::shared_ptr<Device>& newDevice,
                                   const std::shared_ptr<MultiSceneRemovedDevice>& removed) override;

    // Points every shown device of the document at this delegate.
    void adoptDevices();

    // ---- duplication ----------------------------------------------------------------------------
    // Where each shown device's transform node stands (devices without one are left out), to put
    // an arrangement back.
    using LayoutSnapshot = std::vector<std::pair<std::shared_ptr<Node>, glm::mat4>>;
    LayoutSnapshot layoutSnapshot() const;
    static void restoreLayout(const LayoutSnapshot& snapshot);
    // What the window shows while a copy is made: `show` outlines where the copy of a device will
    // go, `finish` outlines the copy where it landed (or removes the outline when there is none).
    struct DuplicationPreview {
        std::function<void(const std::shared_ptr<Device>& source, DuplicateMode mode)> show;
        std::function<void(const std::shared_ptr<Device>& copy)> finish;
    };
    DuplicationPreview duplicationPreview;

    // One duplication at a time in the whole process; every road that duplicates devices (menus,
    // the sidebar, dragging a copy off a device) tests and sets it.
    static bool duplicationInProgress();
    static void setDuplicationInProgress(bool running);

    // Duplicates a device next to itself as one undo step "Duplicate Device" and selects the copy:
    // the outline shows first, the copy is made on the next main-queue turn. While another
    // duplication runs the request is refused with a beep. `done` gets the copy (null when none
    // was made) once the duplication has ended.
    void duplicateDeviceUnlessBusy(const std::shared_ptr<Device>& source, DuplicateMode mode,
                                   std::function<void(const std::shared_ptr<Device>&)> done = {});
    // A copy of a device sharing nothing it can change: its nodes cloned and made independent, a new
    // identity, its source's metadata and appearance; added to the scene and appended to the shown
    // devices. Not selected; no document state of its own yet (see addDeviceToScene) and no undo
    // step. Null when the source has no transform node in a scene.
    std::shared_ptr<Device> makeDeviceCopy(const std::shared_ptr<Device>& source);
    // Gives the copy the source's document state (clips, animation, labels) under its own id, with
    // its transform animation moved by offset, and attaches its labels.
    void addDeviceToScene(const Device& source, const Device& copy, const glm::dvec3& offset);
    // Undo takes the copy out (and, with a snapshot, puts every device back where it stood); redo
    // brings it back with the arrangement the duplication made.
    void registerDuplicateDeviceUndo(const std::shared_ptr<Device>& copy, const std::optional<LayoutSnapshot>& before);

private:
    void addScene(const std::string& sceneName, bool arrange);
    void redraw();
    // The devices a loaded scene added, last in the shown devices.
    std::vector<std::shared_ptr<Device>> addSceneDevices(const std::string& sceneName);
    // Steps of a duplication after the outline showed: the copy, placed, selected, with its undo.
    std::shared_ptr<Device> duplicateNow(const std::shared_ptr<Device>& source, DuplicateMode mode);

    std::weak_ptr<CanvasViewController> m_canvas;
    std::shared_ptr<CanvasDeviceControllerDelegate> m_controllerDelegate;
    CanvasDeviceController m_deviceController;
};

}  // namespace pivora
