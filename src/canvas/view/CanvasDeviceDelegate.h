// What the window's canvas does for its devices when they ask: deleting a device from the scene with
// undo, putting it back, adding the device of another catalogue scene, selecting one, and the undo
// of a replacement. The canvas owns one; every device it assembles holds it weakly.
#pragma once

#include <memory>
#include <string>

#include "scene/devices/DeviceDelegate.h"

namespace pivora {

class CanvasViewController;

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
    void registerReplaceDeviceUndo(const std::shared_ptr<Device>& newDevice,
                                   const std::shared_ptr<MultiSceneRemovedDevice>& removed) override;

    // Points every shown device of the document at this delegate.
    void adoptDevices();

private:
    void addScene(const std::string& sceneName, bool arrange);
    void redraw();

    std::weak_ptr<CanvasViewController> m_canvas;
};

}  // namespace pivora
