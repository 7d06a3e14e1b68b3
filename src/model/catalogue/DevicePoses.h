// Device poses: the pose profile of a device model (which named poses it offers and how their
// values are derived), its inference for models whose metadata carries none, and the pose list a
// profile yields. Pure functions over values; the device-facing operations (matching, validation,
// applying with undo) live with the devices in scene/poses.
//
// Angles: profiles hold degrees; pose definitions hold radians (Euler angles in the scene graph's
// convention, hinge articulation as a lid rotation value).
#pragma once

#include "model/catalogue/DeviceSceneCategory.h"
#include "model/devices/DeviceMetadata.h"

#include <glm/vec3.hpp>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

// One named pose of a device.
struct DevicePoseDefinition {
    std::string id;
    std::string name;
    std::string icon;
    glm::dvec3 rotation{0};              // body orientation, Euler angles (radians)
    std::optional<double> articulation;  // hinge articulation (radians); absent: the hinge stays
    int quarterTurns = 0;                // screen content quarter turns, 0…3
    friend bool operator==(const DevicePoseDefinition&, const DevicePoseDefinition&) = default;
};

// A "duo" profile without fold style for the flip model becomes its clamshell variant without the
// "seated" override; every other profile is returned unchanged.
DevicePoseProfile adjustedForModel(DevicePoseProfile profile, const std::optional<std::string>& model);

// What profile inference needs to know about a device besides its metadata.
struct PoseInferenceFacts {
    // Categories of the catalogue entry that matches the device's scene; empty when none matched.
    std::vector<DeviceSceneCategory> categories;
    // The model is loaded, has a hinge node and its lid joints resolve.
    bool hasResolvedHinge = false;
};

// The profile that governs a device: none for universal devices; the metadata's own profile
// (adjusted for the model); else one inferred from the facts.
std::optional<DevicePoseProfile> resolvePoseProfile(const DeviceMetadata& metadata, const PoseInferenceFacts& facts);

// The catalogue entry categories for the first candidate scene name (in order) that equals an
// entry's name or display name exactly; empty when none does.
std::vector<DeviceSceneCategory> categoriesForSceneCandidates(const std::vector<std::string>& candidates);

// Whether a profile yields poses at all (counts, finiteness, quarter-turn range, hinge values for
// laptops and foldables).
bool poseProfileIsUsable(const DevicePoseProfile& profile);

// The poses of a device. `lid` is the device's lid settings when its model has a resolved hinge
// (nullopt otherwise). Empty for props, for unusable profiles and for hinged families without lid.
std::vector<DevicePoseDefinition> poseDefinitions(const DevicePoseProfile& profile, const DeviceMetadata& metadata,
                                                  const std::optional<RotatableLidSettings>& lid);

// A laptop or foldable pose by the common and hinge rules (opening and offset in degrees).
DevicePoseDefinition hingedPose(const DevicePoseProfile& profile, const std::string& id, const std::string& name,
                                const std::string& icon, double openingDegrees, std::array<double, 3> offsetDegrees,
                                int quarterTurns);
// A monitor pose: the articulation is a lid value used unchanged.
DevicePoseDefinition monitorPose(const DevicePoseProfile& profile, const std::string& id, const std::string& name,
                                 std::optional<double> articulation);

// The scene graph's Euler triple (degrees, x y z) of the orientation that turns about z, then x,
// then y by the given angles (degrees).
std::array<double, 3> composedEulerDegrees(float z, float x, float y);

}  // namespace pivora
