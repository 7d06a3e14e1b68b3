// Desktop command progress: revisions of nested commands, and the confirmation by two identical
// rendered frames before the activity ends; traced presentations and presentation changes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "state/DesktopCommandProgress.h"

namespace pivora {
namespace {

void settleMainQueue() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct Canvas {
    std::shared_ptr<DesktopCommandProgress> progress = std::make_shared<DesktopCommandProgress>();
    int redraws = 0;
    void frame() {
        progress->prepareFrame();
        progress->finishFrame([this] { ++redraws; });
        settleMainQueue();
    }
};

TEST(DesktopCommandProgress, NestedCommandsShareTheOutermostRevisionAndTwoFramesConfirmIt) {
    Canvas canvas;
    auto& p = *canvas.progress;
    std::vector<bool> activity;
    auto watch = p.activity.sink([&](bool active) { activity.push_back(active); });
    const auto revision = p.beginCommand();
    ASSERT_EQ(revision, 1u);
    EXPECT_FALSE(p.beginCommand()) << "nested";
    p.endCommand(std::nullopt);
    EXPECT_FALSE(p.appliedRevision()) << "the nested end applies nothing";
    EXPECT_TRUE(p.activity.value());

    // A frame rendered before the change is applied confirms nothing.
    canvas.frame();
    EXPECT_TRUE(p.activity.value());
    EXPECT_EQ(canvas.redraws, 0);
    p.endCommand(revision);
    EXPECT_EQ(p.appliedRevision(), 1u);
    canvas.frame();
    EXPECT_TRUE(p.activity.value()) << "one frame is not yet known to be on screen";
    EXPECT_EQ(canvas.redraws, 1) << "a second frame is asked for";
    canvas.frame();
    EXPECT_FALSE(p.activity.value());
    EXPECT_FALSE(p.pendingRevision());
    EXPECT_EQ(activity, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(p.beginCommand(), 2u);
    p.endCommand(2u);
    EXPECT_THROW(p.endCommand(std::nullopt), std::exception) << "an end without a begin";
}

TEST(DesktopCommandProgress, TracedPresentationsConfirmOnlyTheirOwnRevision) {
    Canvas canvas;
    auto& p = *canvas.progress;
    p.setPresentation(DesktopCommandProgress::Presentation::awaitingTracedImage());
    p.runCommand([] {});
    for (int i = 0; i < 3; ++i) canvas.frame();
    EXPECT_TRUE(p.activity.value()) << "a view waiting for its image never shows the change";
    p.setPresentation(DesktopCommandProgress::Presentation::traced(1u));
    canvas.frame();
    EXPECT_TRUE(p.activity.value());
    // A presentation change between the two frames restarts the confirmation.
    p.setPresentation(DesktopCommandProgress::Presentation::realtime());
    canvas.frame();
    EXPECT_TRUE(p.activity.value());
    canvas.frame();
    EXPECT_FALSE(p.activity.value());

    p.runCommand([] {});
    p.cancel();
    EXPECT_FALSE(p.activity.value());
    EXPECT_EQ(p.appliedRevision(), 2u) << "cancelling keeps what was applied";
}

}  // namespace
}  // namespace pivora
