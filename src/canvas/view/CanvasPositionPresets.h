// Camera position presets on the canvas: the digit keys post "keyboard.positionPresetSelected" with a
// preset (or without one to reset the view); the canvas moves its camera there over 0.15 s and then
// posts "rs.cameraSettingsChanged". Main thread.
#pragma once

#include <memory>
#include <optional>

#include "model/camera/CameraControlSettings.h"

namespace pivora {

class CanvasViewController;

// Observes the presets on the canvas's document; the observer holds the canvas weakly and ends
// with the returned token's owner (the canvas's document hub keeps it for the canvas's life).
void observePositionPresets(const std::shared_ptr<CanvasViewController>& canvas);
void applyPositionPreset(CanvasViewController& canvas, const std::optional<CameraControlSettings>& preset);
// Sets each present component on the camera node (position) and the rig (Euler angles), then posts
// "rs.cameraSettingsChanged".
void applyCameraControlSettings(CanvasViewController& canvas, const CameraControlSettings& settings);

}  // namespace pivora
