// A device's poses as the pose menus use them: the device's resolved pose profile and pose list,
// which pose it is in now, whether a pose may be applied at the current time, and applying a pose
// as one undoable document change ("Change Device Pose") that turns the transform node, sets the
// screens' quarter turns, moves the lid or fold through the lid keyframes or the base lid rotation,
// carries the change into the selected transform keyframes and keeps a foldable's body centre in
// place. Main thread only; everything is a silent no-op for props and detached devices.
#pragma once

#include "model/catalogue/DevicePoses.h"
#include "scene/devices/Device.h"

#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <vector>

namespace pivora {

struct DeviceState;

// The profile that governs the device's poses, resolved anew on each call.
std::optional<DevicePoseProfile> devicePoseProfile(const Device& device);
// The device's poses (empty without a usable profile).
std::vector<DevicePoseDefinition> devicePoseDefinitions(const Device& device);

// The first pose whose orientation (transform node ⊗ device node) and articulation the device shows.
std::optional<DevicePoseDefinition> matchingPose(const Device& device);

// The title the pose menus show for the device's current pose: the matching pose's name, or
// "Custom" when the device is in none of its poses.
std::string currentPoseTitle(const Device& device);
inline constexpr const char* kCustomPoseTitle = "Custom";

// Why the pose cannot be applied now, or nullopt when it can.
std::optional<std::string> validatePoseTarget(const Device& device, const DevicePoseDefinition& pose);
inline constexpr const char* kSelectLidKeyframeMessage = "Select a Fold or Lid keyframe to apply this pose.";
inline constexpr const char* kFoldLimitsMessage = "This pose would exceed the fold limits. Apply it at an animation edge.";

// The state's own flag for the device: nullopt when the state has an entry that never set it, false
// without hub or entry.
std::optional<bool> storedUsesExplicitPoses(const Device& device);

// Puts the device into the pose as one undo step named "Change Device Pose".
void applyPose(Device& device, const DevicePoseDefinition& pose);

// The centre of the device body (shadow excluded) relative to the transform node's origin for a
// placement and lid articulation; the lid joints are put back afterwards.
std::optional<glm::dvec3> poseBodyCenter(const Device& device, const Device::DeviceNodeTransform& transform,
                                         std::optional<double> articulation);

// Writes one recorded (state, transform) pair into the document and the scene.
void applyPoseSnapshot(Device& device, const DeviceState& state, const Device::DeviceNodeTransform& transform);

}  // namespace pivora
