#include "scene/tests/devices/PlacementFixture.h"

#include "platform/foundation/Log.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/SceneMath.h"
#include "scene/devices/DeviceDelegate.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/DeviceTransformAnimationUnit.h"

#include <glm/gtc/quaternion.hpp>

using namespace pivora;
using namespace pivora::test;
using Transform = Device::DeviceNodeTransform;

namespace {

class CanvasStub : public DeviceDelegate {
public:
    explicit CanvasStub(std::shared_ptr<PivoraState> state) : state(std::move(state)) {}
    std::shared_ptr<PivoraState> documentState() const override { return state; }
    void updateTransformGizmoPlacement() override { ++gizmoUpdates; }
    std::shared_ptr<MultiSceneRemovedDevice> multiSceneDeleteDevice(const std::shared_ptr<Device>&) override {
        return nullptr;
    }
    void restoreRemovedDevice(const std::shared_ptr<MultiSceneRemovedDevice>&) override {}
    void loadDeviceScene(const std::string&) override {}
    void selectDevice(const std::shared_ptr<Device>&) override {}
    void registerReplaceDeviceUndo(const std::shared_ptr<Device>&, const std::shared_ptr<MultiSceneRemovedDevice>&) override {}

    std::shared_ptr<PivoraState> state;
    int gizmoUpdates = 0;
};

class DeviceTransformTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        phone = std::make_unique<PlacedDevice>("phone", state);
        device = phone->device;
        canvas = std::make_shared<CanvasStub>(state);
        device->delegate = canvas;
        show({device});
        // The first rendered frame fills the published transform from the scene.
        device->syncNodeTransformFromScene();
    }
    void TearDown() override { SpanSceneAccess::shared().keyframeWritingModeIsAutomatic = savedWritingMode; }

    std::shared_ptr<DeviceTransformAnimationUnit> addSelectedUnit(glm::dvec3 position, glm::dvec3 euler, bool asEditTarget) {
        auto unit = DeviceTransformAnimationUnit::make();
        unit->position = position;
        unit->eulerAngles = euler;
        auto units = state->transformAnimationUnits(device->id());
        units.push_back(unit);
        state->setTransformAnimationUnits(units, device->id());
        TransformUnitsByDevice selected{{device->id(), units}};
        state->setSelectedDeviceTransformAnimationUnits(selected);
        if (asEditTarget) {
            state->mutableValues().selectedDeviceTransformAnimationUnitEditTargets = selected;
            const Transform now = device->deviceNodeTransform.get();
            DeviceNodeTransform baseline;
            for (int i = 0; i < 3; ++i) {
                baseline.position[i] = now.position[i];
                baseline.eulerAngles[i] = now.rotation[i];
            }
            baseline.scale = now.scale;
            state->mutableValues().deviceTransformAnimationUnitEditBaselines[device->id()] = baseline;
        }
        return unit;
    }
    std::shared_ptr<AnimationPlayer> playPositionAnimation() {
        auto animation = std::make_shared<KeyframeAnimation>("position");
        auto player = phone->transform->addAnimation(animation, "device-" + device->id() + "-position");
        EXPECT_TRUE(player->isPlaying());
        return player;
    }

    std::unique_ptr<PlacedDevice> phone;
    std::shared_ptr<Device> device;
    std::shared_ptr<CanvasStub> canvas;
    std::function<bool()> savedWritingMode = SpanSceneAccess::shared().keyframeWritingModeIsAutomatic;
};

glm::dquat orientationOf(const glm::dvec3& euler) { return glm::dquat(quatFromEulerAngles(glm::vec3(euler))); }

}  // namespace

TEST_F(DeviceTransformTest, MenuMoveIsOneUndoStepThatJumpsBackAndForth) {
    const Transform before = device->deviceNodeTransform.get();
    Transform moved = before;
    moved.position += glm::dvec3(1, 0, 0);
    step([&] {
        device->setEulerAngles(moved);
        device->recordUserTransformChange(before, "Move Device");
    });
    EXPECT_EQ(glm::dvec3(phone->transform->position()), moved.position);
    EXPECT_EQ(canvas->gizmoUpdates, 1);
    EXPECT_TRUE(state->values().devicesHaveBeenUserTransformed);
    ASSERT_EQ(hub->undo->undoCount(), 1u);
    EXPECT_EQ(hub->undo->undoActionName(), "Move Device");

    hub->undo->undo();
    EXPECT_EQ(glm::dvec3(phone->transform->position()), before.position);
    EXPECT_EQ(device->deviceNodeTransform.get(), before);
    EXPECT_EQ(hub->undo->redoActionName(), "Move Device");
    hub->undo->redo();
    EXPECT_EQ(glm::dvec3(phone->transform->position()), moved.position);
    EXPECT_EQ(hub->undo->undoActionName(), "Move Device");
    hub->undo->undo();
    EXPECT_EQ(device->deviceNodeTransform.get(), before);
}

TEST_F(DeviceTransformTest, EditEndingWhereItBeganLeavesNoTrace) {
    step([&] { device->recordUserTransformChange(device->deviceNodeTransform.get(), "Move Device"); });
    EXPECT_EQ(hub->undo->undoCount(), 0u);
    EXPECT_FALSE(state->values().devicesHaveBeenUserTransformed);
}

TEST_F(DeviceTransformTest, InspectorMoveShiftsSelectedUnitAndFinishedEditIsOneKeyframeUndo) {
    auto unit = addSelectedUnit({0, 0, 0}, {0, 0, 0}, true);
    const Transform before = device->deviceNodeTransform.get();
    Transform moved = before;
    moved.position += glm::dvec3(1, 0, 0);
    hub->posted.clear();
    device->deviceNodeTransform = moved;
    EXPECT_EQ(unit->position, glm::dvec3(1, 0, 0));
    EXPECT_TRUE(device->pendingDeviceTransformAnimationUnitUndoStart);
    EXPECT_EQ(hub->count("rs.deviceTransformAnimationUnitPropertiesChanged"), 1u);
    // A second change of the same edit keeps measuring from the new baseline.
    moved.position += glm::dvec3(0, 2, 0);
    device->deviceNodeTransform = moved;
    EXPECT_EQ(unit->position, glm::dvec3(1, 2, 0));

    step([&] { device->recordUserTransformChange(before, "Move Device"); });
    ASSERT_EQ(hub->undo->undoCount(), 1u);
    EXPECT_EQ(hub->undo->undoActionName(), "Change Device Animation Keyframe");
    EXPECT_FALSE(device->pendingDeviceTransformAnimationUnitUndoStart);

    hub->undo->undo();
    EXPECT_EQ(state->transformAnimationUnits(device->id()).front()->position, glm::dvec3(0, 0, 0));
    hub->undo->redo();
    EXPECT_EQ(state->transformAnimationUnits(device->id()).front()->position, glm::dvec3(1, 2, 0));
}

TEST_F(DeviceTransformTest, UnitUndoCoalescesAfterAQuarterSecond) {
    hub->undo->setGroupsByEvent(true);
    auto unit = addSelectedUnit({0, 0, 0}, {0, 0, 0}, true);
    Transform moved = device->deviceNodeTransform.get();
    for (int i = 0; i < 3; ++i) {
        moved.position.x += 0.5;
        device->deviceNodeTransform = moved;
    }
    EXPECT_EQ(unit->position.x, 1.5);
    runMainQueue(0.1);
    EXPECT_EQ(hub->undo->undoCount(), 0u);
    runMainQueue(0.35);
    ASSERT_EQ(hub->undo->undoCount(), 1u);
    EXPECT_EQ(hub->undo->undoActionName(), "Change Device Animation Keyframe");
    EXPECT_TRUE(device->didRegisterDeviceTransformAnimationUnitUndoForLatestTransform);
    // The finished edit is already covered by that step.
    device->recordUserTransformChange(Transform{}, "Move Device");
    runMainQueue();
    EXPECT_EQ(hub->undo->undoCount(), 1u);
}

TEST_F(DeviceTransformTest, RotationTurnsUnitsByTheSameRotation) {
    const glm::dvec3 a{0.2, 0.1, 0}, b{0, 0.9, 0.4};
    auto first = addSelectedUnit({0, 0, 0}, a, true);
    auto second = addSelectedUnit({0, 0, 0}, b, false);
    state->mutableValues().selectedDeviceTransformAnimationUnitEditTargets =
        TransformUnitsByDevice{{device->id(), {first, second}}};
    const Transform before = device->deviceNodeTransform.get();
    Transform turned = before;
    turned.rotation += glm::dvec3(0, 0.5, 0);
    device->deviceNodeTransform = turned;

    const glm::dquat delta = orientationOf(turned.rotation) * glm::inverse(orientationOf(before.rotation));
    for (const auto& [unit, original] : {std::pair{first, a}, std::pair{second, b}}) {
        const glm::dquat expected = glm::normalize(delta * orientationOf(original));
        const glm::dquat actual = orientationOf(unit->eulerAngles);
        EXPECT_NEAR(std::abs(glm::dot(expected, actual)), 1.0, 1e-5);
    }
}

TEST_F(DeviceTransformTest, EditWithoutChangeOfUnitsPostsButRecordsNoUndoStart) {
    addSelectedUnit({0, 0, 0}, {0.3, 0, 0}, true);
    hub->posted.clear();
    device->applyTransformToSelectedUnits(device->deviceNodeTransform.get(), true, true);
    EXPECT_EQ(hub->count("rs.deviceTransformAnimationUnitPropertiesChanged"), 1u);
    EXPECT_FALSE(device->pendingDeviceTransformAnimationUnitUndoStart);
}

TEST_F(DeviceTransformTest, AbsoluteEditSetsSelectedUnitsWithoutUndoStart) {
    auto unit = addSelectedUnit({0, 0, 0}, {0, 0, 0}, false);
    Transform placed{{3, 2, 1}, {0.1, 0.2, 0.3}, 2};
    device->applyTransformToSelectedUnits(placed, false, true);
    EXPECT_EQ(unit->position, placed.position);
    EXPECT_EQ(unit->eulerAngles, placed.rotation);
    EXPECT_EQ(unit->scale, 2);
    EXPECT_FALSE(device->pendingDeviceTransformAnimationUnitUndoStart);
}

TEST_F(DeviceTransformTest, AnimationsStopOnlyWhenEditsWriteUnits) {
    struct Case {
        bool autoAnimation;
        bool automaticWriting;
        bool selectedUnit;
        bool stops;
    };
    const Case cases[] = {
        {false, false, true, false},  // auto-animation off: only the node moves
        {true, true, false, false},   // automatic writing without selected units
        {true, true, true, true},
        {true, false, false, true},  // manual writing: the keys go under manual preview
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoAnimation << c.automaticWriting << c.selectedUnit);
        SetUp();
        state->setAutoAnimationMode(c.autoAnimation);
        const bool automatic = c.automaticWriting;
        SpanSceneAccess::shared().keyframeWritingModeIsAutomatic = [automatic] { return automatic; };
        auto unit = c.selectedUnit ? addSelectedUnit({5, 5, 5}, {0, 0, 0}, false) : nullptr;
        auto player = playPositionAnimation();
        Transform moved = device->deviceNodeTransform.get();
        moved.position.y += 1;
        device->deviceNodeTransform = moved;
        EXPECT_EQ(glm::dvec3(phone->transform->position()), moved.position);
        EXPECT_EQ(!player->isPlaying(), c.stops);
        if (unit) {
            EXPECT_EQ(unit->position == moved.position, c.autoAnimation);
        }
        if (!c.automaticWriting && !c.selectedUnit) {
            EXPECT_TRUE(state->values().manualPreviewPlayerKeys.count("device-" + device->id() + "-position-x"));
        }
    }
}

TEST_F(DeviceTransformTest, SceneSyncMirrorsTheNodeWithoutEditingUnits) {
    auto unit = addSelectedUnit({0, 0, 0}, {0, 0, 0}, false);
    phone->transform->setPosition({4, 0, 0});
    EXPECT_FALSE(device->isNodeTransformInSync());
    device->syncNodeTransformFromScene();
    EXPECT_TRUE(device->isNodeTransformInSync());
    EXPECT_EQ(device->deviceNodeTransform->position, glm::dvec3(4, 0, 0));
    EXPECT_EQ(unit->position, glm::dvec3(0, 0, 0));

    Transform dragged = device->deviceNodeTransform.get();
    dragged.scale = 2;
    device->applyNodeTransformIfChanged(dragged);
    EXPECT_EQ(phone->transform->scale(), glm::vec3(2));
    EXPECT_EQ(unit->scale, 1);
}

TEST_F(DeviceTransformTest, RenderedFramesSyncAtMostTenTimesASecond) {
    phone->transform->setPosition({0, 7, 0});
    state->values().didRenderInEditMode->send();
    runMainQueue();
    EXPECT_EQ(device->deviceNodeTransform->position, glm::dvec3(0, 7, 0));
    phone->transform->setPosition({0, 8, 0});
    state->values().didRenderInEditMode->send();
    runMainQueue();
    EXPECT_EQ(device->deviceNodeTransform->position, glm::dvec3(0, 7, 0));  // within the interval
    runMainQueue(0.12);
    state->values().didRenderInEditMode->send();
    runMainQueue();
    EXPECT_EQ(device->deviceNodeTransform->position, glm::dvec3(0, 8, 0));
}

TEST(DeviceTransformUnattached, KeepsThePublishedTransform) {
    ensureApplication();
    auto device = Device::make();
    const Transform placed{{1, 2, 3}, {0, 0, 0}, 1};
    device->setEulerAngles(placed);
    EXPECT_EQ(device->deviceNodeTransform.get(), placed);
    EXPECT_FALSE(device->isNodeTransformInSync());
    EXPECT_FALSE(device->nodeTransformMatches(placed));
    EXPECT_EQ(Device::transformAnimationKeys("A").size(), 12u);
    EXPECT_EQ(Device::transformAnimationKeys("A")[3], "device-A-position-x");
}
