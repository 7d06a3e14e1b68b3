// DeviceDelegate: what a device asks of the view that shows it (the canvas). A device holds its
// delegate weakly; every operation that needs it does nothing, or takes its documented fallback,
// when the delegate is gone. The canvas implements it; tests implement it with a small fake.
//
// MultiSceneServices: the two process-wide facilities the multi-device operations report through,
// the usage analytics and the system beep. Either may be empty (nothing is recorded or sounded).
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pivora {

class Device;
class PivoraState;
class MultiSceneRemovedDevice;

class DeviceDelegate {
public:
    virtual ~DeviceDelegate() = default;

    // The state of the document the delegate shows (through its hub); null when it is gone.
    virtual std::shared_ptr<PivoraState> documentState() const = 0;

    // Re-places the transform gizmo over its target; nothing when the canvas has no gizmo.
    virtual void updateTransformGizmoPlacement() {}

    // Removes the device from the scene and the document, registering the undo "Delete Device".
    // Throws MultiSceneError ("Device is not on scene", "missing one or more dependency").
    virtual std::shared_ptr<MultiSceneRemovedDevice> multiSceneDeleteDevice(const std::shared_ptr<Device>& device) = 0;
    // Puts a removed device back where it was (transform node and device list).
    virtual void restoreRemovedDevice(const std::shared_ptr<MultiSceneRemovedDevice>& removed) = 0;
    // Loads the named device scene and adds its device as the document's last device. Throws
    // MultiSceneError or the loader's own error.
    virtual void loadDeviceScene(const std::string& sceneName) = 0;
    // The user's "add a device": loads the scene as `loadDeviceScene` does, then lets the canvas set
    // the new devices beside the others while the user has arranged none by hand.
    virtual void addDeviceScene(const std::string& sceneName) { loadDeviceScene(sceneName); }
    // Selects the device as the canvas does for a programmatic selection (selection source 3).
    virtual void selectDevice(const std::shared_ptr<Device>& device) = 0;
    // Re-attaches and lays out the labels of every shown device.
    virtual void attachAllSceneLabels() {}
    // The device has set up a player for its screen video.
    virtual void deviceScreenVideoDidChange() {}
    // Registers the undo of a replacement, "Replace Device".
    virtual void registerReplaceDeviceUndo(const std::shared_ptr<Device>& newDevice,
                                           const std::shared_ptr<MultiSceneRemovedDevice>& removed) = 0;
};

struct MultiSceneServices {
    // Records a usage event with its properties.
    std::function<void(const std::string& event, const std::map<std::string, std::string>& properties)> track;
    std::function<void()> beep;

    static MultiSceneServices& shared();
};

}  // namespace pivora
