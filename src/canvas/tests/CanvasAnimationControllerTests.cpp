#include "CanvasTestScene.h"

#include "canvas/animation/CameraMovieEvaluation.h"

#include "model/units/SpanUnits.h"
#include "platform/foundation/NotificationCenter.h"
#include "state/DeviceState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"
#include "timeline/evaluation/ScalarAnimationPoints.h"

#include <gtest/gtest.h>

namespace pivora {
namespace {

using testing::FakeCanvas;
using testing::FakeDevice;

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        canvas = std::make_shared<FakeCanvas>();
        controller = std::make_shared<CanvasAnimationController>();
        controller->delegate = canvas;
        state().setAnimationState(PivoraState::AnimationStates::paused);  // players active
        state().storeTotalDuration(10);
    }
    PivoraState& state() { return *canvas->state; }
    const PlayerRegistry& players() { return state().values().players; }
    std::set<std::string> keys() {
        std::set<std::string> k;
        for (const auto& [key, p] : players()) k.insert(key);
        return k;
    }
    void build() { controller->makePlayers(state().values().keyframes, state().transformAnimationUnitsByDevice()); }
    glm::vec3 vec3At(const Node& node, const std::string& keyPath, double t) {
        return std::get<glm::vec3>(*node.presentationValue(keyPath, t));
    }
    DeviceState& deviceState(const std::string& id) {
        DeviceState s;
        s.id = id;
        if (!state().values().deviceStates.count(id)) state().storeDeviceState(s);
        return state().mutableValues().deviceStates.at(id);
    }

    std::shared_ptr<FakeCanvas> canvas;
    std::shared_ptr<CanvasAnimationController> controller;
};

KeyframeRef keyframe(glm::dvec3 position, double duration, bool starts, const char* easing = "Linear") {
    auto k = Keyframe::make();
    k->position = position;
    k->rigEulerAngles = position * 0.1;
    k->duration = duration;
    k->startsTimelineAnimationUnit = starts;
    k->easing = Easing::named(easing);
    return k;
}

TEST_F(ControllerTest, WholeVectorCameraPlayersMoveHoldAndCut) {
    canvas->labels = Node::make("labels");
    canvas->root->addChildNode(canvas->labels);
    auto a = keyframe({0, 0, 0}, 2, true), b = keyframe({4, 0, 0}, 2, false), c = keyframe({8, 0, 0}, 0, true);
    state().mutableValues().keyframes = {a, b, c};
    build();
    auto player = CanvasAnimationController::scenePlayer(players().at("campovplayer"));
    ASSERT_TRUE(player);
    auto animation = std::dynamic_pointer_cast<KeyframeAnimation>(player->animation());
    EXPECT_EQ(animation->keyTimes, (std::vector<double>{0, 0.5, 1, 1}));
    EXPECT_DOUBLE_EQ(animation->duration, 4);
    EXPECT_TRUE(players().count("rignodeeulers"));
    EXPECT_TRUE(players().count("labelelevation"));
    EXPECT_FALSE(CameraMovieEvaluation::binding(canvas->root));

    const Node& cam = *canvas->camera;
    EXPECT_NEAR(vec3At(cam, "position", 1).x, 2, 1e-5);    // mid-curve (linear)
    EXPECT_NEAR(vec3At(cam, "position", 3).x, 4, 1e-5);    // B holds over its duration
    EXPECT_NEAR(vec3At(cam, "position", 4).x, 8, 1e-5);    // then cuts to C
    EXPECT_NEAR(vec3At(cam, "position", 9).x, 8, 1e-5);    // and C holds after the end
    EXPECT_NEAR(vec3At(*canvas->rig, "eulerAngles", 1).x, 0.2, 1e-5);
}

TEST_F(ControllerTest, JumpCutKeyframesTakeTheJumpEasing) {
    auto a = keyframe({0, 0, 0}, 2, true, "Default"), b = keyframe({4, 0, 0}, 0, true);
    a->isJumpcut = true;
    state().mutableValues().keyframes = {a, b};
    build();
    EXPECT_EQ(a->easing->name, "Jump");
    EXPECT_EQ(a->easing->function, jumpCutTimingFunction());
    EXPECT_LT(vec3At(*canvas->camera, "position", 1).x, 0.1);
    EXPECT_NEAR(vec3At(*canvas->camera, "position", 2).x, 4, 1e-5);
    build();
    EXPECT_EQ(a->easing->name, "Jump");
}

TEST_F(ControllerTest, CameraModesFollowThePropertyTimings) {
    auto a = keyframe({0, 0, 0}, 4, true), b = keyframe({1, 0, 0}, 0, true);
    state().mutableValues().keyframes = {a, b};
    a->propertyTimings = {TimelinePropertyTiming::make("t", "position.x", 1, 2)};
    build();
    for (const char* key : {"campovplayer-x", "campovplayer-y", "campovplayer-z", "rignodeeulers-x",
                            "rignodeeulers-y", "rignodeeulers-z", "campoveulerplayer"})
        EXPECT_TRUE(players().count(key)) << key;
    EXPECT_FALSE(players().count("campovplayer"));
    EXPECT_FALSE(players().count("rignodeeulers"));
    const auto x = [&](double t) { return std::get<double>(*canvas->camera->presentationValue("position.x", t)); };
    EXPECT_DOUBLE_EQ(x(0.5), 0);  // held until the timing starts
    EXPECT_NEAR(x(2), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(x(3.5), 1);

    a->propertyTimings.front()->easingControlPoints = std::vector<double>{0.1, 0.2, 0.3, 0.4};
    build();
    EXPECT_TRUE(CameraMovieEvaluation::binding(canvas->root));
    for (const auto& key : PivoraState::cameraPlayerKeys()) EXPECT_FALSE(players().count(key)) << key;
}

TEST_F(ControllerTest, RetimedMovesHandTheCameraToTheMoviePlan) {
    auto a = keyframe({0, 0, 0}, 4, true), b = keyframe({8, 0, 0}, 0, true);
    state().mutableValues().keyframes = {a, b};
    // A section on a keyframe that starts no move is not a retimed move.
    b->retimeSection = CameraRetimeSection{0, 0.5, 3};
    build();
    EXPECT_FALSE(CameraMovieEvaluation::binding(canvas->root));
    EXPECT_TRUE(players().count("campovplayer"));

    a->retimeSection = CameraRetimeSection{0, 0.5, 3};  // first half three times as long
    build();
    auto binding = CameraMovieEvaluation::binding(canvas->root);
    ASSERT_TRUE(binding);
    ASSERT_EQ(binding->plan().maps.size(), 1u);
    EXPECT_EQ(binding->plan().maps[0].span, (TimelineAnimation{0, 4}));
    EXPECT_EQ(binding->camera(), canvas->camera);
    EXPECT_EQ(binding->rig(), canvas->rig);
    for (const auto& key : PivoraState::cameraPlayerKeys()) EXPECT_FALSE(players().count(key)) << key;

    // The render time 2 s lies in the slowed half: source progress 2 * (2 / 4) / 3 = 1/3 of the move.
    auto& activity = *state().values().cameraMovieActivity;
    {
        std::lock_guard guard(activity.lock);
        activity.active = false;
    }
    canvas->camera->setPosition({-1, -1, -1});
    EXPECT_FALSE(CameraMovieEvaluation::evaluate(canvas->root, false, 2));
    EXPECT_EQ(canvas->camera->position().x, -1);
    EXPECT_TRUE(CameraMovieEvaluation::evaluate(canvas->root, true, 2));
    EXPECT_NEAR(canvas->camera->position().x, 8.0 / 3, 1e-4);

    // A detached copy follows the plan without the activity gate.
    auto copy = Node::make("copy");
    auto copyRig = Node::make("Rig"), copyCamera = Node::make("Camera");
    copyRig->addChildNode(copyCamera);
    copy->addChildNode(copyRig);
    CameraMovieEvaluation::copyBinding(canvas->root, copy);
    EXPECT_TRUE(CameraMovieEvaluation::evaluate(copy, false, 4));
    EXPECT_NEAR(copyCamera->position().x, 8, 1e-5);

    a->retimeSection.reset();
    build();
    EXPECT_FALSE(CameraMovieEvaluation::binding(canvas->root));
    EXPECT_FALSE(CameraMovieEvaluation::evaluate(canvas->root, true, 2));
}

TEST_F(ControllerTest, DeviceTransformsWholeVectorAndPerAxis) {
    auto device = canvas->addDevice("D");
    auto u1 = DeviceTransformAnimationUnit::make(), u2 = DeviceTransformAnimationUnit::make();
    u1->duration = 2;
    u1->easing = Easing::named("Linear");
    u1->startsTimelineAnimationUnit = true;
    u2->duration = 0;
    u2->position = {0, 2, 0};
    u2->scale = 2;
    deviceState("D").transformAnimationUnits = {u1, u2};
    deviceState("ghost").transformAnimationUnits = {u1};
    build();
    EXPECT_TRUE(players().count("device-D-position"));
    EXPECT_FALSE(players().count("device-ghost-position"));
    EXPECT_NEAR(vec3At(*device->parent, "position", 1).y, 1, 1e-5);
    EXPECT_NEAR(vec3At(*device->parent, "scale", 5).x, 2, 1e-5);

    u1->propertyTimings = {TimelinePropertyTiming::make("t", "scale", 0, 1)};
    build();
    for (const auto& key : CanvasAnimationController::transformPlayerKeys("D")) {
        const bool wholeVector = key == "device-D-position" || key == "device-D-eulerAngles" || key == "device-D-scale";
        EXPECT_EQ(players().count(key), wholeVector ? 0u : 1u) << key;
    }
    EXPECT_NEAR(std::get<double>(*device->parent->presentationValue("scale.z", 0.5)), 1.5, 1e-9);
    EXPECT_EQ(CanvasAnimationController::transformPlayerKeys("D").size(), 12u);
}

TEST_F(ControllerTest, LidPlayersDriveHingeAndJoints) {
    auto device = canvas->addDevice("L");
    device->hinge = Node::make("hinge");
    device->node->addChildNode(device->hinge);
    auto jointNode = Node::make("joint");
    device->node->addChildNode(jointNode);
    LidJointBinding binding;
    binding.axis = LidJointBinding::Axis::z;
    binding.multiplier = -0.5;
    binding.offset = 0.1;
    device->joints = std::vector<AnimatedDevice::LidJoint>{{binding, jointNode}};
    DeviceLidRotationUnit a, b;
    a.start = 1, a.duration = 3, a.startRotation = 0, a.endRotation = 1, a.easingName = "Linear";
    b.start = 2, b.duration = 3, b.startRotation = 0.5, b.endRotation = 2, b.easingName = "Linear";
    deviceState("L").lidRotationAnimationUnits = {b, a};
    build();
    ASSERT_TRUE(players().count("device-L-lidRotation"));
    ASSERT_TRUE(players().count("device-L-lidRotation-joint-0"));
    const auto hinge = [&](double t) { return std::get<double>(*device->hinge->presentationValue("eulerAngles.x", t)); };
    EXPECT_DOUBLE_EQ(hinge(0.5), 0);
    EXPECT_NEAR(hinge(2.5), 0.5, 1e-9);  // inside A, the overlapping B adds only its end
    EXPECT_NEAR(hinge(4.5), 1.5, 1e-9);
    EXPECT_NEAR(std::get<double>(*jointNode->presentationValue("eulerAngles.z", 4.5)), -0.5 * 1.5 + 0.1, 1e-6);

    // A joint that cannot be resolved: no lid players at all, and the refresh drops the old ones.
    device->joints.reset();
    controller->refreshLidRotationPlayers(std::string("L"));
    EXPECT_FALSE(players().count("device-L-lidRotation"));
    EXPECT_TRUE(device->hinge->animationKeys().empty());
}

TEST_F(ControllerTest, LevitationAndScreenScrollPlayers) {
    auto device = canvas->addDevice("S");
    device->placeholder = Node::make("screenPlaceholder");
    device->node->addChildNode(device->placeholder);
    for (int i = 0; i < 3; ++i) device->placeholder->addChildNode(Node::make("layer"));
    device->diffuse = std::make_shared<MaterialProperty>();
    DeviceLevitationUnit lev;
    lev.start = 0, lev.duration = 2, lev.startLevitation = 0, lev.endLevitation = 1, lev.easingName = "Linear";
    DeviceScreenScrollUnit scroll, other;
    scroll.start = 0, scroll.duration = 2, scroll.startScroll = 0, scroll.endScroll = 4, scroll.easingName = "Linear";
    other = scroll;
    other.screenID = "second";
    other.endScroll = 100;
    deviceState("S").levitationAnimationUnits = {lev};
    deviceState("S").screenScrollAnimationUnits = {scroll, other};
    build();
    for (int n = 0; n < 3; ++n) {
        const auto& layer = *device->placeholder->childNodes()[n];
        EXPECT_NEAR(std::get<double>(*layer.presentationValue("position.z", 1)), n * 0.2 + 5, 1e-6) << n;
    }
    ASSERT_TRUE(players().count("device-S-screenScroll"));
    EXPECT_NEAR(device->diffuse->presentationContentsTransform(1)[3][1], 2, 1e-5);

    // A video on the screen scrolls by itself: the refresh drops the player.
    device->video = true;
    controller->refreshScreenScrollPlayer("S");
    EXPECT_FALSE(players().count("device-S-screenScroll"));
    EXPECT_TRUE(device->diffuse->animationKeys().empty());
}

TEST_F(ControllerTest, FocusBlurPlayersOnTheCamera) {
    FocusBlurUnit u;
    u.start = 1, u.duration = 2, u.startFocusDistance = 2, u.endFocusDistance = 4, u.startBlurAmount = 0,
    u.endBlurAmount = 100;
    state().mutableValues().focusBlurUnits = {u};
    build();
    ASSERT_TRUE(players().count("focusBlurDistancePlayer"));
    ASSERT_TRUE(players().count("focusBlurFStopPlayer"));
    auto camera = canvas->camera->camera();
    EXPECT_NEAR(camera->presentation(0.5).focusDistance, 2, 1e-9);
    EXPECT_NEAR(camera->presentation(9).focusDistance, 4, 1e-9);
    EXPECT_NEAR(camera->presentation(9).fStop, 0.001, 1e-6);
}

TEST_F(ControllerTest, RebuildsReplaceEveryPlayerAndKeepOtherKinds) {
    auto device = canvas->addDevice("D");
    auto u = DeviceTransformAnimationUnit::make();
    deviceState("D").transformAnimationUnits = {u};
    state().mutableValues().keyframes = {keyframe({1, 2, 3}, 1, true)};
    build();
    const auto first = keys();
    auto oldCamera = CanvasAnimationController::scenePlayer(players().at("campovplayer"));
    build();
    EXPECT_EQ(keys(), first);
    EXPECT_NE(CanvasAnimationController::scenePlayer(players().at("campovplayer")), oldCamera);
    EXPECT_EQ(canvas->camera->animationPlayer("campovplayer"),
              CanvasAnimationController::scenePlayer(players().at("campovplayer")));

    auto oldDevice = CanvasAnimationController::scenePlayer(players().at("device-D-position"));
    controller->rebuildDevicePlayers();
    EXPECT_EQ(keys(), first);
    EXPECT_EQ(CanvasAnimationController::scenePlayer(players().at("device-D-position")), oldDevice);  // unchanged
    u->position = {0, 1, 0};
    controller->rebuildDevicePlayers();
    EXPECT_EQ(keys(), first);
    EXPECT_FALSE(oldDevice->isPlaying());
    EXPECT_TRUE(CanvasAnimationController::scenePlayer(players().at("device-D-position"))->isPlaying());
    EXPECT_EQ(device->parent->animationPlayer("device-D-position"),
              CanvasAnimationController::scenePlayer(players().at("device-D-position")));
    EXPECT_EQ(CanvasAnimationController::scenePlayer(players().at("campovplayer")),
              canvas->camera->animationPlayer("campovplayer"));

    state().setAnimationState(PivoraState::AnimationStates::editable);
    build();
    for (const auto& [key, player] : players()) EXPECT_FALSE(CanvasAnimationController::scenePlayer(player)->isPlaying()) << key;
}

// A rebuild keeps the players of devices whose players would come out the same, and only those:
// edits in place, a new timeline length, players taken off a node or out of the registry, foreign
// animations and removed devices are all seen.
TEST_F(ControllerTest, UnchangedDevicesKeepTheirPlayersAcrossRebuilds) {
    std::map<std::string, std::shared_ptr<FakeDevice>> devices;
    for (const char* id : {"A", "B"}) {
        auto device = canvas->addDevice(id);
        device->hinge = Node::make("hinge");
        device->node->addChildNode(device->hinge);
        device->placeholder = Node::make("screenPlaceholder");
        device->node->addChildNode(device->placeholder);
        device->placeholder->addChildNode(Node::make("layer"));
        auto u = DeviceTransformAnimationUnit::make();
        u->duration = 2;
        deviceState(id).transformAnimationUnits = {u, DeviceTransformAnimationUnit::make()};
        DeviceLidRotationUnit lid;
        lid.duration = 2, lid.endRotation = 1;
        deviceState(id).lidRotationAnimationUnits = {lid};
        DeviceLevitationUnit lev;
        lev.duration = 2, lev.endLevitation = 1;
        deviceState(id).levitationAnimationUnits = {lev};
        devices[id] = device;
    }
    const auto playerOf = [&](const std::string& key) { return CanvasAnimationController::scenePlayer(players().at(key)); };
    const auto snapshot = [&] {
        std::map<std::string, std::shared_ptr<AnimationPlayer>> all;
        for (const auto& [key, handle] : players()) all[key] = CanvasAnimationController::scenePlayer(handle);
        return all;
    };
    // Every device's lid and levitation players are registered, and every registered device player
    // is the one on its node, and plays.
    const auto consistent = [&] {
        for (const auto& [id, device] : devices)
            for (const auto& key : {"device-" + id + "-lidRotation", "device-" + id + "-levitation-0"})
                if (!players().count(key)) return ::testing::AssertionFailure() << key << " is not registered";
        for (const auto& [key, handle] : players()) {
            const auto& device = devices.at(key.substr(7, 1));
            const auto target = key.find("-lidRotation") != std::string::npos ? device->hinge
                                : key.find("-levitation-") != std::string::npos ? device->placeholder->childNodes()[0]
                                                                                 : device->parent;
            const auto player = CanvasAnimationController::scenePlayer(handle);
            if (target->animationPlayer(key) != player || !player->isPlaying())
                return ::testing::AssertionFailure() << key << " is not the playing player on its node";
        }
        return ::testing::AssertionSuccess();
    };
    build();
    ASSERT_TRUE(consistent());
    auto before = snapshot();
    ASSERT_EQ(before.size(), 10u);

    build();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(consistent());

    // Kept players stopped meanwhile, all of them or only one, play again after the next build.
    state().setAllPlayersActive(false);
    build();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(consistent());
    playerOf("device-B-lidRotation")->stop();
    build();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(consistent());

    // An edit in place of one unit of A: only A's movement players are new.
    deviceState("A").transformAnimationUnits[1]->position = {0, 3, 0};
    build();
    EXPECT_TRUE(consistent());
    for (const auto& [key, player] : snapshot())
        EXPECT_EQ(player == before[key], key.rfind("device-A-", 0) != 0) << key;
    EXPECT_NEAR(vec3At(*devices["A"]->parent, "position", 2).y, 3, 1e-5);
    before = snapshot();

    // Taken off a node, out of the registry, or a foreign animation beside them: rebuilt or cleaned.
    devices["B"]->hinge->removeAllAnimations();
    state().mutableValues().players.erase("device-A-levitation-0");
    devices["A"]->parent->addAnimation(std::make_shared<KeyframeAnimation>("position"), "implicit.position");
    build();
    EXPECT_TRUE(consistent());
    EXPECT_NE(playerOf("device-B-lidRotation"), before["device-B-lidRotation"]);
    EXPECT_EQ(playerOf("device-A-levitation-0"), before["device-A-levitation-0"]);
    EXPECT_EQ(playerOf("device-A-position"), before["device-A-position"]);
    EXPECT_FALSE(devices["A"]->parent->animationPlayer("implicit.position"));
    // A rebuild of the device players alone leaves other animations on the devices' nodes.
    devices["A"]->parent->addAnimation(std::make_shared<KeyframeAnimation>("position"), "implicit.position");
    controller->rebuildDevicePlayers();
    EXPECT_TRUE(devices["A"]->parent->animationPlayer("implicit.position"));
    EXPECT_EQ(playerOf("device-A-position"), before["device-A-position"]);
    build();
    EXPECT_FALSE(devices["A"]->parent->animationPlayer("implicit.position"));

    // A longer timeline stretches the span players of every device.
    before = snapshot();
    state().storeTotalDuration(20);
    build();
    EXPECT_TRUE(consistent());
    EXPECT_NE(playerOf("device-A-levitation-0"), before["device-A-levitation-0"]);
    EXPECT_NE(playerOf("device-B-lidRotation"), before["device-B-lidRotation"]);

    // What the device makes of its units (here the artboard's levitation depth) counts too.
    before = snapshot();
    devices["B"]->levitationScale = 20;
    build();
    EXPECT_TRUE(consistent());
    EXPECT_NE(playerOf("device-B-levitation-0"), before["device-B-levitation-0"]);
    EXPECT_EQ(playerOf("device-A-levitation-0"), before["device-A-levitation-0"]);
    EXPECT_NEAR(std::get<double>(*devices["B"]->placeholder->childNodes()[0]->presentationValue("position.z", 20)), 20,
                1e-6);

    // Per-axis movement follows its property timings, also when one changes in place.
    auto timing = TimelinePropertyTiming::make("t", "position.y", 0, 1);
    deviceState("A").transformAnimationUnits[0]->propertyTimings = {timing};
    build();
    ASSERT_TRUE(players().count("device-A-position-y"));
    const auto perAxis = playerOf("device-A-position-y");
    build();
    EXPECT_EQ(playerOf("device-A-position-y"), perAxis);
    timing->duration = 2;
    build();
    EXPECT_NE(playerOf("device-A-position-y"), perAxis);
    EXPECT_TRUE(consistent());

    // A device that goes takes its players with it.
    state().mutableValues().deviceStates.erase("B");
    build();
    EXPECT_FALSE(players().count("device-B-position"));
    EXPECT_TRUE(devices["B"]->parent->animationKeys().empty());
    EXPECT_TRUE(devices["B"]->hinge->animationKeys().empty());
}

class FakeRenderer : public TimelineRenderer {
public:
    void start() override { started = true; }
    bool started = false;
};

TEST_F(ControllerTest, RenderStartAndRestoreGiveBackTheEditorState) {
    auto k1 = keyframe({0, 0, 0}, 1, true), k2 = keyframe({1, 0, 0}, 0, true);
    state().mutableValues().keyframes = {k1, k2};
    auto device = canvas->addDevice("D");
    state().setSceneTime(3.5);
    state().setSelectedKeyframes(KeyframeList{k1, k2});
    canvas->scenePaused = true;
    canvas->viewPlaying = false;
    const auto before = std::make_tuple(state().animationState(), state().sceneTime(), state().values().selectedKeyframes,
                                        canvas->scenePaused, canvas->viewPlaying);

    auto renderer = std::make_shared<FakeRenderer>();
    controller->startTimelineRender(state().values().keyframes, [&](CanvasAnimationController&) { return renderer; });
    EXPECT_EQ(state().animationState(), PivoraState::AnimationStates::rendering);
    EXPECT_FALSE(state().values().selectedKeyframes);
    EXPECT_EQ(device->rewinds, 1);
    EXPECT_TRUE(controller->isObservingRenderFinish());
    canvas->runTasks();
    EXPECT_TRUE(renderer->started);
    EXPECT_EQ(controller->renderer, renderer);

    state().notificationCenter()->post("rendererFinishedWithURL");
    EXPECT_FALSE(controller->isObservingRenderFinish());
    controller->finishTimelineRender();
    EXPECT_FALSE(controller->renderer);
    EXPECT_FALSE(controller->renderEditorState);
    const auto after = std::make_tuple(state().animationState(), state().sceneTime(), state().values().selectedKeyframes,
                                       canvas->scenePaused, canvas->viewPlaying);
    EXPECT_EQ(after, before);
}

TEST_F(ControllerTest, RenderThatCannotStartRestoresAndReports) {
    state().setAnimationState(PivoraState::AnimationStates::playback);
    canvas->viewPlaying = true;
    controller->startTimelineRender({}, [](CanvasAnimationController&) -> std::shared_ptr<TimelineRenderer> {
        throw Error("The movie could not be written. Choose another folder and try again.");
    });
    canvas->runTasks();
    EXPECT_EQ(state().animationState(), PivoraState::AnimationStates::playback);
    EXPECT_TRUE(canvas->viewPlaying);
    ASSERT_EQ(canvas->errors.size(), 1u);
    EXPECT_EQ(canvas->errors[0], "The movie could not be written. Choose another folder and try again.");

    // A cancelled task restores silently; a cancel request before the renderer exists never starts it.
    controller->startTimelineRender({}, [](CanvasAnimationController&) -> std::shared_ptr<TimelineRenderer> {
        throw RenderTaskCancelled();
    });
    canvas->runTasks();
    EXPECT_EQ(canvas->errors.size(), 1u);
    EXPECT_EQ(state().animationState(), PivoraState::AnimationStates::playback);

    auto renderer = std::make_shared<FakeRenderer>();
    controller->startTimelineRender({}, [&](CanvasAnimationController&) {
        canvas->state->mutableValues().userWantsToCancelRender = true;
        return renderer;
    });
    canvas->runTasks();
    EXPECT_FALSE(renderer->started);
    EXPECT_FALSE(controller->renderer);
    EXPECT_EQ(state().animationState(), PivoraState::AnimationStates::playback);
}

TEST_F(ControllerTest, NothingHappensWithoutADelegateOrState) {
    CanvasAnimationController lone;
    lone.makePlayers({keyframe({0, 0, 0}, 1, true)}, {});
    EXPECT_FALSE(lone.prepareTimelineRender({}));
    EXPECT_TRUE(lone.shownDevices().empty());
    canvas->state.reset();
    EXPECT_FALSE(controller->prepareTimelineRender({}));
}

}  // namespace
}  // namespace pivora
