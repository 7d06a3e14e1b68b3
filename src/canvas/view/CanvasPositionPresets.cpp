#include "canvas/view/CanvasPositionPresets.h"

#include "canvas/view/CanvasViewController.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"

namespace pivora {

namespace {
void postCameraSettingsChanged(const CanvasViewController& canvas) {
    if (auto hub = canvas.shared()) hub->notificationCenter()->post(NotificationName::cameraSettingsChanged);
}
}  // namespace

void observePositionPresets(const std::shared_ptr<CanvasViewController>& canvas) {
    auto hub = canvas ? canvas->shared() : nullptr;
    if (!hub) return;
    // The observer lives as long as the document's notification centre; a canvas that has gone by
    // then leaves the notification unanswered.
    std::weak_ptr<CanvasViewController> weak = canvas;
    hub->notificationCenter()->addObserver(NotificationName::keyboardPositionPresetSelected, [weak](const Notification& note) {
        auto canvas = weak.lock();
        if (!canvas) return;
        const auto* preset = note.objectAs<CameraControlSettings>();
        applyPositionPreset(*canvas, preset ? std::optional<CameraControlSettings>(*preset) : std::nullopt);
    });
}

void applyPositionPreset(CanvasViewController& canvas, const std::optional<CameraControlSettings>& preset) {
    {
        ScopedTransaction transaction(0.15);
        if (preset) applyCameraControlSettings(canvas, *preset);
        else canvas.resetView();
    }
    postCameraSettingsChanged(canvas);
}

void applyCameraControlSettings(CanvasViewController& canvas, const CameraControlSettings& settings) {
    auto camera = canvas.cameraNode();
    auto rig = canvas.rigNode();
    if (!camera || !rig) return;
    glm::vec3 position = camera->position();
    if (settings.camPosX) position.x = float(*settings.camPosX);
    if (settings.camPosY) position.y = float(*settings.camPosY);
    if (settings.camPosZ) position.z = float(*settings.camPosZ);
    camera->setPosition(position);
    glm::vec3 angles = rig->eulerAngles();
    if (settings.rigRotX) angles.x = float(*settings.rigRotX);
    if (settings.rigRotY) angles.y = float(*settings.rigRotY);
    if (settings.rigRotZ) angles.z = float(*settings.rigRotZ);
    rig->setEulerAngles(angles);
    canvas.setNeedsDisplay();
    postCameraSettingsChanged(canvas);
}

}  // namespace pivora
