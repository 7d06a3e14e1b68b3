#include "StateFixture.h"

#include <cmath>

namespace pivora::test {

TEST_F(StateTest, NotifyMarksTheDocumentChangedUnlessTheNameOnlyReportsViewState) {
    struct Case {
        std::string name;
        bool marks;
        bool affectsEmbedded;
    };
    const Case cases[] = {
        {"rs.sceneTimeChanged", false, false},
        {"rs.selectedKeyframesChanged", false, false},
        {"rs.animationStateChanged", false, false},
        {"rs.deviceScreenMaterialTransformChanged", false, false},
        {"rs.keyframeschanged", true, true},
        {"rs.cameraSettingsChanged", true, false},
        {"rs.SceneTimeChanged", true, true},  // letter case matters
    };
    for (const auto& c : cases) {
        hub->posted.clear();
        state->notify(c.name);
        if (!c.marks) {
            EXPECT_EQ(hub->names(), std::vector<std::string>{c.name}) << c.name;
            continue;
        }
        ASSERT_EQ(hub->names(), (std::vector<std::string>{"rs.documentWasChanged", c.name})) << c.name;
        const auto& changed = hub->posted.front();
        EXPECT_EQ(*changed.value<bool>("affectsEmbeddedScene"), c.affectsEmbedded) << c.name;
        EXPECT_TRUE(*changed.value<bool>("affectsRenderedScene")) << c.name;
        EXPECT_EQ(*changed.objectAs<std::string>(), "Untitled");
    }
}

TEST_F(StateTest, AssigningTheSameClayValueStillRegistersAndPosts) {
    step([&] { state->setClay(false); });
    EXPECT_EQ(hub->undo->undoActionName(), "Toggle Clay Mode");
    EXPECT_EQ(hub->names(), (std::vector<std::string>{"rs.documentWasChanged", "rs.sceneAppearanceChanged"}));
}

TEST_F(StateTest, UndoAndRedoAlternateBetweenTheTwoActionsOfAStep) {
    step([&] { state->setShowEnvironmentBackground(true); });
    ASSERT_EQ(hub->undo->undoActionName(), "Show Environment Background");
    hub->undo->undo();
    EXPECT_FALSE(state->values().showEnvironmentBackground);
    EXPECT_EQ(hub->undo->redoActionName(), "Show Environment Background");
    hub->undo->redo();
    EXPECT_TRUE(state->values().showEnvironmentBackground);
    EXPECT_EQ(hub->undo->undoCount(), 1u);
    EXPECT_EQ(hub->undo->redoCount(), 0u);
    // Setting the same value again changes nothing.
    hub->posted.clear();
    step([&] { state->setShowEnvironmentBackground(true); });
    EXPECT_TRUE(hub->posted.empty());
}

TEST_F(StateTest, OneUndoLevelPerChangeAndNoneWhileSuspended) {
    step([&] { state->setLidRotation(std::nullopt); });
    EXPECT_EQ(hub->undo->undoCount(), 0u);
    step([&] { state->setLidRotation(0.0); });
    EXPECT_EQ(hub->undo->undoActionName(), "Rotation");
    hub->undo->undo();
    EXPECT_FALSE(state->values().lidRotation.has_value());

    state->suspendUndoRegistration();
    state->suspendUndoRegistration();
    state->resumeUndoRegistration();
    EXPECT_FALSE(hub->undo->isUndoRegistrationEnabled());
    state->resumeUndoRegistration();
    EXPECT_TRUE(hub->undo->isUndoRegistrationEnabled());
}

TEST_F(StateTest, ReflectionRotationDragLeavesNoStepAndSameAngleIsIgnored) {
    state->mutableValues().environmentReflectionRotationDragStart = 0.0;
    step([&] {
        state->setEnvironmentReflectionRotation(10);
        state->setEnvironmentReflectionRotation(20);
    });
    EXPECT_EQ(hub->undo->undoCount(), 0u);
    EXPECT_TRUE(hub->posted.empty());
    state->mutableValues().environmentReflectionRotationDragStart.reset();
    step([&] { state->setEnvironmentReflectionRotation(20); });
    EXPECT_EQ(hub->undo->undoCount(), 0u);
    step([&] { state->setEnvironmentReflectionRotation(NAN); });
    EXPECT_EQ(state->values().environmentReflectionRotationDegrees, 20);
    step([&] { state->setEnvironmentReflectionRotation(30); });
    EXPECT_EQ(hub->undo->undoActionName(), "Rotate Reflections");
    ASSERT_EQ(hub->posted.size(), 1u);
    EXPECT_FALSE(*hub->posted[0].value<bool>("affectsEmbeddedScene"));
}

TEST_F(StateTest, TotalDurationIsLimitedAndShrinkingPullsTheSceneTimeBack) {
    struct Case {
        double from, to;
        bool changed;
        double stored;
    };
    const Case cases[] = {{5, 0.001, true, 0.01}, {10, 10.00005, false, 10}, {10, 10.001, true, 10.001},
                          {10, INFINITY, false, 10}, {10, NAN, false, 10}};
    for (const auto& c : cases) {
        state->mutableValues().totalDuration = c.from;
        EXPECT_EQ(state->setTotalDuration(c.to, std::nullopt), c.changed) << c.to;
        EXPECT_DOUBLE_EQ(state->totalDuration(), c.stored) << c.to;
    }
    state->mutableValues().totalDuration = 10;
    state->storeSceneTime(6);
    hub->posted.clear();
    step([&] { EXPECT_TRUE(state->setTotalDuration(4, std::string("Change Total Duration"))); });
    EXPECT_EQ(state->sceneTime(), 4);
    std::vector<std::string> named;
    for (const auto& n : hub->posted)
        if (n.name != "rs.documentWasChanged") named.push_back(n.name);
    EXPECT_EQ(named, (std::vector<std::string>{"rs.sceneTimeChanged", "rs.totalDurationChanged"}));
    hub->undo->undo();
    EXPECT_EQ(state->totalDuration(), 10);
    EXPECT_EQ(state->sceneTime(), 6);
    hub->undo->redo();
    EXPECT_EQ(state->totalDuration(), 4);
    EXPECT_EQ(state->sceneTime(), 4);
}

TEST_F(StateTest, KeyframeStartTimeSumsTheDurationsBeforeIt) {
    KeyframeList keyframes;
    for (double d : {1.0, 2.0, 3.0}) {
        auto k = Keyframe::make();
        k->duration = d;
        keyframes.push_back(k);
    }
    state->mutableValues().keyframes = keyframes;
    EXPECT_EQ(state->keyframeStartTime(*keyframes[0]), 0);
    EXPECT_EQ(state->keyframeStartTime(*keyframes[2]), 3);
    EXPECT_EQ(state->keyframeStartTime(*Keyframe::make()), 0);
}

TEST_F(StateTest, DragDebugInfoKeepsTheLast120Lines) {
    for (int i = 0; i < 200; ++i) state->appendTimelineDragDebugInfo({std::to_string(i)});
    const auto& log = state->values().lastTimelineDragDebugInfo;
    ASSERT_EQ(log.size(), 120u);
    EXPECT_EQ(log.back(), "199");
    EXPECT_EQ(log.front(), "---");
    EXPECT_EQ(log[1], "140");
}

}  // namespace pivora::test
