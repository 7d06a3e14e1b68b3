#include "model/catalogue/DevicePoses.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pivora;

namespace {

constexpr double kPi = 3.14159265358979323846;
using Family = DevicePoseProfile::Family;
using C = DeviceSceneCategory;

DevicePoseProfile profile(Family family) {
    DevicePoseProfile p;
    p.family = family;
    return p;
}

RotatableLidSettings lid(std::optional<double> minimum, std::optional<double> maximum, bool withJoint = true) {
    RotatableLidSettings l;
    l.minRotation = minimum;
    l.maxRotation = maximum;
    l.defaultRotation = minimum;
    if (withJoint) l.joints = std::vector<LidJointBinding>{{{"Cover"}, LidJointBinding::Axis::x, 0.5, 0}};
    else l.joints = std::vector<LidJointBinding>{};
    return l;
}

DeviceMetadata twoScreens() {
    DeviceMetadata m;
    m.screens = std::vector<DeviceScreenMetadata>{{"primary", "Inner", {1, 1}, {"Main"}, "Screen", {}},
                                                  {"outer", "Cover", {1, 1}, {"Main"}, "Screen_Outer", {}}};
    return m;
}

std::vector<std::string> ids(const std::vector<DevicePoseDefinition>& poses) {
    std::vector<std::string> out;
    for (const auto& p : poses) out.push_back(p.id);
    return out;
}

}  // namespace

TEST(DevicePoseProfile, ResolutionTable) {
    DeviceMetadata universal;
    universal.isUniversal = true;
    universal.poseProfile = profile(Family::phone);

    DeviceMetadata flip;
    flip.model = "Galaxy Z Flip8";
    flip.poseProfile = profile(Family::duo);
    flip.poseProfile->poseRotationDegrees = std::map<std::string, std::vector<double>>{{"seated", {1, 2, 3}}};
    DeviceMetadata otherFold = flip;
    otherFold.model = "Galaxy Z Fold8";

    DeviceMetadata foldable = twoScreens();
    foldable.lidConfig = lid(0, -2.8);
    DeviceMetadata level = twoScreens();
    level.lidConfig = lid(0.5, 0.5);
    DeviceMetadata noJoints = twoScreens();
    noJoints.lidConfig = lid(0, 1.5, false);
    DeviceMetadata noMinimum;
    noMinimum.lidConfig = lid(std::nullopt, 1.5);
    DeviceMetadata oriented;
    oriented.orientationConfig = OrientationConfig{};
    DeviceMetadata bare;

    struct Case {
        const char* what;
        const DeviceMetadata* metadata;
        PoseInferenceFacts facts;
        std::optional<Family> family;
        std::optional<double> closed, direction;
    } cases[] = {
        {"universal", &universal, {}, {}, {}, {}},
        {"foldable opening backwards", &foldable, {{}, true}, Family::duo, 0.0, -1.0},
        {"foldable with equal limits", &level, {{}, true}, Family::duo, 0.5, 1.0},
        {"two screens without joints in a laptop scene", &noJoints, {{C::laptop, C::desktop}, true}, Family::laptop, 0.0, 1.0},
        {"laptop without a minimum", &noMinimum, {{C::laptop, C::phone}, true}, {}, {}, {}},
        {"tablet", &bare, {{C::tablet, C::android}, false}, Family::tablet, {}, {}},
        {"android phone", &bare, {{C::android}, false}, Family::phone, {}, {}},
        {"unknown hinged device", &noMinimum, {{}, true}, {}, {}, {}},
        {"unknown device with orientations", &oriented, {}, Family::phone, {}, {}},
        {"unknown device without orientations", &bare, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto resolved = resolvePoseProfile(*c.metadata, c.facts);
        ASSERT_EQ(resolved.has_value(), c.family.has_value());
        if (!resolved) continue;
        EXPECT_EQ(resolved->family, *c.family);
        EXPECT_EQ(resolved->rotationDegrees, (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(resolved->closedHingeRotation, c.closed);
        EXPECT_EQ(resolved->hingeDirection, c.direction);
        EXPECT_FALSE(resolved->poseRotationDegrees);
    }

    const auto adjusted = resolvePoseProfile(flip, {});
    EXPECT_EQ(adjusted->foldStyle, DevicePoseProfile::FoldStyle::clamshell);
    EXPECT_TRUE(adjusted->poseRotationDegrees->empty());
    EXPECT_EQ(resolvePoseProfile(otherFold, {}), otherFold.poseProfile);
}

TEST(DevicePoseCatalogue, PhonesAndTabletsFollowTheScreenShape) {
    DeviceMetadata unsized;
    auto poses = poseDefinitions(profile(Family::phone), unsized, std::nullopt);
    ASSERT_EQ(ids(poses), (std::vector<std::string>{"portrait", "landscape"}));
    EXPECT_EQ(poses[0].rotation, glm::dvec3(0));
    EXPECT_EQ(poses[0].quarterTurns, 0);
    EXPECT_DOUBLE_EQ(poses[1].rotation.z, kPi / 2);
    EXPECT_EQ(poses[1].quarterTurns, 1);
    EXPECT_EQ(poses[0].icon, "deviceStandardPhonePortraitTemplate");

    DeviceMetadata wide;
    wide.screenSize = Size{2000, 1000};
    poses = poseDefinitions(profile(Family::tablet), wide, std::nullopt);
    EXPECT_DOUBLE_EQ(poses[0].rotation.z, kPi / 2);
    EXPECT_EQ(poses[0].quarterTurns, 1);
    EXPECT_EQ(poses[1].rotation, glm::dvec3(0));
    EXPECT_EQ(poses[1].icon, "deviceTabletLandscapeTemplate");

    DeviceMetadata square;
    square.screenSize = Size{1000, 1000};
    EXPECT_EQ(poseDefinitions(profile(Family::phone), square, std::nullopt)[0].quarterTurns, 0);

    DeviceMetadata landscapeOnly;
    landscapeOnly.orientationConfig = OrientationConfig{{Orientation::landscape}, Orientation::landscape};
    EXPECT_EQ(ids(poseDefinitions(profile(Family::phone), landscapeOnly, std::nullopt)), std::vector<std::string>{"landscape"});
    DeviceMetadata none;
    none.orientationConfig = OrientationConfig{{}, Orientation::portrait};
    EXPECT_TRUE(poseDefinitions(profile(Family::phone), none, std::nullopt).empty());

    DeviceMetadata prop;
    prop.propKind = ScenePropKind::box;
    EXPECT_TRUE(poseDefinitions(profile(Family::phone), prop, std::nullopt).empty());

    auto overridden = profile(Family::phone);
    overridden.poseRotationDegrees = std::map<std::string, std::vector<double>>{{"portrait", {0, 0, 0}}};
    EXPECT_EQ(poseDefinitions(overridden, wide, std::nullopt)[0].rotation, glm::dvec3(0));
}

TEST(DevicePoseCatalogue, HingedFamiliesUseTheHingeRule) {
    auto laptop = profile(Family::laptop);
    laptop.closedHingeRotation = 0.2;
    laptop.hingeDirection = -1;
    const auto l = lid(0.2, -1.5);
    DeviceMetadata m;
    auto poses = poseDefinitions(laptop, m, l);
    ASSERT_EQ(ids(poses), (std::vector<std::string>{"closed", "right-angle", "working-angle", "half-closed"}));
    EXPECT_EQ(poses[0].articulation, 0.2);
    EXPECT_NEAR(*poses[1].articulation, 0.2 - kPi / 2, 1e-12);
    EXPECT_TRUE(poseDefinitions(laptop, m, std::nullopt).empty()) << "no lid settings";
    auto halfDirection = laptop;
    halfDirection.hingeDirection = 0.5;
    EXPECT_TRUE(poseDefinitions(halfDirection, m, l).empty());

    auto fold = profile(Family::duo);
    fold.closedHingeRotation = 0;
    fold.hingeDirection = 1;
    EXPECT_EQ(poseDefinitions(fold, m, l).size(), 9u);
    auto clamshell = fold;
    clamshell.foldStyle = DevicePoseProfile::FoldStyle::clamshell;
    poses = poseDefinitions(clamshell, m, l);
    ASSERT_EQ(poses.size(), 11u);
    EXPECT_EQ(poses[9].id, "tabletop-cover");
    EXPECT_EQ(poses[10].id, "tent");
    EXPECT_EQ(poses[3].quarterTurns, 0);  // clamshell "seated"
    EXPECT_DOUBLE_EQ(poses[3].rotation.x, -kPi / 2);

    struct Override {
        const char* what;
        std::optional<std::map<std::string, std::vector<double>>> rotations;
        std::optional<std::map<std::string, int64_t>> turns;
        size_t count;
        int standingTurns;
    } overrides[] = {
        {"short rotation", std::map<std::string, std::vector<double>>{{"closed", {1, 2}}}, {}, 0, 0},
        {"turns out of range", {}, std::map<std::string, int64_t>{{"standing", 4}}, 0, 0},
        {"turns replaced", {}, std::map<std::string, int64_t>{{"standing", 0}}, 9, 0},
        {"defaults", {}, {}, 9, 3},
    };
    for (const auto& o : overrides) {
        SCOPED_TRACE(o.what);
        auto p = fold;
        p.poseRotationDegrees = o.rotations;
        p.poseScreenQuarterTurns = o.turns;
        poses = poseDefinitions(p, m, l);
        ASSERT_EQ(poses.size(), o.count);
        if (o.count) {
            EXPECT_EQ(poses[4].quarterTurns, o.standingTurns);
        }
    }
}

TEST(DevicePoseCatalogue, MonitorsAndComposedOffsets) {
    const auto monitor = profile(Family::monitor);
    DeviceMetadata m;
    auto poses = poseDefinitions(monitor, m, std::nullopt);
    ASSERT_EQ(ids(poses), std::vector<std::string>{"upright"});
    EXPECT_FALSE(poses[0].articulation);
    RotatableLidSettings tilt;
    tilt.defaultRotation = 0.1;
    tilt.minRotation = -0.3;
    poses = poseDefinitions(monitor, m, tilt);
    ASSERT_EQ(ids(poses), (std::vector<std::string>{"upright", "tilted"}));
    EXPECT_EQ(poses[0].articulation, 0.1);
    EXPECT_EQ(poses[1].articulation, -0.3);
    tilt.minRotation = 0.1;
    EXPECT_EQ(poseDefinitions(monitor, m, tilt).size(), 1u);
    auto turned = monitor;
    turned.poseScreenQuarterTurns = std::map<std::string, int64_t>{{"upright", 1}};
    EXPECT_EQ(poseDefinitions(turned, m, tilt)[0].quarterTurns, 1);

    // A single turn comes back as itself; a composed one comes back as the scene graph's triple.
    const auto z = composedEulerDegrees(90, 0, 0);
    EXPECT_NEAR(z[2], 90, 1e-4);
    EXPECT_NEAR(z[0], 0, 1e-4);
    const auto composed = composedEulerDegrees(90, 8, 0);
    EXPECT_NEAR(composed[0], 8, 1e-3);
    EXPECT_NEAR(composed[2], 90, 1e-3);
}
