#include "model/units/SpanRules.h"
#include "state/DeviceState.h"
#include "state/spans/LidRotationEdit.h"
#include "state/spans/SpanStateTypes.h"
#include "state/tests/StateFixture.h"
#include "timeline/DeviceTransformAnimationUnit.h"

#include <cmath>

namespace pivora::test {
namespace {

DeviceLidRotationUnit lid(double start, double duration, double from, double to) {
    DeviceLidRotationUnit u;
    u.deviceID = "d";
    u.start = start;
    u.duration = duration;
    u.startRotation = from;
    u.endRotation = to;
    u.easingName = "Linear";
    return u;
}

using Angles = std::vector<std::pair<double, double>>;
Angles angles(const std::vector<DeviceLidRotationUnit>& units) {
    Angles result;
    for (const auto& u : units) result.emplace_back(u.startRotation, u.endRotation);
    return result;
}

// ---- the pure edit rule ------------------------------------------------------------------------

TEST(LidRotationEdit, TimeChoosesTheEdgesWithoutASelection) {
    const auto span = lid(1, 2, 0, 90);
    // Eased values come from the easing's 12-step solution, so "45 at 2 s" is only near 45.
    const double inside = 60 - span.rotation(2);
    ASSERT_NEAR(inside, 15, 0.1);
    struct Case {
        double time, target;
        std::pair<double, double> expected;
        double base;
    } cases[] = {
        {2, 60, {inside, 90 + inside}, inside},  // inside: both edges move, the first start takes the base
        {5, 80, {0, 80}, 7},                     // after: the end edge, the base stays
        {0.5, 10, {10, 90}, 10},                 // before: the start edge, and the base follows it
        {1.00001, 10, {10, 90}, 10},             // a hair after the start is not inside
    };
    for (const auto& c : cases) {
        auto edit = lidRotationEdit({span}, std::nullopt, 7, c.target, c.time, std::nullopt, std::nullopt);
        ASSERT_TRUE(edit) << c.time;
        ASSERT_EQ(edit->units.size(), 1u);
        EXPECT_DOUBLE_EQ(edit->units[0].startRotation, c.expected.first) << c.time;
        EXPECT_DOUBLE_EQ(edit->units[0].endRotation, c.expected.second) << c.time;
        EXPECT_DOUBLE_EQ(edit->base, c.base) << c.time;
    }
    // The edited end would leave 0...100.
    EXPECT_FALSE(lidRotationEdit({span}, std::nullopt, 7, 60, 2, 0.0, 100.0));
}

TEST(LidRotationEdit, RefusesWhatCannotBeApplied) {
    const auto span = lid(1, 2, 0, 90);
    EXPECT_FALSE(lidRotationEdit({span}, std::nullopt, 0, std::nan(""), 2, std::nullopt, std::nullopt));
    EXPECT_FALSE(lidRotationEdit({span}, std::nullopt, 0, INFINITY, 2, std::nullopt, std::nullopt));
    EXPECT_FALSE(lidRotationEdit({span}, std::nullopt, 0, 120, 5, 0.0, 100.0));
    EXPECT_TRUE(lidRotationEdit({span}, std::nullopt, 0, 100, 5, 0.0, 100.0));  // bounds included
    // A selection list, empty or naming only unknown units: nothing to edit.
    EXPECT_FALSE(lidRotationEdit({span}, std::vector<DeviceLidRotationUnitEdgeSelection>{}, 0, 10, 2, {}, {}));
    EXPECT_FALSE(lidRotationEdit({span}, std::vector<DeviceLidRotationUnitEdgeSelection>{{Uuid::random(), true, true}},
                                 0, 10, 2, {}, {}));
    // Without units the target becomes the base.
    auto none = lidRotationEdit({}, std::nullopt, 3, 30, 2, {}, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->units.empty());
    EXPECT_EQ(none->base, 30);
}

TEST(LidRotationEdit, SelectedEdgesCarryJoinedNeighbours) {
    auto a = lid(0, 1, 0, 90), b = lid(1, 1, 90, 0);
    // Only the second unit's start: the first unit's end goes with it. Given out of order.
    auto edit = lidRotationEdit({b, a}, std::vector<DeviceLidRotationUnitEdgeSelection>{{b.id, true, false}}, 5, 100,
                                0.2, {}, {});
    ASSERT_TRUE(edit);
    EXPECT_EQ(angles(edit->units), (Angles{{0, 100}, {100, 0}}));
    EXPECT_EQ(edit->units[0].id, a.id);  // standard order
    EXPECT_EQ(edit->base, 5);

    // Two edges: the amount is measured from the lid's angle at the time (45 at 0.5 s), and the
    // first unit's start moving takes the base along.
    edit = lidRotationEdit({a, b}, std::vector<DeviceLidRotationUnitEdgeSelection>{{a.id, true, false}, {b.id, false, true}},
                           5, 55, 0.5, {}, {});
    ASSERT_TRUE(edit);
    const double amount = 55 - a.rotation(0.5);
    EXPECT_EQ(angles(edit->units), (Angles{{amount, 90}, {90, amount}}));
    EXPECT_EQ(edit->base, amount);
}

// ---- the document-state operations -------------------------------------------------------------

class LidDevice final : public FakeStateDevice {
public:
    LidDevice() : FakeStateDevice("d") {}
    bool hasHingeNode() const override { return true; }
    std::optional<std::vector<StateResolvedDisplay>> resolvedDisplays() const override {
        return std::vector<StateResolvedDisplay>{};
    }
    void setHingeEulerX(double angle) override { hingeAngle = angle; }
    std::optional<double> hingeAngle;
};

class FakePlayer final : public StateAnimationPlayer {
public:
    void play() override { playing = true; }
    void stop() override { playing = false; }
    bool playing = true;
};

class LidAngleEditTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        saved_ = SpanSceneAccess::shared();
        auto& access = SpanSceneAccess::shared();
        access.keyframeWritingModeIsAutomatic = [this] { return automatic; };
        access.hingeEulerX = [this](const StateDevice&) { return hingeEuler; };
        state->storeTotalDuration(10);
        device->meta.lidConfig = RotatableLidSettings{};
        state->setShownDevices({device});
        hub->posted.clear();
    }
    void TearDown() override { SpanSceneAccess::shared() = saved_; }

    void storeLid(std::vector<DeviceLidRotationUnit> units, std::optional<double> base) {
        DeviceState s = state->currentDeviceState("d");
        s.lidRotationAnimationUnits = std::move(units);
        s.baseLidRotation = base;
        state->storeDeviceState(s);
        hub->posted.clear();
    }
    size_t lidNotifications() const {
        size_t n = 0;
        for (const auto& p : hub->posted) n += p.name == "rs.deviceLidRotationAnimationUnitsChanged";
        return n;
    }
    void addMovements(std::vector<std::pair<double, double>> moves) {
        // Marked units move to the next one; plain units between moves hold.
        DeviceState s = state->currentDeviceState("d");
        double t = 0;
        for (const auto& [start, end] : moves) {
            auto hold = std::make_shared<DeviceTransformAnimationUnit>();
            hold->duration.set(start - t);
            auto move = std::make_shared<DeviceTransformAnimationUnit>();
            move->duration.set(end - start);
            move->startsTimelineAnimationUnit = true;
            s.transformAnimationUnits.push_back(hold);
            s.transformAnimationUnits.push_back(move);
            t = end;
        }
        s.transformAnimationUnits.push_back(std::make_shared<DeviceTransformAnimationUnit>());
        state->storeDeviceState(s);
    }

    std::shared_ptr<LidDevice> device = std::make_shared<LidDevice>();
    bool automatic = false;
    std::optional<double> hingeEuler;

private:
    SpanSceneAccess saved_;
};

TEST_F(LidAngleEditTest, ManualModeWithoutSelectedEdgeOnlyPreviews) {
    storeLid({lid(1, 2, 0, 1)}, std::nullopt);
    auto hinge = std::make_shared<FakePlayer>(), joint = std::make_shared<FakePlayer>(),
         other = std::make_shared<FakePlayer>();
    state->mutableValues().players = {{"device-d-lidRotation", hinge},
                                      {"device-d-lidRotation-joint-0", joint},
                                      {"device-d-position", other}};
    const auto before = state->lidRotationUnits("d");

    step([&] { state->setLidRotation(0.7, "d", 2); });
    EXPECT_EQ(device->hingeAngle, 0.7);
    EXPECT_FALSE(hinge->playing);
    EXPECT_FALSE(joint->playing);
    EXPECT_TRUE(other->playing);
    EXPECT_EQ(state->values().manualPreviewPlayerKeys,
              (std::set<std::string>{"device-d-lidRotation", "device-d-lidRotation-joint-0"}));
    EXPECT_EQ(state->lidRotationUnits("d"), before);
    EXPECT_FALSE(hub->undo->canUndo());
    EXPECT_EQ(lidNotifications(), 0u);
}

TEST_F(LidAngleEditTest, SelectedEdgeIsEditedAsOneUndoStep) {
    auto a = lid(1, 2, 0, 1);
    storeLid({a}, std::nullopt);
    state->mutableValues().selectedDeviceLidRotationUnitEdgeSelections["d"] = {{a.id, false, true}};

    step([&] { state->setLidRotation(1.5, "d", 2); });
    EXPECT_EQ(angles(state->lidRotationUnits("d")), (Angles{{0, 1.5}}));
    EXPECT_EQ(device->hingeAngle, 1.5);
    EXPECT_EQ(hub->undo->undoActionName(), "Change Rotation");
    ASSERT_EQ(lidNotifications(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(hub->posted.back().userInfo.at("deviceID")), "d");

    hub->undo->undo();
    EXPECT_EQ(angles(state->lidRotationUnits("d")), (Angles{{0, 1}}));
    hub->undo->redo();
    EXPECT_EQ(angles(state->lidRotationUnits("d")), (Angles{{0, 1.5}}));
}

TEST_F(LidAngleEditTest, WithoutUnitsTheBaseChangesInEitherMode) {
    for (bool mode : {false, true}) {
        automatic = mode;
        storeLid({}, 0.2);
        step([&] { state->setLidRotation(0.9, "d", 4); });
        EXPECT_TRUE(state->lidRotationUnits("d").empty());
        EXPECT_EQ(state->baseLidRotation("d"), 0.9);
        EXPECT_EQ(hub->undo->undoActionName(), "Change Rotation");
        hub->undo->undo();
        EXPECT_EQ(state->baseLidRotation("d"), 0.2);
    }
}

TEST_F(LidAngleEditTest, AutomaticModeBuildsAUnitOnTheNearestMovement) {
    automatic = true;
    hingeEuler = 0.25;  // no stored base: the hinge's angle is the base
    struct Case {
        std::vector<std::pair<double, double>> moves;
        std::pair<double, double> expectedSpan;
    } cases[] = {
        {{{1, 3}, {6, 8}}, {1, 3}},  // 1 s against 2 s
        {{{0, 2}, {6, 8}}, {0, 2}},  // equally near: the first
    };
    for (const auto& c : cases) {
        SetUp();
        addMovements(c.moves);
        auto edit = state->articulationEdit("d", 4, 1.0);
        ASSERT_TRUE(edit);
        ASSERT_EQ(edit->units.size(), 1u);
        const auto& u = edit->units[0];
        EXPECT_EQ(std::pair(u.start, u.end()), c.expectedSpan);
        EXPECT_EQ(u.easingName, Easing::defaultName());
        // Time after the unit: its end edge moves from the base to the wanted angle.
        EXPECT_DOUBLE_EQ(u.startRotation, 0.25);
        EXPECT_DOUBLE_EQ(u.endRotation, 1.0);
        EXPECT_FALSE(hub->undo->canUndo());  // the edit alone changes nothing
        EXPECT_TRUE(state->lidRotationUnits("d").empty());
        TearDown();
    }
}

TEST_F(LidAngleEditTest, TooShortMovementEditsTheBase) {
    automatic = true;
    addMovements({{1, 1.00005}});
    auto edit = state->articulationEdit("d", 4, 1.0);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->units.empty());
    EXPECT_EQ(edit->base, 1.0);
}

TEST_F(LidAngleEditTest, DeviceLimitsBoundTheEditEvenWhenStoredReversed) {
    device->meta.lidConfig->minRotation = 2;
    device->meta.lidConfig->maxRotation = 1;
    storeLid({}, 1.5);
    EXPECT_FALSE(state->articulationEdit("d", 0, 2.5));
    EXPECT_FALSE(state->articulationEdit("d", 0, 0.5));
    step([&] { state->setLidRotation(2.5, "d", 0); });
    EXPECT_FALSE(hub->undo->canUndo());
    EXPECT_EQ(state->baseLidRotation("d"), 1.5);
    EXPECT_TRUE(state->articulationEdit("d", 0, 1.2));
}

TEST_F(LidAngleEditTest, CommitKeepsTheDragStartAsBaseForUndoAndStoresUnitsAsGiven) {
    // Given out of order and beyond the device's limits: stored as they are.
    device->meta.lidConfig->minRotation = 0;
    device->meta.lidConfig->maxRotation = 1;
    auto late = lid(5, 1, 0, 3), early = lid(1, 1, 0, 0);
    step([&] { state->commitArticulationEdit({late, early}, 0.8, "d", 0.4, 0.6); });
    const auto& stored = state->values().deviceStates.at("d");
    ASSERT_EQ(stored.lidRotationAnimationUnits.size(), 2u);
    EXPECT_EQ(stored.lidRotationAnimationUnits[0].id, late.id);
    EXPECT_EQ(stored.lidRotationAnimationUnits[0].endRotation, 3);
    EXPECT_EQ(stored.baseLidRotation, 0.8);
    EXPECT_EQ(device->hingeAngle, 0.6);

    hub->undo->undo();
    EXPECT_EQ(state->baseLidRotation("d"), 0.4);  // the drag's start angle, not absent
    EXPECT_TRUE(state->lidRotationUnits("d").empty());
    hub->undo->redo();
    EXPECT_EQ(state->lidRotationUnits("d")[0].id, early.id);  // the restore sorts
}

TEST_F(LidAngleEditTest, DeviceNotShownIsEditedWithoutLimitsOrHinge) {
    state->setShownDevices({});
    hingeEuler = 0.25;
    storeLid({}, std::nullopt);
    auto edit = state->articulationEdit("d", 0, 7.0);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->base, 7.0);
    step([&] { state->setLidRotation(7.0, "d", 0); });
    EXPECT_EQ(state->baseLidRotation("d"), 7.0);
    EXPECT_FALSE(device->hingeAngle);
}

}  // namespace
}  // namespace pivora::test
