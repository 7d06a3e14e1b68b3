#include "StateFixture.h"

#include <cmath>
#include <limits>

#include <QCoreApplication>

#include "state/services/StateHooks.h"

namespace pivora::test {

namespace {

class CountingPlayer final : public StateAnimationPlayer {
public:
    void play() override { playing = true; ++plays; }
    void stop() override { playing = false; ++stops; }
    bool playing = false;
    int plays = 0;
    int stops = 0;
};

DeviceScreenContentUnit videoClip(const std::string& id, std::optional<bool> muted, double duration,
                                  std::optional<float> volume = std::nullopt) {
    DeviceScreenContentUnit unit;
    unit.id = *Uuid::fromString(id);
    unit.deviceID = "phone";
    unit.content = DeviceScreenContentType::video("file:///clips/" + id + ".mov");
    unit.start = 1;
    unit.duration = duration;
    unit.videoMuted = muted;
    unit.videoAudioVolume = volume;
    return unit;
}

void runMainQueue() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST_F(StateTest, AudioSourcesAreTheClipsThenTheUnmutedScreenVideos) {
    AudioUnit first, second;
    first.fileURL = "file:///a.m4a";
    second.fileURL = "file:///b.m4a";
    state->mutableValues().audioUnits = {first, second};
    DeviceState phone;
    phone.id = "phone";
    phone.screenContentAnimationUnits = {
        videoClip("00000000-0000-0000-0000-000000000001", false, 4),
        videoClip("00000000-0000-0000-0000-000000000002", true, 4),
        videoClip("00000000-0000-0000-0000-000000000003", std::nullopt, 4),
    };
    state->mutableValues().deviceStates["phone"] = phone;
    const auto sources = state->audioTimelineSources();
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0], first);
    EXPECT_EQ(sources[1], second);
    const auto& video = sources[2];
    EXPECT_EQ(video.id, phone.screenContentAnimationUnits[0].id);
    EXPECT_EQ(video.trackID, std::optional<Uuid>(video.id));
    EXPECT_EQ(video.inOffset, 0);
    EXPECT_EQ(video.fileURL, "file:///clips/00000000-0000-0000-0000-000000000001.mov");
    EXPECT_FALSE(video.fileDuration);
}

TEST_F(StateTest, ScreenVideoSourcesClampTheVolumeAndTimeTheSource) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ScreenVideoTiming tenSeconds;
    tenSeconds.sourceDuration = 10;
    // Five seconds into the file, the middle fifth played at half speed: 12 s on the timeline.
    ScreenVideoTiming retimedFromFive;
    retimedFromFive.sourceStart = 5;
    retimedFromFive.sourceDuration = 10;
    retimedFromFive.sections = {{0.4, 0.6, 2}};
    struct Case {
        const char* what;
        double duration;
        std::optional<float> volume;
        std::optional<ScreenVideoTiming> timing;
        float expectedVolume;
        double expectedSourceDuration;
        double expectedSourceStart = 0;
        size_t expectedSections = 0;
    };
    const Case cases[] = {
        {"loud", 4, 1.7f, std::nullopt, 1.0f, 4},
        {"negative", 4, -0.2f, std::nullopt, 0.0f, 4},
        {"not a number", 4, nan, std::nullopt, 1.0f, 4},
        {"absent", 4, std::nullopt, std::nullopt, 1.0f, 4},
        {"zero length", 0, 0.5f, std::nullopt, 0.5f, 1.0 / 600000.0},
        {"timing fits", 10, std::nullopt, tenSeconds, 1.0f, 10},
        {"timing longer than the unit", 4, std::nullopt, tenSeconds, 1.0f, 4},
        {"retimed from five seconds, whole", 12, std::nullopt, retimedFromFive, 1.0f, 10, 5, 1},
        // Cut after 4 s of output: source 5...9, the section clipped to its first second.
        {"retimed from five seconds, cut short", 6, std::nullopt, retimedFromFive, 1.0f, 5, 5, 1},
        {"retimed from five seconds, ending before the section", 3, std::nullopt, retimedFromFive, 1.0f, 3, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = videoClip("00000000-0000-0000-0000-000000000001", false, c.duration, c.volume);
        clip.videoTiming = c.timing;
        DeviceState phone;
        phone.id = "phone";
        phone.screenContentAnimationUnits = {clip};
        state->mutableValues().deviceStates["phone"] = phone;
        const auto sources = state->audioTimelineSources();
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0].volume, std::optional<float>(c.expectedVolume));
        ASSERT_TRUE(sources[0].sourceTiming);
        EXPECT_DOUBLE_EQ(sources[0].sourceTiming->sourceDuration, c.expectedSourceDuration);
        EXPECT_DOUBLE_EQ(sources[0].sourceTiming->sourceStart, c.expectedSourceStart);
        EXPECT_EQ(sources[0].sourceTiming->sections.size(), c.expectedSections);
        EXPECT_NEAR(sources[0].sourceTiming->outputDuration(), c.duration > 0 ? c.duration : 1.0 / 600000.0, 1e-9);
    }
}

TEST_F(StateTest, ManyAudioEditsInOneTurnMakeOnePlaybackModelAndAnUnchangedListNone) {
    auto saved = StateHooks::shared();
    int made = 0;
    StateHooks::shared().makeAudioPlayback = [&](PivoraState&, const std::vector<AudioUnit>&, double) {
        ++made;
        return std::shared_ptr<StateAudioPlayback>();
    };
    AudioUnit clip;
    clip.fileURL = "file:///a.m4a";
    for (int i = 0; i < 10; ++i) {
        clip.start = i;
        state->setAudioUnits({clip});
    }
    EXPECT_TRUE(state->values().audioPlaybackUpdatePending);
    runMainQueue();
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(state->values().audioPlaybackUpdatePending);
    state->setAudioUnits({clip});  // the same list again
    runMainQueue();
    EXPECT_EQ(made, 1);
    StateHooks::shared() = saved;
}

TEST_F(StateTest, LightSourceChangeUndoesAndRedoesAsOneStep) {
    step([&] { state->setLighting(SceneLightSource::screens, std::nullopt); });
    EXPECT_EQ(state->values().lightSource, SceneLightSource::screens);
    EXPECT_TRUE(state->values().renderedViewEnabled);
    EXPECT_EQ(hub->undo->undoActionName(), "Change Light Source");
    hub->undo->undo();
    EXPECT_EQ(state->values().lightSource, SceneLightSource::environment);
    EXPECT_FALSE(state->values().renderedViewEnabled);
    EXPECT_EQ(hub->undo->redoActionName(), "Change Light Source");
    hub->undo->redo();
    EXPECT_EQ(state->values().lightSource, SceneLightSource::screens);
    EXPECT_TRUE(state->values().renderedViewEnabled);
    EXPECT_EQ(hub->undo->undoCount(), 1u);
}

TEST_F(StateTest, DeviceAppearanceEditsUndoUnderTheCallersName) {
    struct Case {
        const char* action;
        std::function<void()> edit;
        std::function<bool(const DeviceState&)> changed;
    };
    const Case cases[] = {
        {"Change Case Color", [&] { state->setDeviceCaseColor("phone", "Change Case Color", Color::srgb(1, 0, 0)); },
         [](const DeviceState& s) { return s.caseColorHex == std::optional<std::string>("#FF0000"); }},
        {"Change Band Color", [&] { state->setDeviceBandColor("phone", "Change Band Color", Color::srgb(0, 0, 1)); },
         [](const DeviceState& s) { return s.bandColorHex == std::optional<std::string>("#0000FF"); }},
        {"Toggle Device Clay", [&] { state->setDeviceClayEnabled("phone", "Toggle Device Clay", true); },
         [](const DeviceState& s) { return s.clayEnabled == std::optional<bool>(true); }},
        {"Hide Glass", [&] { state->setDeviceShowsGlass("phone", "Hide Glass", false); },
         [](const DeviceState& s) { return s.showGlass == std::optional<bool>(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        state->mutableValues().deviceStates.clear();
        hub->undo->removeAllActions();
        hub->posted.clear();
        step(c.edit);
        ASSERT_TRUE(state->values().deviceStates.count("phone"));
        EXPECT_TRUE(c.changed(state->values().deviceStates.at("phone")));
        // Storing the device state marks the document changed once, the appearance notice once more.
        EXPECT_EQ(hub->names(), (std::vector<std::string>{"rs.documentWasChanged", "rs.documentWasChanged",
                                                          "rs.sceneAppearanceChanged"}));
        EXPECT_EQ(hub->undo->undoActionName(), c.action);
        hub->undo->undo();
        EXPECT_FALSE(c.changed(state->values().deviceStates.at("phone")));
        EXPECT_EQ(hub->undo->redoActionName(), c.action);
        hub->undo->redo();
        EXPECT_TRUE(c.changed(state->values().deviceStates.at("phone")));
        // The same value again is no step.
        const auto steps = hub->undo->undoCount();
        step(c.edit);
        EXPECT_EQ(hub->undo->undoCount(), steps);
    }
}

TEST_F(StateTest, PlayersFollowTheAnimationStateAndManualPreview) {
    auto camera = std::make_shared<CountingPlayer>();
    auto other = std::make_shared<CountingPlayer>();
    state->mutableValues().players = {{"campovplayer", camera}, {"labelsplayer", other}};

    state->setAnimationState(PivoraState::AnimationStates::playback);
    EXPECT_TRUE(camera->playing && other->playing);
    EXPECT_EQ(state->values().animSubState, (PivoraState::AnimationSubStates{true, true}));

    state->setAnimationState(PivoraState::AnimationStates::editable);
    EXPECT_FALSE(camera->playing || other->playing);
    EXPECT_EQ(state->values().animSubState, (PivoraState::AnimationSubStates{false, false}));

    // A camera key under manual preview stays stopped, and the camera movie stays inactive.
    state->mutableValues().manualPreviewPlayerKeys = {"campovplayer"};
    state->setPlayersActive(true, state->allPlayerKeys());
    EXPECT_TRUE(other->playing);
    EXPECT_FALSE(camera->playing);
    EXPECT_FALSE(state->cameraMovieActive());

    // Rendering starts from time 0 and says so.
    state->storeSceneTime(2.5);
    hub->posted.clear();
    state->setAnimationState(PivoraState::AnimationStates::rendering);
    EXPECT_EQ(state->sceneTime(), 0);
    const auto names = hub->names();
    EXPECT_NE(std::find(names.begin(), names.end(), "rs.sceneTimeChanged"), names.end());
}

}  // namespace pivora::test
