// The device-collection operations of multi-device scenes: taking a device out of the scene and
// the document (leaving a `MultiSceneRemovedDevice` record for undo) and putting it back, replacing
// a device by the device of another scene while keeping its place, appearance and animation, and
// selecting the last device after an addition.
//
// The canvas (a `DeviceDelegate`) owns the scene and its selection; these operations drive it
// through that interface. All of them run on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pivora {

class Device;
class DeviceDelegate;
class MultiSceneRemovedDevice;
class PivoraState;

// Removes the device's transform node from its parent and the device from the document's device
// list and states, and returns what undo needs to put it back. Registers no undo (the canvas does,
// as "Delete Device"). Throws MultiSceneError "Device is not on scene" when the device has no
// transform node in a scene or is not among the shown devices.
std::shared_ptr<MultiSceneRemovedDevice> removeDeviceFromMultiScene(const std::shared_ptr<Device>& device,
                                                                    PivoraState& state);
// Puts a removed device back: its transform node at its former child index (clamped to the child
// count), the device at its former list index (clamped), its document state, scroll maximum and
// legacy label-animation ownership.
void restoreRemovedDevice(const MultiSceneRemovedDevice& removed, PivoraState& state);

// Loads a replacement into the document (adding its device last); throws on failure.
using DeviceSceneLoader = std::function<void()>;
using DeviceReplacementCompletion =
    std::function<void(const std::shared_ptr<MultiSceneRemovedDevice>& removed, const std::shared_ptr<Device>& newDevice)>;

// Replaces `device` by the device of the scene `sceneName` (or of `loader`, when given). Props and
// devices without a transform node are left alone. Every failure after the deletion restores and
// reselects the removed device before the error is thrown: the canvas's deletion error, the
// loader's error, or MultiSceneError "Missing replacement device" when the load added no device.
// Without a completion the canvas registers the undo "Replace Device".
void replaceDevice(const std::shared_ptr<Device>& device, const std::string& sceneName, DeviceDelegate& canvas,
                   const DeviceSceneLoader& loader = {}, const DeviceReplacementCompletion& completion = {});

// Selects the last device of the document's device list and re-places the transform gizmo.
void selectLastDevice(DeviceDelegate& canvas);

}  // namespace pivora
