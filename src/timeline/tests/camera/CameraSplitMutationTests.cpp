#include "timeline/camera/CameraRolling.h"
#include "timeline/camera/CameraSplitMutation.h"

#include "platform/scenegraph/Node.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pivora {
namespace {

KeyframeRef key(glm::dvec3 position, double duration, bool starts, const char* easing = "Default") {
    auto k = Keyframe::make();
    k->position = position;
    k->rigEulerAngles = position * 0.1;
    k->duration = duration;
    k->easing = Easing::named(easing);
    k->startsTimelineAnimationUnit = starts;
    return k;
}

// A hold of 1 s, then a 10 s move with its own curve on position.y.
KeyframeList sampleMove() {
    KeyframeList list{key({0, 0, 0}, 1, false), key({0, 0, 0}, 10, true), key({4, 2, -6}, 0, false)};
    list[1]->propertyTimings.push_back(TimelinePropertyTiming::make("y", "position.y", 3, 5, std::vector<double>{0.6, 0, 0.3, 1}));
    list[1]->usesStoredCameraSpan = true;
    return list;
}

double totalDuration(const KeyframeList& list) {
    double sum = 0;
    for (const auto& k : list) sum += k->duration.get();
    return sum;
}

// The camera pose at every 1/50 s matches between two keyframe lists, each evaluated through its
// own movie plan (curves plus retime maps).
void expectSamePath(const KeyframeList& a, const KeyframeList& b, double tolerance) {
    CameraMoviePlan planA{CameraMotionCurves::make(a, totalDuration(a)), cameraRetimeMaps(a)};
    CameraMoviePlan planB{CameraMotionCurves::make(b, totalDuration(b)), cameraRetimeMaps(b)};
    auto cameraA = Node::make(), rigA = Node::make(), cameraB = Node::make(), rigB = Node::make();
    for (int step = 0; step <= 50 * 12; ++step) {
        const double t = step / 50.0;
        planA.apply(t, *cameraA, *rigA);
        planB.apply(t, *cameraB, *rigB);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NEAR(cameraA->position()[i], cameraB->position()[i], tolerance) << "t " << t << " axis " << i;
            ASSERT_NEAR(rigA->eulerAngles()[i], rigB->eulerAngles()[i], tolerance) << "t " << t << " axis " << i;
        }
    }
}

TEST(CameraSplitMutation, CurveSplitsKeepTheCurve) {
    const auto linear = CameraSplitMutation::splitCurve(0.3, 0, 0, 1, 1);
    ASSERT_TRUE(linear);
    EXPECT_NEAR(linear->progress, 0.3, 1e-12);
    for (const auto& piece : {linear->left, linear->right}) {
        EXPECT_NEAR(piece[0], piece[1], 1e-12);
        EXPECT_NEAR(piece[2], piece[3], 1e-12);
    }
    // The two pieces, scaled back into place, give the original curve's value on both sides.
    const TimingFunction curve{0.42, 0, 0.58, 1};
    const auto split = CameraSplitMutation::splitCurve(0.4, curve.c1x, curve.c1y, curve.c2x, curve.c2y);
    ASSERT_TRUE(split);
    EXPECT_NEAR(split->progress, curve.value(0.4), 1e-6);
    const TimingFunction left{split->left[0], split->left[1], split->left[2], split->left[3]};
    const TimingFunction right{split->right[0], split->right[1], split->right[2], split->right[3]};
    for (double x : {0.1, 0.25, 0.39}) EXPECT_NEAR(left.value(x / 0.4) * split->progress, curve.value(x), 1e-6) << x;
    for (double x : {0.41, 0.7, 0.95})
        EXPECT_NEAR(split->progress + right.value((x - 0.4) / 0.6) * (1 - split->progress), curve.value(x), 1e-6) << x;
    EXPECT_FALSE(CameraSplitMutation::splitCurve(0, 0, 0, 1, 1));
    EXPECT_FALSE(CameraSplitMutation::splitCurve(1, 0, 0, 1, 1));
    EXPECT_FALSE(CameraSplitMutation::splitCurve(1e-5, 0.5, 0, 0.5, 0));  // the left piece would be flat
}

TEST(CameraSplitMutation, PiecesReplayTheSamePath) {
    struct Case {
        double cut;
        std::optional<CameraRetimeSection> section;
    } cases[] = {{4, std::nullopt}, {6.5, std::nullopt}, {2, CameraRetimeSection{0.3, 0.6, 2}},
                 {5.5, CameraRetimeSection{0.3, 0.6, 2}}, {9, CameraRetimeSection{0, 0.5, 0.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        auto list = sampleMove();
        list[1]->retimeSection = c.section;
        const auto split = CameraSplitMutation::splitCameraMove(list, 1, 11, c.cut + 1);
        ASSERT_TRUE(split);
        EXPECT_EQ(split->size(), list.size() + 2);
        EXPECT_EQ(cameraMoveEntries(*split).size(), cameraMoveEntries(list).size() + 1);
        EXPECT_EQ((*split)[1]->easing->name, "Split Left");
        EXPECT_EQ((*split)[3]->easing->name, "Split Right");
        ASSERT_TRUE((*split)[1]->splitOrigin && (*split)[3]->splitOrigin);
        EXPECT_EQ((*split)[1]->splitOrigin->upper, (*split)[3]->splitOrigin->lower);
        EXPECT_EQ(list[1]->duration.get(), 10);  // the input stays as it was
        expectSamePath(list, *split, 2e-4);
    }
    auto list = sampleMove();
    EXPECT_FALSE(CameraSplitMutation::splitCameraMove(list, 1, 11, 1 + 1e-7));
    EXPECT_FALSE(CameraSplitMutation::splitCameraMove(list, 1, std::nextafter(11.0, 12.0), 5));
    // A section that would leave a sliver below 0.001 of a piece refuses the split.
    list[1]->retimeSection = CameraRetimeSection{0.3, 0.6, 1};
    EXPECT_FALSE(CameraSplitMutation::splitCameraMove(list, 1, 11, 1 + 5.9995));
}

TEST(CameraSplitMutation, PiecesMeetAtASeamThatRollsAndRetimes) {
    const KeyframeList list{key({0, 0, 0}, 10, true, "Linear"), key({10, 0, 0}, 0, false)};
    const auto split = CameraSplitMutation::splitCameraMove(list, 0, 10, 4);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->size(), 4u);
    EXPECT_EQ((*split)[1]->duration.get(), 0);  // the pieces meet at a zero-length boundary
    EXPECT_EQ(cameraAnimationEntries(*split), (std::vector<TimelineAnimation>{{0, 4}, {4, 10}}));

    const auto seams = makeCameraRollBoundaries(*split);
    ASSERT_EQ(seams.size(), 1u);
    const auto rolled = applyCameraRollDraft(*seams[0].draft(6), *split);
    ASSERT_TRUE(rolled);
    EXPECT_EQ(cameraAnimationEntries(*rolled), (std::vector<TimelineAnimation>{{0, 6}, {6, 10}}));

    // Shortening the left piece leaves the right piece where it was: the boundary takes the time.
    const auto retimed = applyCameraRetimeDraft({{0, 4}, {0, 3}, {0.25, 0.75, 1}}, *split, true, 10);
    ASSERT_TRUE(retimed);
    EXPECT_EQ(cameraAnimationEntries(*retimed), (std::vector<TimelineAnimation>{{0, 3}, {4, 10}}));
    EXPECT_NEAR((*retimed)[1]->duration.get(), 1, 1e-12);
}

TEST(CameraSplitMutation, JumpCutsSplitIntoAHoldAndAStep) {
    auto list = sampleMove();
    list[1]->isJumpcut = true;
    const auto split = CameraSplitMutation::splitCameraMove(list, 1, 11, 5);
    ASSERT_TRUE(split);
    EXPECT_TRUE((*split)[1]->propertyTimings.empty());
    EXPECT_FALSE((*split)[1]->isJumpcut.get());
    EXPECT_TRUE((*split)[3]->isJumpcut.get());
    EXPECT_EQ((*split)[2]->position, glm::dvec3(0));
    EXPECT_EQ((*split)[3]->position, glm::dvec3(0));
    // position.y ends with its own timing at 8; the others run to the move's end.
    for (const auto& t : (*split)[3]->propertyTimings)
        EXPECT_NEAR(t->start + t->duration, t->propertyID == "position.y" ? 8 : 11, 1e-9) << t->propertyID;
}

TEST(CameraSplitFamily, EasingAcrossAllPiecesOfOneMove) {
    auto list = KeyframeList{key({0, 0, 0}, 10, true), key({3, 1, 2}, 0, false)};
    auto once = CameraSplitMutation::splitCameraMove(list, 0, 10, 3);
    ASSERT_TRUE(once);
    auto twice = CameraSplitMutation::splitCameraMove(*once, 3, 10, 7);
    ASSERT_TRUE(twice);
    const std::vector<TimelineAnimation> all{{3, 7}, {0, 3}, {7, 10}};
    const auto plan = makeSplitFamilyPlan(all, *twice);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->spans.front(), (TimelineAnimation{0, 3}));
    EXPECT_FALSE(makeSplitFamilyPlan({{0, 3}, {3, 7}}, *twice));    // not the whole family
    EXPECT_FALSE(makeSplitFamilyPlan({{0, 3}, {7, 10}}, *twice));   // a gap
    (*twice)[2]->retimeSection = CameraRetimeSection{0.2, 0.4, 2};  // a speed section stays with its piece

    const auto eased = applyEasingAcrossSplitFamily(Easing::named("Linear"), all, *twice);
    ASSERT_TRUE(eased);
    const auto spans = cameraAnimationEntries(*eased);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_NEAR(spans[0].end, 3, 1e-9);
    EXPECT_NEAR(spans[1].end, 7, 1e-9);
    const auto pieces = cameraMoveEntries(*eased);
    EXPECT_EQ(pieces[1].second->retimeSection, (CameraRetimeSection{0.2, 0.4, 2}));
    // Linear across the whole move: the middle seam's pose is 7/10 of the way.
    EXPECT_NEAR(pieces[2].second->position.x, 3 * 0.7, 1e-6);

    // A piece whose pose was edited no longer belongs to the family.
    (*twice)[3]->position.x += 0.01;
    EXPECT_FALSE(makeSplitFamilyPlan(all, *twice));
}

TEST(CameraSplitFamily, RestoringTheSplitEasing) {
    auto list = KeyframeList{key({0, 0, 0}, 10, true, "In Out"), key({3, 1, 2}, 0, false)};
    auto split = CameraSplitMutation::splitCameraMove(list, 0, 10, 4);
    ASSERT_TRUE(split);
    Keyframe& left = *(*split)[0];
    const auto original = left.easing->function;
    left.splitEasing.reset();  // a piece that never stored its split easing
    ASSERT_FALSE(left.propertyTimings.empty());
    restoreOriginalSplitEasing(left, Easing::named("Linear"));
    EXPECT_EQ(left.easing->name, "Linear");
    ASSERT_TRUE(left.splitEasing);
    for (const auto& t : left.propertyTimings) EXPECT_FALSE(t->easingControlPoints);
    auto restore = std::make_shared<const Easing>(restoreOriginalSplitEasingName, original, EasingGroup::standard);
    restoreOriginalSplitEasing(left, restore);
    EXPECT_EQ(left.easing->name, "Split Left");
    EXPECT_TRUE(allPropertiesUseEasing(left, left.splitEasing->controlPoints, left.splitEasing->propertyCurves));
    left.splitEasing->group = 12;
    restoreOriginalSplitEasing(left, restore);
    EXPECT_EQ(left.easing->group, EasingGroup::standard);
}

TEST(TimelineSpeedSection, CameraMiddlePiecePlaysFasterOrSlower) {
    for (auto kind : allTimelineSpeedSections) {
        auto list = KeyframeList{key({0, 0, 0}, 9, true, "Linear"), key({9, 0, 0}, 2, false)};
        const auto result = addCameraSpeedSection(kind, list, {0, 9}, 4.5);
        ASSERT_TRUE(result);
        const double factor = durationFactor(kind);
        EXPECT_NEAR(result->middle.start, 3, 1e-9);
        EXPECT_NEAR(result->middle.end, 3 + 3 * factor, 1e-9);
        const auto spans = cameraAnimationEntries(result->keyframes);
        ASSERT_EQ(spans.size(), 3u);
        EXPECT_NEAR(spans[2].end, 9 + 3 * (factor - 1), 1e-9);
        // The pose at the middle piece's ends is still the move's pose at 3 s and 6 s.
        const auto pieces = cameraMoveEntries(result->keyframes);
        EXPECT_NEAR(pieces[1].second->position.x, 3, 1e-6);
        EXPECT_NEAR(pieces[2].second->position.x, 6, 1e-6);
    }
}

}  // namespace
}  // namespace pivora
