#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Transaction.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pivora;

namespace {

std::shared_ptr<KeyframeAnimation> sceneAnimation(const std::string& keyPath, std::vector<AnimationValue> values,
                                                  std::vector<double> keyTimes, std::vector<TimingFunction> timing,
                                                  double duration) {
    // The form the timeline builds: scene time base, kept after the end.
    auto a = std::make_shared<KeyframeAnimation>(keyPath);
    a->values = std::move(values);
    a->keyTimes = std::move(keyTimes);
    a->timingFunctions = std::move(timing);
    a->duration = duration;
    a->usesSceneTimeBase = true;
    a->removedOnCompletion = false;
    a->appliedOnCompletion = true;
    return a;
}

double scalarAt(const Node& n, const std::string& keyPath, double t) {
    return std::get<double>(*n.presentationValue(keyPath, t));
}

}  // namespace

TEST(TimingFunction, SolvesTheCurveExactly) {
    const TimingFunction linear = TimingFunction::linear();
    EXPECT_DOUBLE_EQ(linear.value(0.37), 0.37);
    // Symmetric ease-in-out passes through its centre.
    EXPECT_NEAR(TimingFunction::easeInEaseOut().value(0.5), 0.5, 1e-12);
    // At any solved parameter s, x(s) = t gives y(s): check against direct evaluation of the curve.
    const TimingFunction f{0.25, 0.1, 0.25, 1.0};
    for (double s : {0.1, 0.33, 0.5, 0.8}) {
        const double u = 1 - s;
        const double x = 3 * u * u * s * f.c1x + 3 * u * s * s * f.c2x + s * s * s;
        const double y = 3 * u * u * s * f.c1y + 3 * u * s * s * f.c2y + s * s * s;
        EXPECT_NEAR(f.value(x), y, 1e-12) << s;
    }
    // Control-point x outside [0, 1] is clamped: (10, 0, 1, 0) is the curve (1, 0, 1, 0), whose
    // x(s) = 1 − (1 − s)³ and y(s) = s³.
    const TimingFunction jump{10, 0, 1, 0};
    for (double t : {0.1, 0.5, 0.99}) {
        const double s = 1 - std::cbrt(1 - t);
        EXPECT_NEAR(jump.value(t), s * s * s, 1e-12) << t;
    }
    EXPECT_EQ(jump.value(1), 1);
    EXPECT_EQ(jump.value(-1), 0);
    EXPECT_EQ(jump.value(2), 1);
}

TEST(AnimationPlayer, ValuesHoldBeforeAndAfterAndFollowCurvesBetween) {
    auto node = Node::make();
    node->setPosition({0, 0, 0});
    // Keys at 0 s, 1 s and 1 s (a jump) and 4 s over a duration of 4 s.
    auto anim = sceneAnimation("position.x", {1.0, 3.0, 10.0, 20.0}, {0, 0.25, 0.25, 1},
                               {TimingFunction::linear(), TimingFunction::linear(), TimingFunction::easeInEaseOut()}, 4);
    anim->beginTime = 2;  // the animation starts at scene time 2
    anim->fillsBackward = true;
    auto player = AnimationPlayer::make(anim);
    node->addAnimationPlayer(player, "x");

    // A stopped player leaves the model value.
    EXPECT_EQ(scalarAt(*node, "position.x", 3), 0);
    player->play();

    struct Case { double time; double expected; };
    const Case cases[] = {
        {0, 1},       // before the start: the first value (fills backwards)
        {2, 1},       // first key
        {2.5, 2},     // linear midpoint of 1 → 3
        {3, 10},      // two keys at one time: the later value applies
        {4.5, 15},    // ease-in-out midpoint of 10 → 20
        {6, 20},      // last key
        {100, 20},    // held after the end
    };
    for (const Case& c : cases) EXPECT_NEAR(scalarAt(*node, "position.x", c.time), c.expected, 1e-9) << c.time;
    // Other components keep the model value.
    EXPECT_EQ(scalarAt(*node, "position.y", 3), 0);

    // Speed scales the player's time line; pausing freezes it.
    player->setSpeed(2);
    EXPECT_NEAR(scalarAt(*node, "position.x", 1.25), 2, 1e-9);
    player->setPaused(true);
    EXPECT_NEAR(scalarAt(*node, "position.x", 50), 2, 1e-9);
    player->setPaused(false);
    player->stop();
    EXPECT_EQ(scalarAt(*node, "position.x", 3), 0);
}

TEST(AnimationPlayer, WithoutFillsTheModelValueShowsOutsideTheAnimation) {
    auto node = Node::make();
    node->setPosition({7, 0, 0});
    auto a = std::make_shared<KeyframeAnimation>("position.x");
    a->values = {0.0, 1.0};
    a->duration = 1;
    a->beginTime = 1;
    a->usesSceneTimeBase = true;
    node->addAnimation(a, "k");
    EXPECT_EQ(scalarAt(*node, "position.x", 0.5), 7);
    EXPECT_NEAR(scalarAt(*node, "position.x", 1.5), 0.5, 1e-9);
    EXPECT_EQ(scalarAt(*node, "position.x", 2.5), 7);
}

TEST(AnimationPlayer, KeyPathsReachVectorsEulerAnglesCameraAndMaterialProperties) {
    auto node = Node::make();
    node->setCamera(Camera::make());
    node->addAnimation(sceneAnimation("eulerAngles", {glm::vec3(0), glm::vec3(0, 2, 0)}, {0, 1}, {}, 2), "e");
    node->addAnimation(sceneAnimation("eulerAngles.x", {0.0, 1.0}, {0, 1}, {}, 2), "ex");
    node->addAnimation(sceneAnimation("camera.focusDistance", {1.0, 5.0}, {0, 1}, {}, 2), "f");
    node->camera()->addAnimation(sceneAnimation("fStop", {2.0, 4.0}, {0, 1}, {}, 2), "s");

    const NodePresentation p = node->presentation(1);
    EXPECT_NEAR(p.eulerAngles.y, 1, 1e-6);
    EXPECT_NEAR(p.eulerAngles.x, 0.5, 1e-6);  // the later component player overrides x only
    EXPECT_NEAR(scalarAt(*node, "camera.focusDistance", 1), 3, 1e-9);
    EXPECT_NEAR(scalarAt(*node, "camera.fStop", 1), 3, 1e-9);
    EXPECT_EQ(node->camera()->focusDistance, 2.5);  // the model value is untouched

    MaterialProperty diffuse;
    glm::mat4 shifted(1);
    shifted[3][1] = 1;
    diffuse.addAnimation(sceneAnimation("contentsTransform", {glm::mat4(1), shifted}, {0, 1}, {}, 1), "scroll");
    EXPECT_NEAR(diffuse.presentationContentsTransform(0.25)[3][1], 0.25, 1e-6);

    // Removing by key and removing all.
    EXPECT_EQ(node->animationKeys(), (std::vector<std::string>{"e", "ex", "f"}));
    node->removeAnimation("ex");
    EXPECT_NEAR(node->presentation(1).eulerAngles.x, 0, 1e-6);
    node->removeAllAnimations();
    EXPECT_FALSE(node->hasAnimations());
}

TEST(AnimationPlayer, AddingUnderAnExistingKeyReplacesThePlayer) {
    auto node = Node::make();
    node->addAnimation(sceneAnimation("opacity", {0.0, 0.0}, {0, 1}, {}, 1), "o");
    node->addAnimation(sceneAnimation("opacity", {0.5, 0.5}, {0, 1}, {}, 1), "o");
    EXPECT_EQ(node->animationKeys().size(), 1u);
    EXPECT_EQ(scalarAt(*node, "opacity", 0.5), 0.5);
}

TEST(AnimationGroup, ChildrenRunOnTheGroupsTimeLine) {
    auto group = std::make_shared<AnimationGroup>();
    auto x = std::make_shared<KeyframeAnimation>("position.x");
    x->values = {0.0, 10.0};
    x->duration = 2;
    x->fillsForward = true;
    auto y = std::make_shared<KeyframeAnimation>("position.y");
    y->values = {0.0, 4.0};
    y->duration = 1;
    y->beginTime = 1;
    y->fillsForward = true;
    group->animations = {x, y};
    group->duration = 2;
    group->usesSceneTimeBase = true;
    group->appliedOnCompletion = true;
    auto node = Node::make();
    node->addAnimation(group, "g");
    const NodePresentation p = node->presentation(1.5);
    EXPECT_NEAR(p.position.x, 7.5, 1e-6);
    EXPECT_NEAR(p.position.y, 2, 1e-6);
    EXPECT_NEAR(node->presentation(9).position.y, 4, 1e-6);
}

TEST(Presentation, SceneUpdateCachesWorldTransformsAndOpacity) {
    auto scene = Scene::make();
    auto parent = Node::make("parent");
    auto child = Node::make("child");
    scene->rootNode()->addChildNode(parent);
    parent->addChildNode(child);
    child->setPosition({0, 1, 0});
    child->setOpacity(0.5);
    parent->addAnimation(sceneAnimation("position.x", {0.0, 10.0}, {0, 1}, {}, 10), "move");
    parent->addAnimation(sceneAnimation("opacity", {1.0, 0.0}, {0, 1}, {}, 10), "fade");

    scene->updateAtTime(5);
    EXPECT_NEAR(child->cachedPresentationWorldTransform()[3][0], 5, 1e-6);
    EXPECT_NEAR(child->cachedPresentationWorldTransform()[3][1], 1, 1e-6);
    EXPECT_NEAR(child->cachedPresentationWorldOpacity(), 0.25, 1e-9);
    EXPECT_NEAR(child->presentationWorldTransform(5)[3][0], 5, 1e-6);
    // The model is unchanged.
    EXPECT_EQ(child->worldPosition(), glm::vec3(0, 1, 0));
    EXPECT_EQ(scene->findNode("child"), child);
}

TEST(Transaction, ChangesAnimateOnlyWithADurationAndActionsEnabled) {
    Transaction::setAnimationClock(100);
    auto node = Node::make();
    {
        ScopedTransaction t(0, true);
        node->setPosition({1, 0, 0});
    }
    EXPECT_FALSE(node->hasAnimations());
    {
        ScopedTransaction t(2, true);  // actions disabled: no implicit animation either
        node->setPosition({2, 0, 0});
    }
    EXPECT_FALSE(node->hasAnimations());
    {
        ScopedTransaction t(2);
        Transaction::setTimingFunction(TimingFunction::linear());
        node->setPosition({4, 0, 0});
    }
    EXPECT_EQ(node->position(), glm::vec3(4, 0, 0));  // the model takes the new value at once
    ASSERT_TRUE(node->hasAnimations());
    Transaction::setAnimationClock(101);
    EXPECT_NEAR(node->presentation(0).position.x, 3, 1e-5);  // halfway from 2 to 4
    {
        // A second change in flight starts from the value shown now, not from the old model value.
        ScopedTransaction t(2);
        Transaction::setTimingFunction(TimingFunction::linear());
        node->setPosition({3, 0, 0});
    }
    EXPECT_NEAR(node->presentation(0).position.x, 3, 1e-5);
    Transaction::setAnimationClock(102);
    EXPECT_NEAR(node->presentation(0).position.x, 3, 1e-5);
    {
        ScopedTransaction t(2);
        Transaction::setTimingFunction(TimingFunction::linear());
        node->setPosition({4, 0, 0});
    }
    Transaction::setAnimationClock(103);
    EXPECT_NEAR(node->presentation(0).position.x, 3.5, 1e-5);
    Transaction::setAnimationClock(105);
    EXPECT_NEAR(node->presentation(0).position.x, 4, 1e-6);  // done: the model value shows
    Transaction::setAnimationClock(0);
    node->setPosition({5, 0, 0});  // outside any transaction: immediate
    EXPECT_EQ(node->animationKeys().size(), 1u);
}
