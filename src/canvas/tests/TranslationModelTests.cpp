// The camera translation model: the centre-line detent, Shift's axis lock, the guides, the dolly,
// scrolling phases, and what the canvas hears of each move.
#include "canvas/camera/TranslationModel.h"

#include "document/Shared.h"
#include "platform/scenegraph/Node.h"

#include <gtest/gtest.h>

namespace pivora {
namespace {

struct RecordingDelegate : TranslationModelDelegate {
    std::shared_ptr<Shared> hub = Shared::make();
    int begins = 0, moves = 0, commits = 0;
    std::shared_ptr<Shared> translationShared() const override { return hub; }
    void beginCameraWidgetEdit() override { ++begins; }
    void commitCameraWidgetEdit() override { ++commits; }
    void cameraWidgetDidMove() override { ++moves; }
};

struct Rig {
    std::shared_ptr<Node> rig = Node::make("Rig");
    std::shared_ptr<Node> camera = Node::make("Camera");
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    TranslationModel model{rig, camera};
    int pulses = 0;
    DragDeltas deltas;
    Rig(glm::vec3 start) {
        rig->addChildNode(camera);
        camera->setPosition(start);
        model.delegate = delegate;
        model.performAlignmentFeedback = [this] { ++pulses; };
    }
    // One drag step of (dx, dy) points at a pointer speed.
    void step(double dx, double dy, std::optional<double> velocity = 50, bool shift = false) {
        deltas.x = dx;
        deltas.y = dy;
        deltas.velocity = velocity;
        deltas.accumulatedWidth += std::abs(dx);
        deltas.accumulatedHeight += std::abs(dy);
        deltas.samples += 1;
        model.translate(deltas, CameraInteraction::translatingWithDragWidget, TranslationModel::dragFactor, shift);
    }
    glm::vec3 position() const { return camera->position(); }
};

TEST(TranslationModel, ASlowPanIsHeldOnTheCentreLineUntilPushedPastIt) {
    Rig r({0, 3, 30});
    // 0.02 units per point: 4 points push 0.08 each; the sum passes 0.2 on the third step.
    r.step(4, 0);
    EXPECT_EQ(r.position().x, 0);
    EXPECT_EQ(r.delegate->begins, 1) << "the first step begins the camera edit";
    r.step(4, 0);
    EXPECT_EQ(r.position().x, 0);
    EXPECT_EQ(r.pulses, 1) << "one pulse when the axis becomes held";
    r.step(4, 0);
    EXPECT_FLOAT_EQ(r.position().x, -0.08f) << "released by the step's own movement";
    r.step(4, 0);
    EXPECT_FLOAT_EQ(r.position().x, -0.16f) << "then free within the band";
    EXPECT_FLOAT_EQ(r.position().y, 3) << "y away from its line moves only with y";
    EXPECT_EQ(r.delegate->moves, 4);
    EXPECT_EQ(r.delegate->hub->userIsMovingCamera.get(), CameraInteraction::translatingWithDragWidget);

    Rig fast({0.1f, 0, 30});
    fast.step(-2, 0, 250);
    EXPECT_FLOAT_EQ(fast.position().x, 0.14f) << "a fast pointer crosses without being held";
    EXPECT_EQ(fast.pulses, 0);
    Rig scrolled({0.1f, 0, 30});
    scrolled.step(-2, 0, std::nullopt);
    EXPECT_EQ(scrolled.position().x, 0) << "steps without a speed (scrolling) always snap";
}

TEST(TranslationModel, ShiftLocksTheAxisMovedMostAfterTenSteps) {
    Rig r({5, 5, 30});
    for (int i = 0; i < 10; ++i) r.step(3, 1, 50, true);
    EXPECT_FLOAT_EQ(r.position().x, 5 - 10 * 0.06f);
    EXPECT_FLOAT_EQ(r.position().y, 5 + 10 * 0.02f) << "the first ten steps move freely";
    r.step(3, 1, 50, true);
    EXPECT_FLOAT_EQ(r.position().y, 5) << "from the eleventh, y goes back to the move's origin";
    EXPECT_FLOAT_EQ(r.position().x, 5 - 11 * 0.06f);
}

TEST(TranslationModel, GuidesShowThePositionBeforeTheStepAndEndingCommitsAlways) {
    Rig r({0.1f, 2, 30});
    r.step(5, 0);  // reaches x = 0 and holds there
    EXPECT_FALSE(r.model.showXGuide.get()) << "the step that reaches the line shows no guide yet";
    r.step(1, 0);
    EXPECT_TRUE(r.model.showXGuide.get());
    EXPECT_FALSE(r.model.showYGUide.get());
    r.model.endTranslation();
    EXPECT_FALSE(r.model.showXGuide.get());
    EXPECT_EQ(r.model.xSnap.graceDistance, 0);
    EXPECT_EQ(r.delegate->commits, 1);
    Rig idle({1, 1, 30});
    idle.model.endTranslation();
    EXPECT_EQ(idle.delegate->commits, 1) << "an end without steps still commits";
}

TEST(TranslationModel, TheDollyMovesAlongZOnlyAndScrollPhasesPan) {
    Rig r({1, 1, 30});
    DragDeltas d;
    d.x = 40;
    d.y = 10;
    d.samples = 1;
    r.model.dolly(d, TranslationModel::dragFactor);
    EXPECT_EQ(r.position(), glm::vec3(1, 1, 29.8f));
    EXPECT_EQ(r.delegate->hub->userIsMovingCamera.get(), CameraInteraction::zooming);
    EXPECT_EQ(r.delegate->begins, 1);

    using P = TranslationModel::ScrollPhase;
    Rig s({1, 1, 30});
    s.model.handleScrollWheel(P::other, 4, 4);
    s.model.handleScrollWheel(P::none, 4, 4);
    EXPECT_EQ(s.position(), glm::vec3(1, 1, 30)) << "other phases change nothing";
    EXPECT_EQ(s.delegate->begins, 0);
    s.model.handleScrollWheel(P::began, 0, 0);
    EXPECT_EQ(s.delegate->hub->userIsMovingCamera.get(), CameraInteraction::translatingWithScrollWheel);
    s.model.handleScrollWheel(P::changed, 2, -1);
    EXPECT_FLOAT_EQ(s.position().x, 0.5f);
    EXPECT_FLOAT_EQ(s.position().y, 0.75f);
    s.model.handleScrollWheel(P::ended, 0, 0);
    EXPECT_EQ(s.delegate->hub->userIsMovingCamera.get(), CameraInteraction::notInteracting);
    EXPECT_EQ(s.delegate->commits, 1);
    EXPECT_EQ(s.model.accumulatedDeltas.samples, 0);
}

}  // namespace
}  // namespace pivora
