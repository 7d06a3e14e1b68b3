#include "timeline/TimelineState.h"

#include <gtest/gtest.h>

using namespace pivora;

namespace {

// Records the controller calls and stores values back into the state, as the controller does.
struct RecordingDelegate : TimelineStateDelegate {
    TimelineState* state = nullptr;
    std::vector<std::string> calls;
    TimelineDocument* timelineDocument() override { return nullptr; }
    void setAnimationSelections(const std::vector<TimelineAnimationSelection>& v) override {
        calls.push_back("animationSelections");
        state->animationSelections.set(v);
    }
    void setAnimationEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>& v) override {
        calls.push_back("animationEdgeSelections");
        state->animationEdgeSelections.set(v);
    }
    void setSelectedText2DUnits(const UuidSet&) override { calls.push_back("text2D"); }
    void setText2DUnitEdgeSelections(const std::vector<Text2DUnitEdgeSelection>&) override { calls.push_back("text2DEdges"); }
    void setAudioUnitSelections(const UuidSet&) override { calls.push_back("audio"); }
    void setFocusBlurUnitSelections(const UuidSet&) override { calls.push_back("focusBlur"); }
    void setFocusBlurUnitEdgeSelections(const std::vector<FocusBlurUnitEdgeSelection>&) override { calls.push_back("focusBlurEdges"); }
    void setDeviceAnimationSelections(const std::vector<TimelineAnimationSelection>&, const std::string& d) override {
        calls.push_back("deviceAnimation " + d);
    }
    void setDeviceAnimationEdgeSelections(const std::vector<TimelineAnimationEdgeSelection>&, const std::string& d) override {
        calls.push_back("deviceAnimationEdges " + d);
    }
    void setDeviceLidRotationUnitSelections(const UuidSet& v, const std::string& d) override {
        calls.push_back("lid " + d + " " + std::to_string(v.size()));
    }
    void setDeviceLidRotationUnitEdgeSelections(const std::vector<DeviceLidRotationUnitEdgeSelection>&, const std::string& d) override {
        calls.push_back("lidEdges " + d);
    }
    void setDeviceLevitationUnitSelections(const UuidSet& v, const std::string& d) override {
        calls.push_back("levitation " + d + " " + std::to_string(v.size()));
    }
    void setDeviceLevitationUnitEdgeSelections(const std::vector<DeviceLevitationUnitEdgeSelection>&, const std::string& d) override {
        calls.push_back("levitationEdges " + d);
    }
    void setDeviceScreenScrollUnitSelections(const UuidSet&, const std::string& d) override { calls.push_back("scroll " + d); }
    void setDeviceScreenScrollUnitEdgeSelections(const std::vector<DeviceScreenScrollUnitEdgeSelection>&, const std::string& d) override {
        calls.push_back("scrollEdges " + d);
    }
    void setDeviceScreenContentSelections(const UuidSet&, const std::string& d) override { calls.push_back("content " + d); }
    void setDeviceScreenContentEdgeSelections(const std::vector<DeviceScreenContentUnitEdgeSelection>&, const std::string& d) override {
        calls.push_back("contentEdges " + d);
    }
    void selectDeviceFromTimeline(const std::string& d) override { calls.push_back("selectDevice " + d); }
    void selectDeviceScreen(const std::string&, const std::optional<std::string>&) override {}
    void deleteSelection() override { calls.push_back("delete"); }
    void reloadTracks() override { calls.push_back("reload"); }
    void syncCanvasToPlayhead() override {}
    void scrubScene(double) override {}
    void updatePlayState(TimelineDocument::PlayMode, double) override {}
    bool moveSelectedLevitationUnits(const std::string&, const DeviceLevitationUnit&, double by) override {
        calls.push_back("groupMove " + std::to_string(by));
        return false;
    }
};

struct TimelineStateTest : ::testing::Test {
    void SetUp() override {
        delegate->state = &state;
        state.delegate = delegate;
        state.automaticKeyframeWriting.set(false);
    }
    TimelineState state;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

DeviceLidRotationUnit lidUnit(const std::string& device, double start) {
    DeviceLidRotationUnit u;
    u.deviceID = device;
    u.start = start;
    u.duration = 1;
    return u;
}

}  // namespace

TEST_F(TimelineStateTest, NestedTransactionsPublishOnceAndUnchangedOnesNotAtAll) {
    const Uuid a = Uuid::random();
    state.applySelectionUpdate(true, [&] {
        state.storeLidRotationUnitSelection({a}, "A");
        state.applySelectionUpdate(true, [&] { state.setAnimationSelections({{{0, 1}}}); });
        EXPECT_TRUE(delegate->calls.empty());  // the inner transaction publishes nothing
    });
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"animationSelections", "lid A 1"}));
    delegate->calls.clear();
    state.applySelectionUpdate(true, [] {});
    EXPECT_TRUE(delegate->calls.empty());
    // Removing the last selection forwards the empty set although the map no longer has the device.
    state.applySelectionUpdate(true, [&] { state.storeLidRotationUnitSelection({}, "A"); });
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"lid A 0"}));
}

TEST_F(TimelineStateTest, ForwardingSettersOnlyOutsideTransactionsAndOnChange) {
    state.setAnimationEdgeSelections({{{0, 1}, true, false}});
    state.setAnimationEdgeSelections({{{0, 1}, true, false}});
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"animationEdgeSelections"}));
    state.delegate.reset();
    state.setAnimationEdgeSelections({});  // still changes without a delegate
    EXPECT_TRUE(state.animationEdgeSelections->empty());
}

TEST_F(TimelineStateTest, ClearingCompetingSelectionsKeepsTheOwnerOnly) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    state.storeLidRotationUnitSelection({a}, "A");
    state.deviceLidRotationUnitSelectionAnchor["A"] = a;
    state.storeLevitationUnitSelection({b}, "A");
    state.storeLidRotationUnitSelection({c}, "B");
    state.audioUnitSelections.set({c});
    state.applySelectionUpdate(true, [&] {
        state.clearCompetingSelections(TimelineSelectionOwner::device("A", DeviceTimelineContentScope::lidRotation));
    });
    EXPECT_EQ(state.deviceLidRotationUnitSelections->at("A"), UuidSet{a});
    EXPECT_EQ(state.deviceLidRotationUnitSelectionAnchor.at("A"), a);
    EXPECT_FALSE(state.deviceLevitationUnitSelections->count("A"));
    EXPECT_FALSE(state.deviceLidRotationUnitSelections->count("B"));
    EXPECT_TRUE(state.audioUnitSelections->empty());
}

TEST_F(TimelineStateTest, ClearEdgeSelectionsRespectsTheWritingMode) {
    state.deviceLidRotationUnitEdgeSelections.set({{"A", {}}});  // only empty entries: nothing to clear
    state.clearEdgeSelections();
    EXPECT_TRUE(delegate->calls.empty());
    state.animationEdgeSelections.set({{{0, 1}, true, false}});
    state.automaticKeyframeWriting.set(true);
    state.clearEdgeSelections();
    EXPECT_FALSE(state.animationEdgeSelections->empty());
    state.automaticKeyframeWriting.set(false);
    state.clearEdgeSelections();
    EXPECT_TRUE(state.animationEdgeSelections->empty());
}

TEST_F(TimelineStateTest, BodyClicksWithModifiers) {
    DeviceTrackState track;
    track.id = "A";
    for (double s : {0.0, 1.0, 2.0, 3.0}) track.lidRotationAnimationUnits.push_back(lidUnit("A", s));
    state.deviceTracks.set({track});
    const auto& u = track.lidRotationAnimationUnits;
    state.shiftKeyActive = true;  // no anchor: only the clicked unit, the anchor stays absent
    state.handleLidRotationUnitClick(u[3], false);
    EXPECT_EQ(state.deviceLidRotationUnitSelections->at("A"), UuidSet{u[3].id});
    EXPECT_FALSE(state.deviceLidRotationUnitSelectionAnchor.count("A"));
    state.shiftKeyActive = false;
    state.handleLidRotationUnitClick(u[3], false);
    state.shiftKeyActive = true;
    state.handleLidRotationUnitClick(u[1], false);
    EXPECT_EQ(state.deviceLidRotationUnitSelections->at("A"), (UuidSet{u[1].id, u[2].id, u[3].id}));
    state.shiftKeyActive = false;
    state.commandKeyActive = true;
    state.handleLidRotationUnitClick(u[2], true);  // a click on a selected unit removes it
    EXPECT_EQ(state.deviceLidRotationUnitSelections->at("A"), (UuidSet{u[1].id, u[3].id}));
    state.storeLidRotationUnitSelection({u[0].id}, "A");
    state.handleLidRotationUnitClick(u[0], true);
    EXPECT_FALSE(state.deviceLidRotationUnitSelections->count("A"));
    EXPECT_FALSE(state.deviceLidRotationUnitSelectionAnchor.count("A"));
    EXPECT_EQ(unitRangeSelection({u[0].id}, Uuid::random(), u[0].id), UuidSet{u[0].id});
}

TEST_F(TimelineStateTest, EdgeClicksToggleWithShiftAndSelectTheDevice) {
    const auto unit = lidUnit("A", 0);
    state.selectLidRotationEdge(unit, false, true, false);
    state.shiftKeyActive = true;
    state.selectLidRotationEdge(unit, true, false, false);
    ASSERT_EQ(state.deviceLidRotationUnitEdgeSelections->at("A").size(), 1u);
    EXPECT_TRUE(state.deviceLidRotationUnitEdgeSelections->at("A")[0].start);
    EXPECT_TRUE(state.deviceLidRotationUnitEdgeSelections->at("A")[0].end);
    state.selectLidRotationEdge(unit, true, false, true);
    state.selectLidRotationEdge(unit, false, true, true);
    EXPECT_FALSE(state.deviceLidRotationUnitEdgeSelections->count("A"));
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "selectDevice A"), 4);
}

TEST_F(TimelineStateTest, PlayheadMovesClampAndClearEdgesOnlyWhenMoving) {
    state.totalDuration.set(5);
    state.animationEdgeSelections.set({{{0, 1}, true, false}});
    state.cameraKeyframeWritingHint.set(CameraKeyframeWritingHint{});
    state.movePlayhead(0, false, false);  // already there
    EXPECT_FALSE(state.animationEdgeSelections->empty());
    EXPECT_FALSE(state.cameraKeyframeWritingHint->has_value());
    state.movePlayhead(-3, false, false);
    EXPECT_EQ(state.playPosition(), 0);
    state.movePlayhead(9, false, false);
    EXPECT_EQ(state.playPosition(), 5);
    EXPECT_TRUE(state.animationEdgeSelections->empty());

    // Automatic writing keeps the edges under the playhead selected.
    state.automaticKeyframeWriting.set(true);
    state.animations.set({{0, 2}, {2, 4}});
    state.movePlayhead(2, false, false);
    EXPECT_EQ(state.animationEdgeSelections.get(),
              (std::vector<TimelineAnimationEdgeSelection>{{{0, 2}, false, true}, {{2, 4}, true, false}}));
}

TEST_F(TimelineStateTest, ScreenRowsAndNames) {
    DeviceTrackState track;
    track.id = "A";
    DeviceScreenScrollUnit primary, second, stray;
    second.screenID = "s2";
    stray.screenID = "nowhere";
    track.screenScrollAnimationUnits = {primary, second, stray};
    EXPECT_EQ(track.screenRows().size(), 1u);
    EXPECT_EQ(track.screenRows()[0].screenScrollAnimationUnits.size(), 1u);
    EXPECT_EQ(track.screenDisplayName(), "Screen");
    DeviceScreenMetadata s1, s2;
    s1.id = "s1";
    s1.name = "Main";
    s2.id = "s2";
    s2.name = "Cover";
    track.screenDefinitions = {s1, s2};
    const auto rows = track.screenRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].screenScrollAnimationUnits.size(), 1u);
    EXPECT_EQ(rows[1].screenDisplayName(), "Cover");
    track.screenID = "other";
    EXPECT_EQ(track.screenDisplayName(), "Main");
    auto prop = track;
    prop.hasScreenContent = false;
    EXPECT_TRUE(prop.screenRows().empty());
    EXPECT_FALSE(prop == track);
    EXPECT_FALSE(DeviceTimelineRevealRequest{} == DeviceTimelineRevealRequest{});
}

TEST_F(TimelineStateTest, NearestCameraEdgeForTheHint) {
    state.animations.set({{0, 2}, {2, 4}});
    EXPECT_EQ(state.nearestCameraAnimationEdge(2.0), (TimelineAnimationEdgeSelection{{0, 2}, false, true}));
    state.animations.set({{0, 2}, {4, 6}});
    EXPECT_EQ(state.nearestCameraAnimationEdge(3.0), (TimelineAnimationEdgeSelection{{0, 2}, false, true}));
    state.animations.set({});
    EXPECT_FALSE(state.nearestCameraAnimationEdge(3.0));
}

TEST_F(TimelineStateTest, SwitchingTheWritingModeClearsTheSelection) {
    state.setAudioUnitSelections({Uuid::random()});
    delegate->calls.clear();
    state.keyframeWritingModeDidChange(false);  // already manual: nothing happens
    EXPECT_TRUE(delegate->calls.empty());
    state.keyframeWritingModeDidChange(true);
    EXPECT_TRUE(state.automaticKeyframeWriting.get());
    EXPECT_TRUE(state.audioUnitSelections->empty());
    EXPECT_EQ(delegate->calls.front(), "audio");
}

TEST_F(TimelineStateTest, LevitationDragIsAGroupMoveOnlyWhenBothEdgesMoveAlike) {
    DeviceLevitationUnit unit;
    unit.deviceID = "A";
    struct Case {
        std::optional<double> startDelta, endDelta;
        bool asksForGroupMove;
    } cases[] = {{0.5, 0.50005, true}, {0.5, 0.5002, false}, {0.5, std::nullopt, false}};
    for (const auto& c : cases) {
        delegate->calls.clear();
        state.commitLevitationUnitDrag(unit, c.startDelta, c.endDelta);
        const bool asked = !delegate->calls.empty() && delegate->calls.front().rfind("groupMove", 0) == 0;
        EXPECT_EQ(asked, c.asksForGroupMove);
        EXPECT_EQ(delegate->calls.back(), "reload");
    }
}
