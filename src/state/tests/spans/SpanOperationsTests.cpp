#include "model/units/SpanRules.h"
#include "state/DeviceState.h"
#include "state/spans/SpanStateTypes.h"
#include "state/tests/StateFixture.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"

#include <cmath>

namespace pivora::test {
namespace {

// A shown device with a lid hinge (limits optional), screen-scroll support and one additional
// screen, recording what the scene receives.
class SpanDevice final : public FakeStateDevice {
public:
    explicit SpanDevice(std::string id) : FakeStateDevice(std::move(id)) {}
    std::vector<std::shared_ptr<StateDeviceScreen>> additionalScreens() const override { return screens; }
    bool hasHingeNode() const override { return hinge; }
    std::optional<std::vector<StateResolvedDisplay>> resolvedDisplays() const override { return joints; }
    void setHingeEulerX(double angle) override { hingeAngle = angle; }
    void setDisplayAngle(size_t, int, double angle) override { jointAngles.push_back(angle); }
    bool isConnected() const override { return true; }

    bool hinge = true;
    std::optional<std::vector<StateResolvedDisplay>> joints = std::vector<StateResolvedDisplay>{{0, 2, 0.5}};
    std::optional<double> hingeAngle;
    std::vector<double> jointAngles;
    std::vector<std::shared_ptr<StateDeviceScreen>> screens;
    std::optional<double> artboardLevitation;
    std::vector<double> primaryScrolls;
};

class SpanTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        savedAccess_ = SpanSceneAccess::shared();
        auto& access = SpanSceneAccess::shared();
        access.setArtboardItemLevitation = [](StateDevice& d, double v) {
            static_cast<SpanDevice&>(d).artboardLevitation = v;
            return true;
        };
        access.applyPrimaryScreenScroll = [](StateDevice& d, double v) { static_cast<SpanDevice&>(d).primaryScrolls.push_back(v); };
        access.keyframeWritingModeIsAutomatic = [this] { return automatic; };
        state->storeTotalDuration(10);
        device->meta.lidConfig = RotatableLidSettings{};
        state->setShownDevices({device});
        hub->posted.clear();
    }
    void TearDown() override { SpanSceneAccess::shared() = savedAccess_; }

    template <class Unit>
    static Unit unit(double start, double duration, double from, double to) {
        Unit u;
        u.deviceID = "d";
        u.start = start;
        u.duration = duration;
        if constexpr (std::is_same_v<Unit, DeviceLidRotationUnit>) u.startRotation = from, u.endRotation = to;
        if constexpr (std::is_same_v<Unit, DeviceLevitationUnit>) u.startLevitation = from, u.endLevitation = to;
        if constexpr (std::is_same_v<Unit, DeviceScreenScrollUnit>) u.startScroll = from, u.endScroll = to;
        u.easingName = "Linear";
        return u;
    }
    std::vector<Notification> postedNamed(const std::string& name) const {
        std::vector<Notification> result;
        for (const auto& n : hub->posted)
            if (n.name == name) result.push_back(n);
        return result;
    }
    std::vector<std::pair<double, double>> spans(const auto& units) {
        std::vector<std::pair<double, double>> result;
        for (const auto& u : units) result.emplace_back(u.start, u.start + u.duration);
        return result;
    }

    std::shared_ptr<SpanDevice> device = std::make_shared<SpanDevice>("d");
    bool automatic = false;

private:
    SpanSceneAccess savedAccess_;
};

using Spans = std::vector<std::pair<double, double>>;

// ---- reads and values --------------------------------------------------------------------------

TEST_F(SpanTest, ValuesFallBackToBaseValuesWhenADeviceHasNoUnits) {
    EXPECT_FALSE(state->lidRotation("d", 1));
    EXPECT_FALSE(state->screenScroll("d", std::nullopt, 1));  // no state, no maximum
    state->mutableValues().deviceScreenScrollMaxes["d"] = 300;
    EXPECT_EQ(state->screenScroll("d", std::nullopt, 1), 0.0);
    EXPECT_FALSE(state->screenScroll("d", "B", 1));           // no device state at all
    EXPECT_EQ(state->levitation("d", 1), state->values().artboardLevitation);
    EXPECT_FALSE(state->lidOpeningEffectEnabled("d", 1));

    DeviceState s = state->currentDeviceState("d");
    s.baseLidRotation = 0.4;
    s.openingEffectEnabled = true;
    auto withEffect = unit<DeviceLidRotationUnit>(5, 1, 1, 2);
    withEffect.openingEffectEnabled = false;
    s.lidRotationAnimationUnits = {withEffect};
    state->storeDeviceState(s);
    EXPECT_EQ(state->screenScroll("d", "B", 1), 0.0);         // unknown screen of a known device
    EXPECT_TRUE(state->screenScrollUnits("d", "B").empty());
    EXPECT_EQ(state->lidRotation("d", 1), 1.0);               // units exist: the base is not used
    EXPECT_FALSE(state->lidOpeningEffectEnabled("d", 1));     // governed before the unit by its flag
    s.lidRotationAnimationUnits[0].openingEffectEnabled.reset();
    state->storeDeviceState(s);
    EXPECT_TRUE(state->lidOpeningEffectEnabled("d", 7));      // unset: the device decides
}

TEST_F(SpanTest, UnitsByDeviceAreSortedAndHoldOnlyDevicesWithPrimaryUnits) {
    // "d" is shown; "e" is stored with units stored out of order; "f" has scroll units only on an
    // additional screen; "g" has a state but no units.
    auto later = unit<DeviceLevitationUnit>(4, 1, 0, 1), earlier = unit<DeviceLevitationUnit>(1, 1, 0, 1);
    auto tieA = unit<DeviceLidRotationUnit>(2, 1, 0, 1), tieB = unit<DeviceLidRotationUnit>(2, 1, 0, 1);
    tieA.id = *Uuid::fromString("00000000-0000-0000-0000-00000000000A");
    tieB.id = *Uuid::fromString("00000000-0000-0000-0000-00000000000B");
    DeviceState e;
    e.id = "e";
    e.levitationAnimationUnits = {later, earlier};
    e.lidRotationAnimationUnits = {tieB, tieA};
    e.screenScrollAnimationUnits = {unit<DeviceScreenScrollUnit>(3, 1, 0, 1), unit<DeviceScreenScrollUnit>(0, 1, 0, 1)};
    state->storeDeviceState(e);
    DeviceState f;
    f.id = "f";
    f.additionalScreens["B"].scrollUnits = {unit<DeviceScreenScrollUnit>(0, 1, 0, 1)};
    state->storeDeviceState(f);
    DeviceState g;
    g.id = "g";
    state->storeDeviceState(g);
    state->setShownDevices({});

    const auto levitation = state->levitationUnitsByDevice();
    ASSERT_EQ(levitation.size(), 1u);
    EXPECT_EQ(spans(levitation.at("e")), (Spans{{1, 2}, {4, 5}}));
    const auto lids = state->lidRotationUnitsByDevice();
    ASSERT_EQ(lids.size(), 1u);
    ASSERT_EQ(lids.at("e").size(), 2u);
    EXPECT_EQ(lids.at("e")[0].id, tieA.id);
    EXPECT_EQ(lids.at("e")[1].id, tieB.id);
    const auto scrolls = state->screenScrollUnitsByDevice();
    ASSERT_EQ(scrolls.size(), 1u);  // "f" scrolls only on an additional screen
    EXPECT_EQ(spans(scrolls.at("e")), (Spans{{0, 1}, {3, 4}}));
    // The stored order is left as it was.
    EXPECT_EQ(state->values().deviceStates.at("e").levitationAnimationUnits[0].start, 4);
}

TEST_F(SpanTest, ApplyWritesLidJointsAndLevitationUnlessPlayersRun) {
    step([&] { state->setLidRotationUnits({unit<DeviceLidRotationUnit>(0, 2, 0, 2)}, "d"); });
    state->applyLidRotation(5);
    EXPECT_EQ(device->hingeAngle, 2.0);
    ASSERT_EQ(device->jointAngles.size(), 1u);
    EXPECT_EQ(device->jointAngles[0], 4.5);  // multiplier 2, offset 0.5
    device->joints.reset();                  // joints that do not resolve: nothing turns
    device->hingeAngle.reset();
    state->applyLidRotation(5);
    EXPECT_FALSE(device->hingeAngle);

    state->mutableValues().animSubState.animationsShouldBeActive = true;
    state->setAnimationState(PivoraState::AnimationStates::playback);
    state->applyLevitation(1);
    EXPECT_FALSE(device->artboardLevitation);
    state->setAnimationState(PivoraState::AnimationStates::paused);
    state->applyLevitation(1);
    EXPECT_EQ(device->artboardLevitation, state->values().artboardLevitation);
}

// ---- lid rotation ------------------------------------------------------------------------------

TEST_F(SpanTest, LidAddCutsTheUnitItStartsInAndUndoRestoresIt) {
    step([&] { state->setLidRotationUnits({unit<DeviceLidRotationUnit>(1, 3, 0, 1), unit<DeviceLidRotationUnit>(4.5, 1.5, 1, 0)}, "d"); });
    hub->posted.clear();
    std::optional<DeviceLidRotationUnit> added;
    step([&] { added = state->addLidRotationUnit("d", 2, 0.3, 0.3, 3); });
    ASSERT_TRUE(added);
    EXPECT_EQ(spans(state->lidRotationUnits("d")), (Spans{{1, 2}, {2, 4.5}, {4.5, 6}}));
    EXPECT_EQ(added->easingName, "Default");
    EXPECT_EQ(hub->undo->undoActionName(), "Add Rotation");
    auto posted = postedNamed("rs.deviceLidRotationAnimationUnitsChanged");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(posted[0].userInfo.at("deviceID")), "d");

    hub->undo->undo();
    EXPECT_EQ(spans(state->lidRotationUnits("d")), (Spans{{1, 4}, {4.5, 6}}));
    hub->undo->redo();
    EXPECT_EQ(state->lidRotationUnits("d")[1].id, added->id);
}

TEST_F(SpanTest, AddCutRulesDifferByKind) {
    // A unit cut to 0.00005 s is removed for lid, scroll and focus blur, and kept for levitation.
    step([&] { state->setLidRotationUnits({unit<DeviceLidRotationUnit>(1, 3, 0, 1)}, "d"); });
    step([&] { state->addLidRotationUnit("d", 1.00005, 0, 0, 1); });
    EXPECT_EQ(state->lidRotationUnits("d").size(), 1u);

    step([&] { state->setScreenScrollUnits({unit<DeviceScreenScrollUnit>(1, 3, 0, 1)}, "d"); });
    step([&] { state->addScreenScrollUnit("d", std::nullopt, 1.00005, 0, 0, 1); });
    EXPECT_EQ(state->screenScrollUnits("d", std::nullopt).size(), 1u);

    step([&] { state->setLevitationUnits({unit<DeviceLevitationUnit>(1, 3, 0, 1)}, "d", std::nullopt, "Add Levitation"); });
    step([&] { state->addLevitationUnit("d", 1.00005, 0, 0, 1); });
    EXPECT_EQ(state->levitationUnits("d").size(), 2u);

    FocusBlurUnit blur;
    blur.start = 1;
    blur.duration = 3;
    state->storeFocusBlurUnits({blur});
    step([&] { state->addFocusBlurUnit(1.00005, 1); });
    ASSERT_EQ(state->values().focusBlurUnits.size(), 1u);
    EXPECT_NE(state->values().focusBlurUnits[0].id, blur.id);
}

TEST_F(SpanTest, LidAddWithoutRoomChangesNothing) {
    step([&] { state->setLidRotationUnits({unit<DeviceLidRotationUnit>(4.5, 1, 0, 1)}, "d"); });
    hub->posted.clear();
    step([&] { EXPECT_FALSE(state->addLidRotationUnit("d", 4.49995, 0, 0, 3)); });
    EXPECT_FALSE(hub->undo->canUndo());
    EXPECT_TRUE(hub->posted.empty());
    std::optional<DeviceLidRotationUnit> atEnd;
    step([&] { atEnd = state->addLidRotationUnit("d", 10, 0, 0, 3); });
    ASSERT_TRUE(atEnd);
    EXPECT_NEAR(atEnd->start, 9.95, 1e-12);
    EXPECT_NEAR(atEnd->duration, 0.05, 1e-12);
}

TEST_F(SpanTest, LidStoreClampsToTheDeviceLimitsButUndoDoesNot) {
    device->meta.lidConfig->minRotation = 0;
    device->meta.lidConfig->maxRotation = 2;
    auto raw = unit<DeviceLidRotationUnit>(0, 1, -1, std::nan(""));
    step([&] { state->setLidRotationUnits({raw}, "d"); });
    auto stored = state->lidRotationUnits("d");
    EXPECT_EQ(stored[0].startRotation, 0);
    EXPECT_EQ(stored[0].endRotation, 0);  // not a number becomes the minimum

    DeviceState snapshot = state->currentDeviceState("d");
    snapshot.lidRotationAnimationUnits = {unit<DeviceLidRotationUnit>(0, 1, 5, 6)};
    state->restoreLidRotationState(snapshot);
    EXPECT_EQ(state->lidRotationUnits("d")[0].endRotation, 6);

    device->meta.lidConfig->minRotation = 3;  // limits out of order: no clamping
    step([&] { state->setLidRotationUnits({unit<DeviceLidRotationUnit>(0, 1, 5, 6)}, "d"); });
    EXPECT_EQ(state->lidRotationUnits("d")[0].endRotation, 6);
}

TEST_F(SpanTest, LidChangeRetimeGroupAndRemove) {
    auto a = unit<DeviceLidRotationUnit>(2, 1, 0, 1), b = unit<DeviceLidRotationUnit>(5, 1, 1, 0);
    step([&] { state->setLidRotationUnits({a, b}, "d"); });
    auto& undo = *hub->undo;

    step([&] { state->changeLidRotationUnit(state->lidRotationUnits("d")[0]); });
    EXPECT_FALSE(undo.canUndo());  // unchanged: no step

    step([&] { state->changeLidRotationUnitTime(a, 0.5, 0.2); });
    EXPECT_EQ(undo.undoActionName(), "Change Rotation Time");
    EXPECT_EQ(spans(state->lidRotationUnits("d"))[0], (std::pair{2.5, 3.0}));

    EXPECT_FALSE(state->changeLidRotationUnitsTime("d", {a.id}, 1));
    const size_t steps = undo.undoCount();
    EXPECT_TRUE(state->changeLidRotationUnitsTime("d", {a.id, b.id}, 0));
    EXPECT_EQ(undo.undoCount(), steps);
    step([&] { EXPECT_TRUE(state->changeLidRotationUnitsTime("d", {a.id, b.id}, 100)); });
    EXPECT_EQ(undo.undoActionName(), "Change Rotations Time");
    EXPECT_EQ(spans(state->lidRotationUnits("d")), (Spans{{6.5, 7}, {9, 10}}));

    step([&] { state->removeLidRotationUnits({}, "d"); });
    EXPECT_EQ(undo.undoActionName(), "Change Rotations Time");
    step([&] { state->removeLidRotationUnits({Uuid::random()}, "d"); });
    EXPECT_EQ(undo.undoActionName(), "Remove Rotation");  // registered even when nothing matched
    EXPECT_EQ(state->lidRotationUnits("d").size(), 2u);
}

// ---- screen scroll -----------------------------------------------------------------------------

TEST_F(SpanTest, ScrollAddOnAnAdditionalScreenIgnoresThePrimaryScreen) {
    DeviceState s = state->currentDeviceState("d");
    s.screenScrollAnimationUnits = {unit<DeviceScreenScrollUnit>(2, 5, 0, 1)};
    auto b1 = unit<DeviceScreenScrollUnit>(1, 3, 0, 1), b2 = unit<DeviceScreenScrollUnit>(4.5, 1.5, 0, 1);
    b1.screenID = b2.screenID = "B";
    s.setScreenScrollUnits({b1, b2}, "B");
    s.setScreenContentUnits({}, "B");
    state->storeDeviceState(s);
    step([&] { EXPECT_TRUE(state->addScreenScrollUnit("d", "B", 2, 0, 100, 3)); });
    EXPECT_EQ(hub->undo->undoActionName(), "Add Screen Scroll");
    EXPECT_EQ(spans(state->screenScrollUnits("d", "B")), (Spans{{1, 2}, {2, 4.5}, {4.5, 6}}));
    EXPECT_EQ(spans(state->screenScrollUnits("d", std::nullopt)), (Spans{{2, 7}}));
    EXPECT_EQ(postedNamed("rs.deviceScreenScrollAnimationUnitsChanged").size(), 1u);

    hub->undo->undo();
    EXPECT_EQ(spans(state->screenScrollUnits("d", "B")), (Spans{{1, 4}, {4.5, 6}}));

    step([&] { EXPECT_TRUE(state->addScreenScrollUnit("d", "C", 1, 0, 1, 1)); });  // a new screen gets an entry
    EXPECT_EQ(state->values().deviceStates.at("d").additionalScreens.at("C").baseScroll, 0);
}

TEST_F(SpanTest, ScrollGroupMoveIsLimitedByEachScreen) {
    DeviceState s = state->currentDeviceState("d");
    auto pBefore = unit<DeviceScreenScrollUnit>(0, 1, 0, 1), p = unit<DeviceScreenScrollUnit>(2, 1, 0, 1);
    auto b = unit<DeviceScreenScrollUnit>(5, 1, 0, 1), bAfter = unit<DeviceScreenScrollUnit>(6.5, 1.5, 0, 1);
    b.screenID = bAfter.screenID = "B";
    s.screenScrollAnimationUnits = {pBefore, p};
    s.setScreenScrollUnits({b, bAfter}, "B");
    state->storeDeviceState(s);
    auto range = state->selectedScreenScrollSpan("d", {p.id, b.id});
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(range->first, -1);
    EXPECT_DOUBLE_EQ(range->second, 0.5);
    step([&] { EXPECT_TRUE(state->changeScreenScrollUnitsTime("d", {p.id, b.id}, 2)); });
    EXPECT_EQ(hub->undo->undoActionName(), "Change Screen Scrolls Time");
    EXPECT_EQ(state->screenScrollUnits("d", std::nullopt)[1].start, 2.5);
    EXPECT_EQ(state->screenScrollUnits("d", "B")[0].start, 5.5);
    EXPECT_FALSE(state->changeScreenScrollUnitsTime("nobody", {p.id, b.id}, 1));
}

TEST_F(SpanTest, ScrollRemoveAndChange) {
    auto a = unit<DeviceScreenScrollUnit>(0, 2, 0, 100), b = unit<DeviceScreenScrollUnit>(3, 1, 0, 1);
    b.screenID = "B";
    DeviceState s = state->currentDeviceState("d");
    s.screenScrollAnimationUnits = {a};
    s.setScreenScrollUnits({b}, "B");
    state->storeDeviceState(s);
    step([&] { state->removeScreenScrollUnits({}, "d"); });
    EXPECT_FALSE(hub->undo->canUndo());
    step([&] { state->changeScreenScrollUnit(a); });
    EXPECT_FALSE(hub->undo->canUndo());  // identical: nothing
    step([&] { state->removeScreenScrollUnits({a.id, b.id}, "d"); });
    EXPECT_EQ(hub->undo->undoActionName(), "Remove Screen Scroll");
    EXPECT_TRUE(state->screenScrollUnits("d", std::nullopt).empty());
    EXPECT_TRUE(state->screenScrollUnits("d", "B").empty());
    hub->undo->undo();
    EXPECT_EQ(state->screenScrollUnits("d", "B").size(), 1u);
}

TEST_F(SpanTest, ScrollValueEditsMoveSelectedEdgesAndTheirNeighbours) {
    auto a = unit<DeviceScreenScrollUnit>(0, 2, 0, 100), b = unit<DeviceScreenScrollUnit>(2, 2, 100, 300);
    auto select = [&](std::vector<DeviceScreenScrollUnitEdgeSelection> edges) {
        state->mutableValues().selectedDeviceScreenScrollUnitEdgeSelections["d"] = std::move(edges);
    };
    step([&] { state->setScreenScrollUnits({a, b}, "d"); });
    select({{a.id, false, true}});
    step([&] { state->setScreenScroll(150, "d", std::nullopt, 0); });
    auto units = state->screenScrollUnits("d", std::nullopt);
    EXPECT_EQ(units[0].endScroll, 150);
    EXPECT_EQ(units[1].startScroll, 150);
    EXPECT_EQ(hub->undo->undoActionName(), "Change Screen Scroll");

    select({{a.id, true, false}});
    step([&] { state->setSelectedScreenScrollEdges(40, "d", std::nullopt); });
    EXPECT_EQ(state->screenScrollUnits("d", std::nullopt)[0].startScroll, 40);
    EXPECT_EQ(state->baseScreenScroll("d"), 40.0);

    select({{a.id, true, true}});
    state->mutableValues().deviceStates["d"].screenScrollAnimationUnits = {a, b};
    state->storeSceneTime(1);
    step([&] { state->setSelectedScreenScrollEdges(80, "d", std::nullopt); });
    units = state->screenScrollUnits("d", std::nullopt);
    EXPECT_NEAR(units[0].startScroll, 30, 0.05);
    EXPECT_NEAR(units[0].endScroll, 130, 0.05);

    auto& stored = state->mutableValues().deviceStates["d"].screenScrollAnimationUnits;
    stored = {a, b};
    stored[0].endScroll = 120;
    stored[1].startScroll = 120.00005;
    select({{a.id, false, true}, {b.id, true, false}});
    EXPECT_EQ(state->selectedScreenScrollEdgeValue("d", std::nullopt), 120.0);
    stored[1].startScroll = 121;
    EXPECT_FALSE(state->selectedScreenScrollEdgeValue("d", std::nullopt));
    EXPECT_FALSE(state->selectedScreenScrollEdgeValue("d", "B"));  // selections of another screen
}

// ---- levitation --------------------------------------------------------------------------------

TEST_F(SpanTest, LevitationAddMovesBehindEqualStartsAndLinksNeighbours) {
    step([&] {
        state->setLevitationUnits({unit<DeviceLevitationUnit>(1, 3, 0, 1), unit<DeviceLevitationUnit>(4.5, 1.5, 1, 0)},
                                  "d", std::nullopt, "Change Levitation");
    });
    step([&] { state->addLevitationUnit("d", 2, 0.2, 0.8, 3); });
    auto units = state->levitationUnits("d");
    EXPECT_EQ(spans(units), (Spans{{1, 2}, {2, 4.5}, {4.5, 6}}));
    EXPECT_EQ(units[0].endLevitation, 0.2);
    EXPECT_EQ(units[2].startLevitation, 0.8);
    EXPECT_EQ(hub->undo->undoActionName(), "Add Levitation");
    hub->undo->undo();
    for (double t : {4.5, 4.50005}) {
        std::optional<DeviceLevitationUnit> added;
        step([&] { added = state->addLevitationUnit("d", t, 0, 0, 3); });
        ASSERT_TRUE(added);
        EXPECT_EQ(added->start, 6);
        EXPECT_EQ(added->duration, 3);
        hub->undo->undo();
    }
    std::optional<DeviceLevitationUnit> behind;
    step([&] { behind = state->addLevitationUnit("d", 1, 0, 0, 3); });
    ASSERT_TRUE(behind);
    EXPECT_EQ(behind->start, 4);
    EXPECT_EQ(behind->duration, 0.5);
}

TEST_F(SpanTest, LevitationRemoveKeepsTheShownValueAndStoresOnlyChanges) {
    step([&] { state->setLevitationUnits({unit<DeviceLevitationUnit>(0, 2, 0.4, 0.8)}, "d", 0.1, "Change Levitation"); });
    state->storeSceneTime(1);
    const double shown = state->levitation("d", 1);
    step([&] { state->removeLevitationUnits({state->levitationUnits("d")[0].id}, "d"); });
    EXPECT_EQ(hub->undo->undoActionName(), "Remove Levitation");
    EXPECT_EQ(state->values().deviceStates.at("d").baseLevitation, shown);
    hub->undo->undo();
    EXPECT_EQ(state->values().deviceStates.at("d").baseLevitation, 0.1);
    EXPECT_EQ(state->levitationUnits("d").size(), 1u);

    // A group move by 0 stores once (the base becomes present), then never again.
    DeviceState fresh = state->currentDeviceState("e");
    auto a = unit<DeviceLevitationUnit>(0, 1, 0, 1), b = unit<DeviceLevitationUnit>(2, 1, 0, 1);
    a.deviceID = b.deviceID = "e";
    fresh.levitationAnimationUnits = {a, b};
    state->storeDeviceState(fresh);
    const size_t before = hub->undo->undoCount();
    step([&] { EXPECT_TRUE(state->changeLevitationUnitsTime("e", {a.id, b.id}, 0)); });
    EXPECT_EQ(hub->undo->undoCount(), before + 1);
    EXPECT_EQ(state->values().deviceStates.at("e").baseLevitation, state->values().artboardLevitation);
    step([&] { EXPECT_TRUE(state->changeLevitationUnitsTime("e", {a.id, b.id}, 0)); });
    EXPECT_EQ(hub->undo->undoCount(), before + 1);
}

TEST_F(SpanTest, LevitationValueEditShiftsLinkedEdges) {
    auto a = unit<DeviceLevitationUnit>(0, 2, 0.2, 0.4), b = unit<DeviceLevitationUnit>(3, 2, 0.4, 0.9);
    step([&] { state->setLevitationUnits({a, b}, "d", std::nullopt, "Change Levitation"); });
    state->mutableValues().selectedDeviceLevitationUnitEdgeSelections["d"] = {{a.id, false, true}};
    step([&] { state->setLevitation(0.5, "d", 0); });
    auto units = state->levitationUnits("d");
    EXPECT_NEAR(units[0].endLevitation, 0.5, 1e-12);
    EXPECT_NEAR(units[1].startLevitation, 0.5, 1e-12);
    EXPECT_EQ(state->values().deviceStates.at("d").baseLevitation, 0.2);

    // Manual mode without a selected edge only previews.
    state->mutableValues().selectedDeviceLevitationUnitEdgeSelections.clear();
    const size_t steps = hub->undo->undoCount();
    step([&] { state->setLevitation(0.7, "d", 1); });
    EXPECT_EQ(hub->undo->undoCount(), steps);
    EXPECT_EQ(device->artboardLevitation, 0.7);
    EXPECT_NEAR(state->levitationUnits("d")[0].endLevitation, 0.5, 1e-12);
}

// ---- focus blur --------------------------------------------------------------------------------

TEST_F(SpanTest, FocusBlurAddSqueezesTimingsAndSelectsTheNewEnd) {
    FocusBlurUnit first, second;
    first.start = 1, first.duration = 3, first.startFocusDistance = 1, first.endFocusDistance = 4;
    first.easingName = "Linear";
    second.start = 4.5, second.duration = 1.5;
    state->storeFocusBlurUnits({first, second});
    const auto at2 = *state->focusBlur(2);
    std::optional<FocusBlurUnit> added;
    step([&] { added = state->addFocusBlurUnit(2, 3); });
    ASSERT_TRUE(added);
    EXPECT_EQ(added->start, 2);
    EXPECT_EQ(added->duration, 2.5);
    EXPECT_EQ(added->startFocusDistance, at2.first);
    EXPECT_EQ(hub->undo->undoActionName(), "Add Focus Blur");
    const auto& units = state->values().focusBlurUnits;
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].duration, 1);
    EXPECT_EQ(units[0].propertyTimings[0]->start, 1);
    EXPECT_EQ(units[0].propertyTimings[0]->duration, 1);
    ASSERT_EQ(state->values().selectedFocusBlurUnitEdgeSelections.size(), 1u);
    EXPECT_TRUE(state->values().selectedFocusBlurUnitEdgeSelections[0].end);
    EXPECT_FALSE(state->values().selectedFocusBlurUnitEdgeSelections[0].start);
    hub->undo->undo();
    EXPECT_EQ(state->values().focusBlurUnits.size(), 2u);
}

TEST_F(SpanTest, FocusBlurWithoutUnitsStartsFromTheCamera) {
    CameraConfig config = state->values().cameraConfig;
    config.focus.focusDistance = 3;
    config.focus.fStop = 2.8;
    step([&] { state->setCameraConfig(config); });
    std::optional<FocusBlurUnit> added;
    step([&] { added = state->addFocusBlurUnit(0, 1); });
    ASSERT_TRUE(added);
    EXPECT_EQ(added->startFocusDistance, 3);
    EXPECT_EQ(added->startBlurAmount, 0);
}

TEST_F(SpanTest, FocusBlurRetimesMoveAndStretchTimings) {
    FocusBlurUnit u;
    u.start = 2, u.duration = 4;
    u.propertyTimings = {TimelinePropertyTiming::make("t", "focus.blur", 3, 1)};
    state->storeFocusBlurUnits({u});
    step([&] { state->changeFocusBlurUnitTime(u, 2, std::nullopt); });
    EXPECT_EQ(hub->undo->undoActionName(), "Change Focus Blur Time");
    auto stored = state->values().focusBlurUnits[0];
    EXPECT_EQ(stored.start, 4);
    EXPECT_DOUBLE_EQ(stored.propertyTimings[1]->start, 4.5);
    EXPECT_DOUBLE_EQ(stored.propertyTimings[1]->duration, 0.5);
    hub->undo->undo();

    FocusBlurUnit next;
    next.start = 8, next.duration = 1;
    state->storeFocusBlurUnits({u, next});
    TimelinePropertyUnit p{"t", std::nullopt, "blurAmount", 2, 6, 3, 4};
    step([&] { state->changeFocusBlurPropertyTime(p, std::nullopt, 3.5); });
    stored = state->values().focusBlurUnits[0];
    EXPECT_DOUBLE_EQ(stored.start + stored.duration, 7.5);
    step([&] { state->changeFocusBlurPropertyTime(p, std::nullopt, 5); });
    stored = state->values().focusBlurUnits[0];
    EXPECT_DOUBLE_EQ(stored.start + stored.duration, 8);
    const size_t steps = hub->undo->undoCount();
    step([&] { state->changeFocusBlurPropertyTime(p, std::nullopt, 0.00005); });
    EXPECT_EQ(hub->undo->undoCount(), steps);
}

TEST_F(SpanTest, FocusBlurValuesLensEditsAndRemoval) {
    FocusBlurUnit u, v;
    u.start = 2, u.duration = 4, u.startBlurAmount = 0, u.endBlurAmount = 100, u.easingName = "Linear";
    u.propertyTimings = {TimelinePropertyTiming::make("t", "focus.blur", 3, 1)};
    v.start = 7, v.duration = 1;
    state->storeFocusBlurUnits({u, v});
    EXPECT_NEAR(state->focusBlur(2.5)->second, 0, 1e-4);
    EXPECT_NEAR(state->focusBlur(4.5)->second, 100, 1e-4);
    EXPECT_EQ(state->focusBlur(6)->second, 100);

    state->mutableValues().selectedFocusBlurUnitEdgeSelections = {{u.id, false, true}};
    step([&] { state->applyLensValuesToSelectedFocusBlurEdges(3.0, std::nullopt); });
    EXPECT_EQ(hub->undo->undoActionName(), "Change Focus Blur");
    EXPECT_EQ(state->values().focusBlurUnits[0].endFocusDistance, 3);
    EXPECT_EQ(state->values().focusBlurUnits[1].startFocusDistance, 3);
    EXPECT_EQ(state->values().focusBlurUnits[0].endBlurAmount, 100);

    const size_t steps = hub->undo->undoCount();
    step([&] { state->removeFocusBlurUnits({}); });
    EXPECT_EQ(hub->undo->undoCount(), steps);
    step([&] { state->removeFocusBlurUnits({Uuid::random()}); });
    EXPECT_EQ(hub->undo->undoActionName(), "Remove Focus Blur");
    EXPECT_EQ(state->values().focusBlurUnits.size(), 2u);
}

TEST_F(SpanTest, FocusBlurPreviewWritesTheLensWithoutUndo) {
    state->syncFocusBlurPreview(4, 100);
    EXPECT_EQ(state->values().cameraConfig.focus.focusDistance, 4);
    EXPECT_NEAR(state->values().cameraConfig.focus.fStop, 0.001, 1e-12);
    EXPECT_FALSE(hub->undo->canUndo());
    const auto config = state->values().cameraConfig;
    state->syncFocusBlurPreview(4, 100.00005);
    EXPECT_EQ(state->values().cameraConfig, config);
}

// ---- old documents -----------------------------------------------------------------------------

KeyframeList legacyKeyframes(std::vector<double> durations, std::vector<std::optional<double>> lid,
                             std::vector<std::optional<double>> scroll) {
    KeyframeList keyframes;
    for (size_t i = 0; i < durations.size(); ++i) {
        auto k = Keyframe::make();
        k->duration.set(durations[i]);
        k->legacyMigrationValues = std::make_shared<LegacyKeyframeMigrationValues>();
        k->legacyMigrationValues->lidOpenness = lid[i];
        k->legacyMigrationValues->screenshotScroll = scroll[i];
        keyframes.push_back(k);
    }
    return keyframes;
}

TEST_F(SpanTest, LegacyLidAndScrollKeyframesBecomeUnitsOnce) {
    auto other = std::make_shared<SpanDevice>("e");
    other->meta.lidConfig = RotatableLidSettings{};
    auto noLid = std::make_shared<SpanDevice>("f");
    noLid->meta.supportsScreenScroll = false;
    state->setShownDevices({device, other, noLid});
    const auto original = legacyKeyframes({2, 3, 1}, {0.0, 1.2, 1.2}, {0.0, 400.0, 400.0});
    state->setKeyframes(original);
    hub->posted.clear();

    state->migrateLegacyLidRotationKeyframes();
    auto d = state->lidRotationUnits("d"), e = state->lidRotationUnits("e");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(spans(d), (Spans{{0, 2}}));
    EXPECT_EQ(d[0].endRotation, 1.2);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NE(d[0].id, e[0].id);
    EXPECT_TRUE(state->lidRotationUnits("f").empty());
    EXPECT_NE(state->values().keyframes[0], original[0]);  // replaced by copies
    EXPECT_EQ(state->values().keyframes[0]->legacyMigrationValues, original[0]->legacyMigrationValues);
    EXPECT_FALSE(hub->undo->canUndo());

    state->migrateLegacyScreenScrollKeyframes();
    auto scroll = state->screenScrollUnits("d", std::nullopt);
    ASSERT_EQ(scroll.size(), 1u);
    EXPECT_EQ(scroll[0].endScroll, 400);
    EXPECT_TRUE(state->screenScrollUnits("f", std::nullopt).empty());
    EXPECT_EQ(postedNamed("rs.deviceScreenScrollAnimationUnitsChanged").size(), 1u);

    const auto keyframes = state->values().keyframes;
    state->migrateLegacyLidRotationKeyframes();
    state->migrateLegacyScreenScrollKeyframes();
    EXPECT_EQ(state->values().keyframes, keyframes);  // nothing twice
    EXPECT_EQ(state->lidRotationUnits("d").size(), 1u);
}

TEST_F(SpanTest, LegacyKeyframesWithoutChangesAreLeftAlone) {
    const auto original = legacyKeyframes({0.00005, 3}, {0.0, 1.0}, {std::nullopt, std::nullopt});
    state->setKeyframes(original);
    state->migrateLegacyLidRotationKeyframes();
    EXPECT_TRUE(state->lidRotationUnits("d").empty());
    EXPECT_EQ(state->values().keyframes, original);
}

TEST_F(SpanTest, LegacyLevitationAndFocusKeyframesBecomeUnits) {
    SpanSceneAccess::shared().artboardLevitationScale = [](const PivoraState&) { return 0.1; };
    state->mutableValues().artboard = SketchArtboard{};
    KeyframeList keyframes;
    const double levitations[] = {0.4, 0.4, 1.0};
    const double durations[] = {2, 3, 1};
    const double distances[] = {1.0, 1.00005, 3.0};
    for (int i = 0; i < 3; ++i) {
        auto k = Keyframe::make();
        k->duration.set(durations[i]);
        k->artboardItemLevitation = levitations[i];
        k->fStop = 2.8;
        k->focusDistance = distances[i];
        keyframes.push_back(k);
    }
    state->setKeyframes(keyframes);
    state->migrateKeyframeLevitationToUnits();
    auto units = state->levitationUnits("d");
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(spans(units), (Spans{{2, 5}}));
    EXPECT_NEAR(units[0].startLevitation, 4, 1e-12);
    EXPECT_NEAR(units[0].endLevitation, 10, 1e-12);
    EXPECT_EQ(state->values().deviceStates.at("d").baseLevitation, state->values().artboardLevitation);

    state->migrateCameraKeyframeFocusToUnits();
    const auto& blur = state->values().focusBlurUnits;
    ASSERT_EQ(blur.size(), 1u);  // the first pair changes by less than 1e-4
    EXPECT_EQ(blur[0].start, 2);
    EXPECT_EQ(blur[0].endFocusDistance, 3);
    EXPECT_EQ(blur[0].startBlurAmount, 0);
}

TEST_F(SpanTest, LegacyPerDeviceValuesFillDeviceStates) {
    auto second = std::make_shared<SpanDevice>("s");
    device->meta.supportsScreenScroll = false;
    state->setShownDevices({device, second});
    state->mutableValues().deviceStates.clear();
    LegacyPerDeviceValues legacy;
    legacy.screenshotScroll = 120;
    auto late = unit<DeviceLidRotationUnit>(5, 1, 0, 1), early = unit<DeviceLidRotationUnit>(1, 1, 0, 1);
    late.deviceID = early.deviceID = "x";
    legacy.deviceLidRotationUnits["x"] = {late, early};
    legacy.deviceLidRotations["x"] = 0.7;
    state->applyLegacyPerDeviceValues(legacy);
    const auto& states = state->values().deviceStates;
    EXPECT_FALSE(states.count("d"));
    EXPECT_EQ(states.at("s").baseScreenScroll, 120.0);
    EXPECT_EQ(states.at("x").baseLidRotation, 0.7);
    EXPECT_EQ(states.at("x").lidRotationAnimationUnits[0].id, early.id);

    const auto before = state->values().deviceStates.size();
    legacy.deviceLidRotations["y"] = 1;
    state->applyLegacyPerDeviceValues(legacy);  // the document has states now: ignored
    EXPECT_EQ(state->values().deviceStates.size(), before);
}

}  // namespace
}  // namespace pivora::test
