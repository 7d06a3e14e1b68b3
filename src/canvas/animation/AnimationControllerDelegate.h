// What the canvas animation controller needs of the canvas and of each shown device.
//
// The controller compiles the document timeline into players on scene nodes; it reaches the nodes
// through these two narrow interfaces rather than through the canvas view or the device classes, so
// that it builds and tests without a window. The canvas view controller implements
// `AnimationControllerDelegate` and hands out one `AnimatedDevice` per shown device (in document
// order); the devices subsystem's `Device` backs each of them.
#pragma once

#include "model/devices/DeviceMetadata.h"

#include <glm/mat4x4.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Node;
class MaterialProperty;
class PivoraState;
class Keyframe;

class AnimatedDevice {
public:
    virtual ~AnimatedDevice() = default;

    struct LidJoint {
        LidJointBinding binding;
        std::shared_ptr<Node> node;
    };

    virtual std::string id() const = 0;
    virtual std::shared_ptr<Node> deviceNode() const = 0;
    // The model's "hinge" node; nullptr without a model or hinge.
    virtual std::shared_ptr<Node> hingeNode() const = 0;
    // Whether the metadata carries lid settings.
    virtual bool hasLidConfig() const = 0;
    // The lid joints bound in the metadata, in binding order; nullopt when any cannot be resolved.
    virtual std::optional<std::vector<LidJoint>> resolvedLidJoints() const = 0;
    virtual bool isConnected() const = 0;
    // The diffuse property of the model's screen material; nullptr without a screen material.
    virtual std::shared_ptr<MaterialProperty> screenDiffuse() const = 0;
    // The artboard's `screenPlaceholder` node, whose children are the exploded layers; nullptr
    // without an artboard or placeholder.
    virtual std::shared_ptr<Node> artboardScreenPlaceholder() const = 0;
    // The depth of layer n of the artboard at a levitation level (the artboard's layer depth for
    // n × 0.2 and level × its levitation scale).
    virtual double artboardLayerDepth(size_t layerIndex, double level) const = 0;
    virtual bool supportsScreenScroll() const = 0;
    // The primary screen shows a video.
    virtual bool showsVideo() const = 0;
    // The primary screen has simulated-desktop settings (its compositor scrolls by itself).
    virtual bool hasPrimaryDesktopScreenSettings() const = 0;
    // The contents transform of the primary screen for a scroll value.
    virtual glm::mat4 screenContentsTransform(double scroll) const = 0;
    // Pauses the device's video, seeks it to zero and pauses again; nothing without a video player.
    virtual void rewindVideo() = 0;
};

class AnimationControllerDelegate {
public:
    virtual ~AnimationControllerDelegate() = default;

    // The hub's document state; nullptr when the canvas has no hub.
    virtual std::shared_ptr<PivoraState> documentState() const = 0;
    // Whether the canvas has its scene view.
    virtual bool hasView() const = 0;
    // The root node of the scene the canvas shows; nullptr when it shows none.
    virtual std::shared_ptr<Node> currentSceneRoot() const = 0;
    virtual std::shared_ptr<Node> cameraNode() const = 0;
    virtual std::shared_ptr<Node> rigNode() const = 0;
    // The view's point of view; nullptr falls back to the camera node.
    virtual std::shared_ptr<Node> currentPointOfView() const = 0;
    // The label container of the device named by the state's legacy label device; nullptr when none.
    virtual std::shared_ptr<Node> labelsContainerNode() const = 0;
    virtual std::vector<std::shared_ptr<AnimatedDevice>> shownDevices() const = 0;

    virtual bool isScenePaused() const = 0;
    virtual void setScenePaused(bool paused) = 0;
    virtual bool isViewPlaying() const = 0;
    virtual void setViewPlaying(bool playing) = 0;

    // Tells the hierarchy snapshot of the shown scene that nodes changed.
    virtual void markSceneHierarchyChanged() {}
    // Runs a task later on the main thread (the render start awaits its renderer this way).
    virtual void scheduleOnMainThread(std::function<void()> task) = 0;
    // Shows an error of a render that could not start in a modal alert.
    virtual void showRenderError(const std::string& message) = 0;
};

}  // namespace pivora
