#include "model/catalogue/DevicePoses.h"

#include "model/catalogue/DeviceSceneStore.h"
#include "platform/scenegraph/SceneMath.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

constexpr double kPi = 3.14159265358979323846;
using Family = DevicePoseProfile::Family;

bool finite3(const std::vector<double>& values) {
    return values.size() == 3 && std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool has(const std::vector<DeviceSceneCategory>& list, DeviceSceneCategory c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// closedHingeRotation from the lid's minimum, direction by comparing maximum with minimum; nullopt
// when either limit is missing or not finite.
std::optional<DevicePoseProfile> hingedProfile(Family family, const RotatableLidSettings& lid) {
    if (!lid.minRotation || !lid.maxRotation || !std::isfinite(*lid.minRotation) || !std::isfinite(*lid.maxRotation))
        return std::nullopt;
    DevicePoseProfile profile;
    profile.family = family;
    profile.rotationDegrees = {0, 0, 0};
    profile.closedHingeRotation = *lid.minRotation;
    profile.hingeDirection = *lid.maxRotation >= *lid.minRotation ? 1.0 : -1.0;
    return profile;
}

DevicePoseProfile plainProfile(Family family) {
    DevicePoseProfile profile;
    profile.family = family;
    profile.rotationDegrees = {0, 0, 0};
    return profile;
}

std::array<double, 3> offsetFor(const DevicePoseProfile& profile, const std::string& id, std::array<double, 3> fallback) {
    if (profile.poseRotationDegrees) {
        auto it = profile.poseRotationDegrees->find(id);
        if (it != profile.poseRotationDegrees->end() && it->second.size() == 3)
            return {it->second[0], it->second[1], it->second[2]};
    }
    return fallback;
}

int quarterTurnsFor(const DevicePoseProfile& profile, const std::string& id, int fallback) {
    if (profile.poseScreenQuarterTurns) {
        auto it = profile.poseScreenQuarterTurns->find(id);
        if (it != profile.poseScreenQuarterTurns->end()) return int(it->second);
    }
    return fallback;
}

DevicePoseDefinition commonPose(const DevicePoseProfile& profile, const std::string& id, const std::string& name,
                                const std::string& icon, std::array<double, 3> offsetDegrees, int quarterTurns) {
    const auto o = offsetFor(profile, id, offsetDegrees);
    const auto& b = profile.rotationDegrees;
    DevicePoseDefinition pose;
    pose.id = id;
    pose.name = name;
    pose.icon = icon;
    pose.rotation = {(b[0] + o[0]) * kPi / 180, (b[1] + o[1]) * kPi / 180, (b[2] + o[2]) * kPi / 180};
    pose.quarterTurns = quarterTurnsFor(profile, id, quarterTurns);
    return pose;
}

}  // namespace

DevicePoseProfile adjustedForModel(DevicePoseProfile profile, const std::optional<std::string>& model) {
    if (profile.family == Family::duo && !profile.foldStyle && model && *model == "Galaxy Z Flip8") {
        profile.foldStyle = DevicePoseProfile::FoldStyle::clamshell;
        if (profile.poseRotationDegrees) profile.poseRotationDegrees->erase("seated");
    }
    return profile;
}

std::vector<DeviceSceneCategory> categoriesForSceneCandidates(const std::vector<std::string>& candidates) {
    const auto& scenes = DeviceSceneStore::shared().deviceScenes();
    for (const auto& candidate : candidates)
        for (const auto& item : scenes)
            if (item.name == candidate || item.displayName == candidate) return item.categories;
    return {};
}

std::optional<DevicePoseProfile> resolvePoseProfile(const DeviceMetadata& metadata, const PoseInferenceFacts& facts) {
    if (metadata.isUniversal) return std::nullopt;
    if (metadata.poseProfile) return adjustedForModel(*metadata.poseProfile, metadata.model);

    const auto& lid = metadata.lidConfig;
    // Two screens joined by a hinge with turning parts: a foldable.
    if (metadata.screens && metadata.screens->size() >= 2 && facts.hasResolvedHinge && lid && lid->joints &&
        !lid->joints->empty())
        if (auto profile = hingedProfile(Family::duo, *lid)) return profile;

    const auto& categories = facts.categories;
    if (has(categories, DeviceSceneCategory::laptop)) {
        if (!facts.hasResolvedHinge || !lid) return std::nullopt;
        return hingedProfile(Family::laptop, *lid);
    }
    if (has(categories, DeviceSceneCategory::tablet)) return plainProfile(Family::tablet);
    if (has(categories, DeviceSceneCategory::phone) || has(categories, DeviceSceneCategory::iphone) ||
        has(categories, DeviceSceneCategory::android))
        return plainProfile(Family::phone);
    if (facts.hasResolvedHinge && lid) return std::nullopt;
    if (metadata.orientationConfig && !metadata.orientationConfig->supported.empty()) return plainProfile(Family::phone);
    return std::nullopt;
}

bool poseProfileIsUsable(const DevicePoseProfile& profile) {
    if (!finite3(profile.rotationDegrees)) return false;
    if (profile.poseRotationDegrees)
        for (const auto& [id, values] : *profile.poseRotationDegrees)
            if (!finite3(values)) return false;
    if (profile.poseScreenQuarterTurns)
        for (const auto& [id, turns] : *profile.poseScreenQuarterTurns)
            if (turns < 0 || turns > 3) return false;
    if (profile.family == Family::laptop || profile.family == Family::duo) {
        if (!profile.closedHingeRotation || !std::isfinite(*profile.closedHingeRotation)) return false;
        if (!profile.hingeDirection || std::abs(*profile.hingeDirection) != 1.0) return false;
    }
    return true;
}

DevicePoseDefinition hingedPose(const DevicePoseProfile& profile, const std::string& id, const std::string& name,
                                const std::string& icon, double openingDegrees, std::array<double, 3> offsetDegrees,
                                int quarterTurns) {
    auto pose = commonPose(profile, id, name, icon, offsetDegrees, quarterTurns);
    pose.articulation =
        profile.closedHingeRotation.value_or(0) + (openingDegrees * profile.hingeDirection.value_or(1)) * kPi / 180;
    return pose;
}

DevicePoseDefinition monitorPose(const DevicePoseProfile& profile, const std::string& id, const std::string& name,
                                 std::optional<double> articulation) {
    auto pose = commonPose(profile, id, name, "desktopcomputer", {0, 0, 0}, 0);
    pose.articulation = articulation;
    return pose;
}

std::array<double, 3> composedEulerDegrees(float z, float x, float y) {
    const float pi = 3.14159265f, half = 180.0f;
    auto about = [&](glm::vec3 axis, float degrees) {
        const float h = degrees * pi / half / 2.0f;
        return glm::quat(std::cos(h), axis * std::sin(h));
    };
    const glm::quat q = about({0, 1, 0}, y) * about({1, 0, 0}, x) * about({0, 0, 1}, z);
    const glm::vec3 e = eulerAnglesFromQuat(q);
    return {double(e.x) * 180.0 / kPi, double(e.y) * 180.0 / kPi, double(e.z) * 180.0 / kPi};
}

std::vector<DevicePoseDefinition> poseDefinitions(const DevicePoseProfile& profile, const DeviceMetadata& metadata,
                                                  const std::optional<RotatableLidSettings>& lid) {
    if (metadata.propKind || !poseProfileIsUsable(profile)) return {};
    std::vector<DevicePoseDefinition> poses;
    switch (profile.family) {
    case Family::phone:
    case Family::tablet: {
        const double w = metadata.screenSize ? metadata.screenSize->width : 0;
        const double h = metadata.screenSize ? metadata.screenSize->height : 1;
        const bool wide = w > h;
        const auto supported = metadata.orientationConfig ? metadata.orientationConfig->supported
                                                           : std::vector<Orientation>{Orientation::portrait, Orientation::landscape};
        auto supports = [&](Orientation o) { return std::find(supported.begin(), supported.end(), o) != supported.end(); };
        const std::string prefix = profile.family == Family::phone ? "deviceStandardPhone" : "deviceTablet";
        if (supports(Orientation::portrait))
            poses.push_back(commonPose(profile, "portrait", "Portrait", prefix + "PortraitTemplate",
                                       {0, 0, wide ? 90.0 : 0.0}, wide ? 1 : 0));
        if (supports(Orientation::landscape))
            poses.push_back(commonPose(profile, "landscape", "Landscape", prefix + "LandscapeTemplate",
                                       {0, 0, wide ? 0.0 : 90.0}, wide ? 0 : 1));
        break;
    }
    case Family::laptop:
        if (!lid) return {};
        poses.push_back(hingedPose(profile, "closed", "Closed", "deviceStandardLaptopClosedTemplate", 0, {0, 0, 0}, 0));
        poses.push_back(hingedPose(profile, "right-angle", "Right angle", "deviceStandardLaptopRightAngleTemplate", 90,
                                   {0, 0, 0}, 0));
        poses.push_back(hingedPose(profile, "working-angle", "Working angle",
                                   "deviceStandardLaptopWorkingAngleTemplate", 110, {0, 0, 0}, 0));
        poses.push_back(hingedPose(profile, "half-closed", "Half closed", "deviceStandardLaptopHalfClosedTemplate", 45,
                                   {0, 0, 0}, 0));
        break;
    case Family::duo: {
        if (!lid) return {};
        const bool clamshell = profile.foldStyle == DevicePoseProfile::FoldStyle::clamshell;
        poses.push_back(hingedPose(profile, "closed", "Closed", "deviceDuoClosedTemplate", 0, {0, 0, 0}, 0));
        poses.push_back(hingedPose(profile, "landscape", "Landscape", "deviceTabletLandscapeTemplate", 180, {0, 0, 0}, 0));
        poses.push_back(hingedPose(profile, "portrait", "Portrait", "deviceTabletPortraitTemplate", 180, {0, 0, 90}, 1));
        poses.push_back(hingedPose(profile, "seated", "Seated", "deviceDuoSeatedTemplate", 90,
                                   clamshell ? std::array<double, 3>{-90, 0, 0} : composedEulerDegrees(90, 8, 0),
                                   clamshell ? 0 : 1));
        poses.push_back(hingedPose(profile, "standing", "Standing", "deviceDuoStandingTemplate", 60,
                                   composedEulerDegrees(-90, 30, -20), 3));
        poses.push_back(hingedPose(profile, "partially-folded", "Partially folded", "deviceDuoPartiallyFoldedTemplate",
                                   150, {0, -15, 0}, 0));
        poses.push_back(hingedPose(profile, "book", "Book", "deviceDuoPartiallyFoldedTemplate", 130, {0, -25, 0}, 0));
        poses.push_back(hingedPose(profile, "folded-outer", "Folded outer", "deviceDuoFoldedOuterTemplate", 45,
                                   {0, 0, 0}, 0));
        poses.push_back(hingedPose(profile, "folded-back", "Folded back", "deviceDuoFoldedBackTemplate", 45,
                                   {0, 225, 0}, 0));
        if (clamshell) {
            poses.push_back(hingedPose(profile, "tabletop-cover", "Tabletop (cover)", "deviceDuoFoldedOuterTemplate", 90,
                                       composedEulerDegrees(0, -90, 180), 2));
            poses.push_back(hingedPose(profile, "tent", "Tent", "deviceDuoStandingTemplate", 60, {30, 0, 0}, 0));
        }
        break;
    }
    case Family::monitor: {
        std::optional<double> upright = lid ? lid->defaultRotation : std::nullopt;
        poses.push_back(monitorPose(profile, "upright", "Upright", upright));
        if (lid && lid->defaultRotation && lid->minRotation && std::isfinite(*lid->defaultRotation) &&
            std::isfinite(*lid->minRotation) && *lid->defaultRotation != *lid->minRotation)
            poses.push_back(monitorPose(profile, "tilted", "Tilted", *lid->minRotation));
        break;
    }
    }
    return poses;
}

}  // namespace pivora
