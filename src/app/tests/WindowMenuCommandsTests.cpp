// The window's menu commands, keyboard nudging and editing keys, driven through a small window context
// over a real document state, with the timeline controller, canvas and device as recording fakes.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <numbers>

#include "app/WindowController.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/TimelineState.h"
#include "timeline/TimelineTiming.h"
#include "ui/canvas/RenderedView.h"
#include "ui/shell/EditingShortcuts.h"
#include "ui/shell/KeyboardNudging.h"
#include "ui/shell/WindowMenuCommands.h"

namespace pivora {
namespace {

void drain() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct UndoDelegate : SharedDelegate {
    std::shared_ptr<UndoManager> manager = std::make_shared<UndoManager>();
    std::shared_ptr<UndoManager> undoManager() override { return manager; }
};

struct FakeTimeline : WindowTimelineController {
    TimelineState state;
    int added = 0, deleted = 0, selectedAll = 0, rippled = 0;
    bool rippleAnswer = true;
    std::vector<std::pair<TimelineAnimation, double>> splits, retimes;
    TimelineState* timelineState() override { return &state; }
    void addCameraKeyframeAtPlayhead() override { ++added; }
    void deleteSelection() override { ++deleted; }
    void selectAll() override { ++selectedAll; }
    std::optional<bool> validateClipboardMenuItem(const std::string& action) override {
        if (action == "copy:") return false;
        return std::nullopt;
    }
    bool rippleDelete() override {
        ++rippled;
        return rippleAnswer;
    }
    bool splitCameraMove(const TimelineAnimation& span, double time) override {
        splits.emplace_back(span, time);
        return true;
    }
    void addCameraRetimeSection(const TimelineAnimation& span, double time) override { retimes.emplace_back(span, time); }
};

struct FakeCanvas : WindowCanvas {
    std::array<double, 3> camera{0, 0, 10};
    int renderedViewToggles = 0, cameraEditsEnded = 0, gizmoReattached = 0;
    std::vector<std::pair<RotationKind, bool>> rotations;
    void toggleRenderedView() override { ++renderedViewToggles; }
    void duplicateDeviceUnlessBusy(const std::shared_ptr<StateDevice>&, DuplicateMode) override {}
    void endCameraEdit(bool force) override { cameraEditsEnded += force ? 1 : 0; }
    std::optional<std::array<double, 3>> translationNodePosition() const override { return camera; }
    void setTranslationNodePosition(const std::array<double, 3>& position) override { camera = position; }
    bool stepRotationModel(RotationKind kind, bool small) override {
        rotations.emplace_back(kind, small);
        return true;
    }
    void reattachTransformGizmo(const std::shared_ptr<StateDevice>&) override { ++gizmoReattached; }
};

// A device 0.3 wide and 0.5 high whose root sits under a parent moved by (10, 0, 0).
struct FakeDevice : NudgeableDevice {
    std::string deviceID;
    NudgeTransform transform;
    std::vector<std::string> recorded;
    std::vector<NudgeTransform> baselines;
    std::string id() const override { return deviceID; }
    std::optional<std::array<double, 2>> measuredSize() override { return std::array<double, 2>{0.3, 0.5}; }
    std::optional<NudgeTransform> transformUnitEditBaseline() override { return transform; }
    std::array<double, 3> convertToWorld(const std::array<double, 3>& p) const override { return {p[0] + 10, p[1], p[2]}; }
    std::array<double, 3> convertFromWorld(const std::array<double, 3>& p) const override {
        return {p[0] - 10, p[1], p[2]};
    }
    void removeTransformAnimations() override {}
    void setRootTransformImmediately(const NudgeTransform&) override {}
    void applyTransform(const NudgeTransform& t) override { transform = t; }
    void recordUserTransformChange(const NudgeTransform& baseline, const std::string& name) override {
        baselines.push_back(baseline);
        recorded.push_back(name);
    }
};

class CommandsTest : public ::testing::Test, public WindowCommandContext {
protected:
    void SetUp() override {
        hub = Shared::make();
        hub->setDelegate(undo);
        state = hub->pivoraState();
        savedServices = WindowEditingServices::shared();
        WindowEditingServices::shared().nudgeableDevice = [this](const std::shared_ptr<StateDevice>&, PivoraState&) {
            return fakeDevice;
        };
    }
    void TearDown() override {
        WindowEditingServices::shared() = savedServices;
        drain();
    }

    std::shared_ptr<PivoraState> documentState() const override { return state; }
    std::shared_ptr<NotificationCenter> documentNotificationCenter() const override { return hub->notificationCenter(); }
    bool documentIsOpening() const override { return opening; }
    bool canHandleEditingShortcut() const override { return canHandle; }
    WindowTimelineController* timelineController() const override { return withTimeline ? &timeline : nullptr; }
    WindowCanvas* canvas() const override { return withCanvas ? &canvasFake : nullptr; }
    const void* windowIdentity() const override { return this; }

    Text2DUnit addOverlay(Text2DContentKind kind = Text2DContentKind::text) {
        Text2DUnit unit;
        unit.contentKind = kind;
        unit.x = 100;
        unit.xEnd = 100;
        auto units = state->values().text2DUnits;
        units.push_back(unit);
        state->setText2DUnits(units);
        return unit;
    }
    const Text2DUnit& overlay(const Uuid& id) {
        for (const auto& unit : state->values().text2DUnits) {
            if (unit.id == id) return unit;
        }
        throw std::runtime_error("no overlay");
    }
    std::shared_ptr<Device> selectDevice() {
        auto device = Device::make();
        state->setShownDevices({device});
        state->setSelectedDevice(device);
        fakeDevice->deviceID = device->id();
        return device;
    }

    std::shared_ptr<UndoDelegate> undo = std::make_shared<UndoDelegate>();
    std::shared_ptr<Shared> hub;
    std::shared_ptr<PivoraState> state;
    WindowEditingServices savedServices;
    std::shared_ptr<FakeDevice> fakeDevice = std::make_shared<FakeDevice>();
    mutable FakeTimeline timeline;
    mutable FakeCanvas canvasFake;
    bool opening = false, canHandle = true, withTimeline = true, withCanvas = true;
    WindowMenuCommands commands{*this};
};

// ---- the Delete item's title -----------------------------------------------------------------------

TEST(DeleteItemTitle, FollowsTheFirstRuleThatApplies) {
    Text2DUnit text, image;
    image.contentKind = Text2DContentKind::image;
    struct Case {
        DeleteSelectionCounts counts;
        bool animationDelete;
        bool enabled;
        const char* title;
    };
    const Case cases[] = {
        {{}, false, false, "Delete"},
        {{}, true, false, "Delete Animation"},
        {{.keyframes = true}, false, true, "Delete Animation"},
        {{.keyframes = true, .transformUnits = true}, false, true, "Delete Device Animation"},
        {{.lidRotationUnits = 1, .screenScrollUnits = 1}, false, true, "Delete Rotation"},
        {{.lidRotationUnits = 2}, true, true, "Delete Rotations"},
        {{.screenScrollUnits = 1}, false, true, "Delete Screen Scroll"},
        {{.screenScrollUnits = 3}, false, true, "Delete Screen Scrolls"},
        {{.screenContentUnits = 1}, false, true, "Delete Screen Content"},
        {{.screenContentUnits = 2}, false, true, "Delete Screen Contents"},
        {{.lidRotationUnits = 2, .levitationUnits = 1}, false, true, "Delete Levitation"},
        {{.overlays = {&image}}, false, true, "Delete Media Overlay"},
        {{.overlays = {&text}}, false, true, "Delete Text"},
        {{.overlays = {&text}, .overlayKeyframeEdges = 1}, false, true, "Delete 2D Keyframe"},
        {{.overlays = {&text, &image}}, false, true, "Delete 2D Items"},
        {{.overlays = {&text, &image}, .overlayKeyframeEdges = 2}, false, true, "Delete 2D Items"},
        // A keyframe edge alone does not enable the item.
        {{.overlayKeyframeEdges = 1}, true, false, "Delete Animation"},
    };
    for (const auto& c : cases) {
        const auto [enabled, title] = deleteItemState(c.counts, c.animationDelete);
        EXPECT_EQ(enabled, c.enabled) << c.title;
        EXPECT_EQ(title, c.title);
    }
}

TEST_F(CommandsTest, DeleteItemCountsTimelineAndStateSelections) {
    const Text2DUnit image = addOverlay(Text2DContentKind::image);
    timeline.state.text2DUnitSelections.set({image.id});  // on the timeline only
    auto v = commands.validate(WindowCommand::deleteSelection, {});
    EXPECT_TRUE(v.enabled);
    EXPECT_EQ(v.title, "Delete Media Overlay");

    // Unit ids count once however they are selected (body on the timeline, edge in the state).
    const Uuid rotation = Uuid::random();
    timeline.state.deviceLidRotationUnitSelections.set({{"d", {rotation}}});
    state->setSelectedDeviceLidRotationUnitIDs({{"d", {rotation}}});
    EXPECT_EQ(commands.selectedUnitCount(SelectedUnitKind::lidRotation), 1);
    EXPECT_EQ(commands.validate(WindowCommand::menuAnimationDelete, {}).title, "Delete Rotation");

    commands.perform(WindowCommand::deleteSelection, {}, {});
    EXPECT_EQ(timeline.deleted, 1);

    // Without a timeline there is nothing that can delete: off, with the reason.
    withTimeline = false;
    state->setSelectedText2DUnitIDs({image.id});
    v = commands.validate(WindowCommand::deleteSelection, {});
    EXPECT_FALSE(v.enabled);
    EXPECT_FALSE(v.toolTip.empty());
}

// ---- validation ---------------------------------------------------------------------------------------

TEST_F(CommandsTest, ValidationFollowsSelectionAndState) {
    using C = WindowCommand;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        C command;
        bool enabled;
    };
    auto keyframes = [this](int n) {
        KeyframeList list;
        for (int i = 0; i < n; ++i) list.push_back(Keyframe::make());
        state->setKeyframes(list);
    };
    const Case cases[] = {
        {"select all, one keyframe", [&] { keyframes(1); }, C::selectAll, false},
        {"select all, two keyframes", [&] { keyframes(2); }, C::selectAll, true},
        {"select all, device without units", [&] { keyframes(2); selectDevice(); }, C::selectAll, false},
        {"preset, nothing selected", [] {}, C::preset, true},
        {"preset, device selected", [&] { selectDevice(); }, C::preset, false},
        {"move camera, nothing selected", [] {}, C::keyboardMoveCamera, true},
        {"move camera, device selected", [&] { selectDevice(); }, C::keyboardMoveCamera, false},
        {"move camera, overlay selected", [&] { timeline.state.text2DUnitSelections.set({addOverlay().id}); },
         C::keyboardMoveCamera, false},
        {"pan, text being edited", [&] { canHandle = false; }, C::panWithKeyboard, false},
        {"rotate", [] {}, C::keyboardRotate, true},
        {"zoom, text being edited", [&] { canHandle = false; }, C::zoomInTimeline, false},
        {"fit", [] {}, C::fitTimeline, true},
        {"play, no timeline: the scene plays", [&] { withTimeline = false; }, C::menuPlayPause, true},
        {"play, no timeline, presenting",
         [&] {
             withTimeline = false;
             state->setAnimationState(PivoraState::AnimationStates::presenting);
         },
         C::menuPlayPause, false},
        {"copy answered by the clipboard", [] {}, C::copy, false},
        {"delete device, devices cannot delete yet", [] {}, C::deleteDevice, false},
        {"duplicate, with a canvas", [] {}, C::duplicateDevice, true},
        {"duplicate, no canvas", [&] { withCanvas = false; }, C::duplicateDevice, false},
    };
    for (const auto& c : cases) {
        state->setKeyframes({});
        state->setAnimationState(PivoraState::AnimationStates::editable);
        state->setSelectedDevice(nullptr);
        state->setText2DUnits({});
        timeline.state.text2DUnitSelections.set({});
        canHandle = true;
        withTimeline = true;
        withCanvas = true;
        c.arrange();
        EXPECT_EQ(commands.validate(c.command, {}).enabled, c.enabled) << c.name;
    }
}

TEST_F(CommandsTest, EveryItemIsOffWhileTheDocumentOpens) {
    opening = true;
    for (auto command : {WindowCommand::menuPlayPause, WindowCommand::panWithKeyboard, WindowCommand::preset,
                         WindowCommand::fitTimeline, WindowCommand::other}) {
        EXPECT_FALSE(commands.validate(command, {}).enabled) << actionName(command);
    }
}

TEST_F(CommandsTest, RenderedViewItemIsCheckedAndEnabledOnlyWhileEditing) {
    auto v = commands.validate(WindowCommand::toggleRenderedViewport, {});
    EXPECT_EQ(v.checked, false);
    EXPECT_EQ(v.enabled, renderedViewCanStart()) << "off, it switches on where the path tracer starts";
    state->setRenderedViewEnabled(true);
    v = commands.validate(WindowCommand::toggleRenderedViewport, {});
    EXPECT_EQ(v.checked, true);
    EXPECT_TRUE(v.enabled);
    for (auto blocked : {PivoraState::AnimationStates::rendering, PivoraState::AnimationStates::presenting}) {
        state->setAnimationState(blocked);
        EXPECT_FALSE(commands.validate(WindowCommand::toggleRenderedViewport, {}).enabled);
    }
    state->setAnimationState(PivoraState::AnimationStates::editable);
    withCanvas = false;
    v = commands.validate(WindowCommand::toggleRenderedViewport, {});
    EXPECT_FALSE(v.enabled);
    EXPECT_FALSE(v.toolTip.empty());
}

// ---- commands -------------------------------------------------------------------------------------------

TEST_F(CommandsTest, ZoomRequestsAreNewEachTime) {
    commands.perform(WindowCommand::zoomInTimeline, {}, {});
    const auto first = timeline.state.timelineZoomRequest.get();
    commands.perform(WindowCommand::zoomInTimeline, {}, {});
    const auto second = timeline.state.timelineZoomRequest.get();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->action, TimelineZoomRequest::Action::zoomIn);
    EXPECT_EQ(second->action, TimelineZoomRequest::Action::zoomIn);
    EXPECT_NE(first->id, second->id);
    commands.perform(WindowCommand::fitTimeline, {}, {});
    EXPECT_EQ(timeline.state.timelineZoomRequest.get()->action, TimelineZoomRequest::Action::fit);
    canHandle = false;
    commands.perform(WindowCommand::zoomOutTimeline, {}, {});
    EXPECT_EQ(timeline.state.timelineZoomRequest.get()->action, TimelineZoomRequest::Action::fit);
}

TEST_F(CommandsTest, DigitPresetsPostCameraPositionsUnlessADeviceIsSelected) {
    std::vector<std::any> posted;
    NotificationObserverBag bag;
    bag.observe(hub->notificationCenter(), NotificationName::keyboardPositionPresetSelected,
                [&](const Notification& note) { posted.push_back(note.object); });
    commands.perform(WindowCommand::preset, {.tag = 8}, {});
    ASSERT_EQ(posted.size(), 1u);
    const auto* settings = std::any_cast<CameraControlSettings>(&posted[0]);
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, (CameraControlSettings{0.0, 4.0, 15.0, 0.0, 0.0, 0.0}));
    commands.perform(WindowCommand::preset, {.tag = 0}, {});  // the default view: no settings
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_FALSE(posted[1].has_value());
    commands.perform(WindowCommand::preset, {.tag = 10}, {});
    EXPECT_EQ(posted.size(), 2u);
    selectDevice();
    commands.perform(WindowCommand::preset, {.tag = 3}, {});
    EXPECT_EQ(posted.size(), 2u);

    // With an overlay selected the digit goes to the overlay opacity shortcut.
    std::vector<int> digits;
    WindowEditingServices::shared().applyText2DOpacityShortcut = [&](const void*, PivoraState&, int d) {
        digits.push_back(d);
    };
    state->setSelectedText2DUnitIDs({addOverlay().id});
    EXPECT_TRUE(commands.validate(WindowCommand::preset, {.tag = 3}).enabled);
    commands.perform(WindowCommand::preset, {.tag = 3}, {});
    EXPECT_EQ(digits, std::vector<int>{3});
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(CommandsTest, AddKeyframeSelectAllAndRenderedViewReachTheirParts) {
    commands.perform(WindowCommand::menuAddKeyframe, {}, {});
    commands.perform(WindowCommand::selectAll, {}, {});
    EXPECT_EQ(timeline.added, 1);
    EXPECT_EQ(timeline.selectedAll, 1);
    commands.perform(WindowCommand::toggleRenderedViewport, {}, {});
    EXPECT_EQ(canvasFake.renderedViewToggles, 1);
}

// ---- keyboard nudging ----------------------------------------------------------------------------------

TEST(NudgeDirections, ComeFromTheItemAsTheMenuDescribesIt) {
    EXPECT_EQ(arrowDirection({.arrowKey = ArrowKey::up}), NudgeDirection::up);
    struct Case {
        const char* identifier;
        std::optional<NudgeDirection> arrow;
        std::optional<NudgeDirection> pan;
        std::optional<RotationKind> rotation;
    };
    using D = NudgeDirection;
    const Case cases[] = {
        {"y.up", D::left, D::up, RotationKind::yUp},
        {"z.down.small", D::left, D::down, RotationKind::zDown},
        {"y.down", D::right, D::down, RotationKind::yDown},
        {"z.up", D::right, D::up, RotationKind::zUp},
        {"x.up", D::up, D::up, RotationKind::xUp},
        {"x.down.small", D::down, D::down, RotationKind::xDown},
        {"left", D::left, D::left, std::nullopt},
        {"right", D::right, D::right, std::nullopt},
        {"move.right.down", D::right, D::down, std::nullopt},
        {"in", std::nullopt, D::up, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(arrowDirection({.identifier = c.identifier}), c.arrow) << c.identifier;
        EXPECT_EQ(panDirection(c.identifier), c.pan) << c.identifier;
        EXPECT_EQ(rotationKind(c.identifier), c.rotation) << c.identifier;
    }
    EXPECT_TRUE(isSmallRotation("x.down.small"));
    EXPECT_FALSE(isSmallRotation("x.down"));
}

TEST_F(CommandsTest, ArrowKeysMoveSelectedOverlaysByTheirStep) {
    const Text2DUnit moved = addOverlay();
    const Text2DUnit still = addOverlay();
    timeline.state.text2DUnitSelections.set({moved.id});
    commands.perform(WindowCommand::panWithKeyboard, {.identifier = "right", .arrowKey = ArrowKey::right}, {});
    EXPECT_DOUBLE_EQ(overlay(moved.id).x, 120);
    EXPECT_DOUBLE_EQ(overlay(moved.id).xEnd, 120);
    EXPECT_DOUBLE_EQ(overlay(still.id).x, 100);
    drain();  // each key press is handled in its own turn of the event loop
    commands.perform(WindowCommand::panWithKeyboard, {.identifier = "right", .arrowKey = ArrowKey::right},
                     {.shift = true});
    EXPECT_DOUBLE_EQ(overlay(moved.id).x, 122);
    drain();
    commands.perform(WindowCommand::panWithKeyboard, {.identifier = "up", .arrowKey = ArrowKey::up}, {});
    EXPECT_DOUBLE_EQ(overlay(moved.id).y, 20);
    EXPECT_DOUBLE_EQ(overlay(moved.id).yEnd, 20);
    EXPECT_DOUBLE_EQ(canvasFake.camera[0], 0);  // the camera stays where it is

    // Each nudge is its own "Move 2D Item" step; undoing puts the overlay back.
    drain();
    EXPECT_EQ(undo->manager->undoActionName(), "Move 2D Item");
    undo->manager->undo();
    EXPECT_DOUBLE_EQ(overlay(moved.id).y, 0);
    EXPECT_DOUBLE_EQ(overlay(moved.id).x, 122);
    undo->manager->redo();
    EXPECT_DOUBLE_EQ(overlay(moved.id).y, 20);
}

TEST_F(CommandsTest, OnlyTheSelectedEdgeOrKeyframesOfAnOverlayMove) {
    const Text2DUnit unit = addOverlay();
    state->setSelectedText2DUnitIDs({unit.id});
    state->setSelectedText2DUnitKeyframeEdges({{unit.id, {Text2DUnitKeyframeEdge::end()}}});
    commands.perform(WindowCommand::panWithKeyboard, {.arrowKey = ArrowKey::left}, {});
    EXPECT_DOUBLE_EQ(overlay(unit.id).x, 100);
    EXPECT_DOUBLE_EQ(overlay(unit.id).xEnd, 80);

    // With keyframes, the keyframes named by the edges move instead of the item's own values.
    auto units = state->values().text2DUnits;
    Text2DUnitKeyframe first, second;
    first.time = 0;
    second.time = 1;
    units[0].keyframes = {second, first};
    state->setText2DUnits(units);
    state->setSelectedText2DUnitKeyframeEdges({{unit.id, {Text2DUnitKeyframeEdge::start()}}});
    commands.perform(WindowCommand::panWithKeyboard, {.arrowKey = ArrowKey::down}, {});
    const auto& keyframes = overlay(unit.id).keyframes;
    EXPECT_DOUBLE_EQ(keyframes[1].y, -20);  // the earliest keyframe
    EXPECT_DOUBLE_EQ(keyframes[0].y, 0);
    EXPECT_DOUBLE_EQ(overlay(unit.id).y, 0);
}

TEST_F(CommandsTest, ArrowKeysMoveTheSelectedDeviceAlongWorldAxes) {
    selectDevice();
    fakeDevice->transform.position = {1, 2, 3};
    struct Case {
        CommandModifiers modifiers;
        double expectedX;
    };
    for (const Case& c : {Case{{}, 0.0}, Case{{.shift = true}, -0.3}, Case{{.shift = true, .command = true}, -0.15}}) {
        fakeDevice->transform.position = {1, 2, 3};
        commands.perform(WindowCommand::panWithKeyboard, {.identifier = "left", .arrowKey = ArrowKey::left},
                         c.modifiers);
        EXPECT_NEAR(fakeDevice->transform.position[0], c.expectedX, 1e-9);
        EXPECT_DOUBLE_EQ(fakeDevice->transform.position[1], 2);
    }
    fakeDevice->transform.position = {1, 2, 3};
    commands.perform(WindowCommand::panWithKeyboard, {.identifier = "up", .arrowKey = ArrowKey::up}, {.shift = true});
    EXPECT_NEAR(fakeDevice->transform.position[1], 3.5, 1e-9);
    EXPECT_EQ(fakeDevice->recorded, std::vector<std::string>(4, "Move Device"));
    EXPECT_EQ(canvasFake.gizmoReattached, 4);
    EXPECT_DOUBLE_EQ(canvasFake.camera[1], 0);
}

TEST_F(CommandsTest, RotationItemsTurnTheDeviceOrStepTheCamera) {
    selectDevice();
    commands.perform(WindowCommand::keyboardRotate, {.identifier = "x.down.small"}, {.shift = true});
    EXPECT_NEAR(fakeDevice->transform.eulerAngles[0], std::numbers::pi / 40, 1e-12);
    commands.perform(WindowCommand::keyboardRotate, {.identifier = "y.up"}, {});
    EXPECT_NEAR(fakeDevice->transform.eulerAngles[1], -std::numbers::pi / 8, 1e-12);
    EXPECT_EQ(fakeDevice->recorded.back(), "Rotate Device");

    state->setSelectedDevice(nullptr);
    commands.perform(WindowCommand::keyboardRotate, {.identifier = "z.up.small"}, {});
    ASSERT_EQ(canvasFake.rotations.size(), 1u);
    EXPECT_EQ(canvasFake.rotations[0], std::make_pair(RotationKind::zUp, true));
}

TEST_F(CommandsTest, CameraPansAndMovesInAndOutByTheirSteps) {
    commands.perform(WindowCommand::panWithKeyboard, {.identifier = "left", .arrowKey = ArrowKey::left}, {});
    EXPECT_DOUBLE_EQ(canvasFake.camera[0], 1.0);
    commands.perform(WindowCommand::panWithKeyboard, {.identifier = "up", .arrowKey = ArrowKey::up}, {.shift = true});
    EXPECT_DOUBLE_EQ(canvasFake.camera[1], -0.05);
    commands.perform(WindowCommand::keyboardMoveCamera, {.identifier = "in"}, {});
    EXPECT_DOUBLE_EQ(canvasFake.camera[2], 9.0);
    commands.perform(WindowCommand::keyboardMoveCamera, {.identifier = "out"}, {.shift = true});
    EXPECT_DOUBLE_EQ(canvasFake.camera[2], 9.1);
    EXPECT_EQ(canvasFake.cameraEditsEnded, 4);

    // Not while a device or an overlay is selected, nor while text is being edited.
    selectDevice();
    commands.perform(WindowCommand::keyboardMoveCamera, {.identifier = "in"}, {});
    state->setSelectedDevice(nullptr);
    timeline.state.text2DUnitSelections.set({addOverlay().id});
    commands.perform(WindowCommand::keyboardMoveCamera, {.identifier = "in"}, {});
    timeline.state.text2DUnitSelections.set({});
    canHandle = false;
    commands.perform(WindowCommand::panWithKeyboard, {.identifier = "left", .arrowKey = ArrowKey::left}, {});
    EXPECT_DOUBLE_EQ(canvasFake.camera[2], 9.1);
    EXPECT_DOUBLE_EQ(canvasFake.camera[0], 1.0);
}

// The window's own adapter over a real device: a device 0.4 wide under a parent shifted and turned
// in the world moves along the world's x axis, and the move is one undoable "Move Device" step.
struct CanvasStandIn : DeviceDelegate {
    std::weak_ptr<PivoraState> state;
    std::shared_ptr<PivoraState> documentState() const override { return state.lock(); }
    std::shared_ptr<MultiSceneRemovedDevice> multiSceneDeleteDevice(const std::shared_ptr<Device>&) override {
        return nullptr;
    }
    void restoreRemovedDevice(const std::shared_ptr<MultiSceneRemovedDevice>&) override {}
    void loadDeviceScene(const std::string&) override {}
    void selectDevice(const std::shared_ptr<Device>&) override {}
    void registerReplaceDeviceUndo(const std::shared_ptr<Device>&, const std::shared_ptr<MultiSceneRemovedDevice>&) override {}
};

TEST_F(CommandsTest, RealDevicesMoveInWorldSpaceWithUndo) {
    WindowEditingServices::shared().nudgeableDevice = nullptr;
    WindowController::installDeviceNudging();
    ASSERT_TRUE(WindowEditingServices::shared().nudgeableDevice) << "the window installs the device adapter";
    auto world = Node::make("world");
    auto parent = Node::make("devices");
    parent->setPosition({5, 0, 0});
    parent->setEulerAngles({0, 0, float(std::numbers::pi / 2)});  // the parent's x runs along world y
    auto root = Node::make("transform");
    auto deviceNode = Node::make("device");
    deviceNode->addChildNode(Node::make(BoxGeometry::make(0.4, 0.6, 0.1), "body"));
    world->addChildNode(parent);
    parent->addChildNode(root);
    root->addChildNode(deviceNode);
    auto device = Device::make();
    device->attach(deviceNode, nullptr, state);
    auto canvasStandIn = std::make_shared<CanvasStandIn>();
    canvasStandIn->state = state;
    device->delegate = canvasStandIn;
    state->setShownDevices({device});
    state->setSelectedDevice(device);
    device->syncNodeTransformFromScene();

    commands.perform(WindowCommand::panWithKeyboard, {.identifier = "right", .arrowKey = ArrowKey::right},
                     {.shift = true});
    const glm::vec3 moved = root->worldPosition();
    EXPECT_NEAR(moved.x, 5 + 1.4, 1e-4);
    EXPECT_NEAR(moved.y, 0, 1e-4);
    drain();
    EXPECT_EQ(undo->manager->undoActionName(), "Move Device");
    undo->manager->undo();
    EXPECT_NEAR(root->worldPosition().x, 5, 1e-4);
}

// ---- editing keys ---------------------------------------------------------------------------------------

class EditingKeysTest : public CommandsTest {
protected:
    bool press(EditingKey key, EditingKeyModifiers modifiers, bool mouseDown = false) {
        return handleEditingShortcut(*this, EditingKeyEvent{true, key, modifiers}, mouseDown);
    }
    // Three camera keyframes two seconds apart: two moves.
    std::vector<TimelineAnimation> cameraMoves() {
        KeyframeList list;
        for (int i = 0; i < 3; ++i) {
            auto keyframe = Keyframe::make();
            keyframe->position = glm::dvec3(i, 0, 0);
            keyframe->duration = 2.0;
            list.push_back(keyframe);
        }
        state->setKeyframes(list);
        return cameraAnimationEntries(state->values().keyframes);
    }
    static constexpr EditingKeyModifiers none{};
    static constexpr EditingKeyModifiers shift{.shift = true};
    static constexpr EditingKeyModifiers command{.command = true};
    static constexpr EditingKeyModifiers commandShift{.shift = true, .command = true};
};

TEST_F(EditingKeysTest, DeleteRippleDeletesOnlyWithShiftOrASelectedGap) {
    EXPECT_FALSE(press(EditingKey::deleteBackward, none));  // left to the Delete menu item
    EXPECT_EQ(timeline.rippled, 0);
    EXPECT_TRUE(press(EditingKey::deleteBackward, shift));
    timeline.rippleAnswer = false;
    EXPECT_FALSE(press(EditingKey::deleteBackward, shift));
    EXPECT_EQ(timeline.rippled, 2);
    EXPECT_FALSE(press(EditingKey::deleteBackward, shift, true));  // a mouse button is down
    for (auto blocked : {PivoraState::AnimationStates::rendering, PivoraState::AnimationStates::presenting}) {
        state->setAnimationState(blocked);
        EXPECT_FALSE(press(EditingKey::deleteBackward, shift));
    }
    EXPECT_EQ(timeline.rippled, 2);
}

TEST_F(EditingKeysTest, CommandBSplitsTheCameraMoveUnderThePlayhead) {
    const auto moves = cameraMoves();
    ASSERT_EQ(moves.size(), 2u);
    timeline.state.animationSelections.set({TimelineAnimationSelection{moves[0]}});
    state->setSceneTime(moves[1].start + 0.5);  // under the other move
    EXPECT_TRUE(press(EditingKey::b, command));
    ASSERT_EQ(timeline.splits.size(), 1u);
    EXPECT_EQ(timeline.splits[0].first, moves[1]);

    state->setSceneTime(moves[1].start);  // on a boundary: nothing to split
    EXPECT_FALSE(press(EditingKey::b, command));
    EXPECT_FALSE(press(EditingKey::b, EditingKeyModifiers{.control = true, .command = true}));
    EXPECT_EQ(timeline.splits.size(), 1u);
}

TEST_F(EditingKeysTest, CommandShiftRAddsARetimeSectionOnlyInsideTheSelectedMove) {
    const auto moves = cameraMoves();
    ASSERT_EQ(moves.size(), 2u);
    timeline.state.animationSelections.set({TimelineAnimationSelection{moves[0]}});
    state->setSceneTime(moves[0].start + 1);
    EXPECT_FALSE(press(EditingKey::r, command));  // Command alone is the clip retime
    EXPECT_TRUE(press(EditingKey::r, commandShift));
    ASSERT_EQ(timeline.retimes.size(), 1u);
    state->setSceneTime(moves[1].end + 1);  // after the move: consumed, nothing changes
    EXPECT_TRUE(press(EditingKey::r, commandShift));
    EXPECT_EQ(timeline.retimes.size(), 1u);
}

TEST_F(EditingKeysTest, ClipKeysNeedExactlyOneSelectedVideoClip) {
    auto device = selectDevice();
    DeviceScreenContentUnit video, image;
    video.deviceID = image.deviceID = device->id();
    video.content = DeviceScreenContentType::video("file:///clip.mov");
    video.duration = 2;
    image.start = 2;
    image.duration = 2;
    auto deviceState = state->currentDeviceState(device->id());
    deviceState.setScreenContentUnits({video, image}, std::nullopt);
    state->storeDeviceState(deviceState);
    state->setSceneTime(1);

    timeline.state.deviceScreenContentSelections.set({{device->id(), {image.id}}});
    EXPECT_FALSE(press(EditingKey::b, command));  // an image clip
    timeline.state.deviceScreenContentSelections.set({{device->id(), {image.id, video.id}}});
    EXPECT_FALSE(press(EditingKey::r, command));  // two clips

    std::vector<Uuid> retimed;
    WindowEditingServices::shared().retimeScreenVideo = [&](PivoraState&, const DeviceScreenContentUnit& unit) {
        retimed.push_back(unit.id);
    };
    timeline.state.deviceScreenContentSelections.set({});
    timeline.state.deviceScreenContentEdgeSelections.set({{device->id(), {{video.id, true, false}}}});
    EXPECT_TRUE(press(EditingKey::r, command));
    EXPECT_EQ(retimed, std::vector<Uuid>{video.id});
    EXPECT_TRUE(press(EditingKey::r, commandShift));  // consumed, changes nothing
    EXPECT_EQ(retimed.size(), 1u);
    WindowEditingServices::shared().retimeScreenVideo = nullptr;
    EXPECT_FALSE(press(EditingKey::r, command));  // nothing that can retime: left to the menus
}

}  // namespace
}  // namespace pivora
