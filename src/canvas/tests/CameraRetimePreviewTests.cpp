// The camera retime preview on a real canvas drawn off screen: while a speed section or a seam is
// dragged, the canvas camera shows the pose the edit will give at the playhead; the end puts the
// camera back or leaves it; the frames at the section's edges are rendered from a copy of the scene.
#include "canvas/camera/CameraRetimeBoundaryRenderer.h"
#include "canvas/camera/CameraRetimePreviewSession.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/OffscreenCanvasView.h"
#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/Shared.h"
#include "export/OutputRatio.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pivora {
namespace {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "pivora_canvas_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

bool drainUntil(const std::function<bool()>& done, double seconds = 10) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// An overlay that records what the preview shows.
struct RecordingOverlay final : RetimeBoundaryOverlay {
    struct Log {
        bool attached = false;
        int attaches = 0, clears = 0, detaches = 0;
        std::vector<CameraRetimeBoundaryModel::Presentation> presented;
    };
    explicit RecordingOverlay(std::shared_ptr<Log> log) : log(std::move(log)) {}
    bool isAttached() const override { return log->attached; }
    void attach() override {
        log->attached = true;
        ++log->attaches;
    }
    void present(const CameraRetimeBoundaryModel::Presentation& p) override { log->presented.push_back(p); }
    void clear() override { ++log->clears; }
    void detach() override {
        log->attached = false;
        ++log->detaches;
    }
    std::shared_ptr<Log> log;
};

class CameraRetimePreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
        registerDocumentCodingSupport();
        installDeviceStateHooks();
        document = Document::make();
        state()->setDeviceScene(makeDeviceScene("phone"));
        canvas = CanvasViewController::make();
        view = std::make_shared<OffscreenCanvasView>(Size{320, 240});
        canvas->viewDidLoad(view);
        canvas->setShared(document->shared());
        ASSERT_TRUE(drainUntil([&] { return canvas->isSceneAssembled(); }));
        // Two camera moves: the rig turns 0 → 1 radian over [0, 4], then 1 → 3 over [4, 8].
        for (double y : {0.0, 1.0, 3.0}) {
            auto k = Keyframe::make();
            k->rigEulerAngles = {0, y, 0};
            k->position = {0, 0, 30};
            k->duration.set(4);
            keys.push_back(k);
        }
        state()->setKeyframes(keys);
        state()->setAnimationState(PivoraState::AnimationStates::editable);
        moves = timelineAnimations(keys);
        ASSERT_GE(moves.size(), 2u);
        ASSERT_EQ(moves[0], (TimelineAnimation{0, 4}));
        ASSERT_EQ(moves[1], (TimelineAnimation{4, 8}));
        RetimeBoundaryOverlay::factory() = [log = overlayLog](CanvasViewController&) {
            return std::make_unique<RecordingOverlay>(log);
        };
    }
    void TearDown() override {
        RetimeBoundaryOverlay::factory() = nullptr;
        canvas->prepareForDocumentClose();
    }
    std::shared_ptr<PivoraState> state() const { return document->shared()->pivoraState(); }
    // The rig's turn the keyframes give at a source time.
    double rigTurnAt(double sourceTime) const {
        auto camera = Node::make("c"), rig = Node::make("r");
        CameraMotionCurves::make(keys, state()->totalDuration()).apply(sourceTime, *camera, *rig);
        return rig->eulerAngles().y;
    }
    double shownRigTurn() const { return canvas->rigNode()->eulerAngles().y; }

    QTemporaryDir home;
    std::shared_ptr<Document> document;
    std::shared_ptr<CanvasViewController> canvas;
    std::shared_ptr<OffscreenCanvasView> view;
    KeyframeList keys;
    std::vector<TimelineAnimation> moves;
    std::shared_ptr<RecordingOverlay::Log> overlayLog = std::make_shared<RecordingOverlay::Log>();
};

TEST_F(CameraRetimePreviewTest, SpeedSectionDragShowsThePoseOfTheMappedSourceTime) {
    const TimelineAnimation first = moves[0];
    const double length = first.end - first.start;
    // The section (0.25...0.75 of the move) slowed to twice its length: the move grows by half.
    const CameraRetimeDraft stretched{first, {first.start, first.start + 1.5 * length}, {0.25, 0.75, 2}};
    // The whole move squeezed to half its length, no slowdown.
    const CameraRetimeDraft squeezed{first, {first.start, first.start + 0.5 * length}, {0.25, 0.75, 1}};
    struct Case {
        const char* name;
        CameraRetimeDraft draft;
        double playhead;
        double source;  // hand-computed
    } cases[] = {
        // unit = 6 / (0.5 · 2 + 0.5) = 4 s; the section runs from 1 s to 5 s and covers source 1...3.
        {"inside the stretched section", stretched, first.start + 3, first.start + 2},
        {"before the section", stretched, first.start + 0.3, first.start + 0.3},
        {"after the squeezed span, inside the original", squeezed, first.start + 0.75 * length, first.end},
        {"outside the window, no maps", stretched, first.end + 3, first.end + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = CameraRetimePreviewSession::start(canvas);
        ASSERT_TRUE(session);
        state()->setSceneTime(c.playhead);
        session->preview(c.draft);
        ASSERT_TRUE(session->lastSourceTime());
        EXPECT_NEAR(*session->lastSourceTime(), c.source, 1e-9);
        EXPECT_NEAR(shownRigTurn(), rigTurnAt(c.source), 1e-5);
        EXPECT_EQ(session->previewIntervals(), 1);
        session->finish(true);
    }
}

TEST_F(CameraRetimePreviewTest, RollDragMapsEachSideOntoItsOwnMove) {
    const CameraRollBoundary boundary{moves[0], moves[1], std::nullopt, CameraRetimeSection{0.25, 0.75, 2}};
    const double seam = moves[0].end + 1;  // the left move grows by 1 s, the right one loses 1 s
    struct Case {
        const char* name;
        double playhead;
        double source;
    } cases[] = {
        // The left side has no section: [start, seam] maps linearly onto the left move.
        {"playhead on the seam belongs to the left move", seam, moves[0].end},
        {"left side maps linearly", moves[0].start + 2.5, moves[0].start + 2.5 * 4 / 5},
        // The right side [seam, end] is 3 s long with a section slowed twice: unit = 3 / 1.5 = 2 s,
        // the section runs from 0.5 s to 2.5 s after the seam and covers source 0.25...0.75 of the move.
        {"right side through its section", seam + 1.5, moves[1].start + 0.5 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = CameraRetimePreviewSession::start(canvas);
        ASSERT_TRUE(session);
        state()->setSceneTime(c.playhead);
        session->preview(CameraRollDraft{boundary, seam});
        ASSERT_TRUE(session->lastSourceTime());
        EXPECT_NEAR(*session->lastSourceTime(), c.source, 1e-9);
        EXPECT_NEAR(shownRigTurn(), rigTurnAt(c.source), 1e-5);
    }
}

TEST_F(CameraRetimePreviewTest, TheEndRestoresOrKeepsThePoseAndGivesThePlayersBack) {
    state()->setSceneTime(1);
    const auto before = canvas->rigNode()->eulerAngles();
    const CameraRetimeDraft draft{moves[0], {moves[0].start, moves[0].end + 2}, {0.25, 0.75, 2}};

    // A cancelled drag puts the camera back, once.
    auto session = CameraRetimePreviewSession::start(canvas);
    ASSERT_TRUE(session);
    EXPECT_FALSE(state()->cameraMovieActive()) << "the preview owns the camera";
    session->preview(draft);
    EXPECT_NE(canvas->rigNode()->eulerAngles(), before);
    session->finish(true);
    EXPECT_EQ(canvas->rigNode()->eulerAngles(), before);
    EXPECT_EQ(state()->cameraMovieActive(), state()->values().animSubState.animationsShouldBeActive);
    canvas->rigNode()->setEulerAngles({0, 2, 0});
    session->finish(true);
    EXPECT_EQ(canvas->rigNode()->eulerAngles().y, 2.0f) << "a second finish does nothing";

    // A committed drag leaves the previewed pose.
    canvas->rigNode()->setEulerAngles(before);
    session = CameraRetimePreviewSession::start(canvas);
    session->preview(draft);
    const auto previewed = canvas->rigNode()->eulerAngles();
    session->finish(false);
    EXPECT_EQ(canvas->rigNode()->eulerAngles(), previewed);

    // Keyframes changed during the drag (an undo): previews stop and nothing is written back.
    canvas->rigNode()->setEulerAngles(before);
    session = CameraRetimePreviewSession::start(canvas);
    ASSERT_TRUE(session->keysUnchanged());
    session->preview(draft);
    const auto moved = canvas->rigNode()->eulerAngles();
    auto changed = keys;
    changed[1] = Keyframe::make();
    state()->setKeyframes(changed);
    EXPECT_FALSE(session->keysUnchanged());
    state()->setSceneTime(3);
    session->preview(draft);
    EXPECT_EQ(canvas->rigNode()->eulerAngles(), moved);
    session.reset();  // released: finishes with restore, which the changed keyframes forbid
    EXPECT_EQ(canvas->rigNode()->eulerAngles(), moved);
    EXPECT_EQ(state()->cameraMovieActive(), state()->values().animSubState.animationsShouldBeActive);

    // Outside the editable state there is no session.
    state()->setAnimationState(PivoraState::AnimationStates::playback);
    EXPECT_FALSE(CameraRetimePreviewSession::start(canvas));
}

TEST(CameraRetimeBoundary, FrameTimesAndCaptureSizes) {
    // Section (0.25, 0.75) slowed twice on a 3 s span from 1 whose keyframes lie on 1...3.
    const CameraRetimeBoundaryRequest request{{1, 3}, {1, 4}, {0.25, 0.75, 2}};
    EXPECT_DOUBLE_EQ(request.startFrame().movieTime, 1.5);
    EXPECT_DOUBLE_EQ(request.startFrame().sourceTime, 1.5);
    EXPECT_DOUBLE_EQ(request.endFrame().movieTime, 3.5);
    EXPECT_DOUBLE_EQ(request.endFrame().sourceTime, 2.5);

    auto ratio = [](double w, double h, bool flipped = false) {
        return AspectRatio("r", std::nullopt, std::nullopt, w, h, false, AspectCategory::generic, flipped);
    };
    struct Case {
        std::optional<AspectRatio> ratio;
        Size size;
    } cases[] = {{ratio(16, 9), {960, 540}},       {ratio(1, 1), {640, 640}}, {ratio(9, 16), {360, 640}},
                 {ratio(16, 9, true), {360, 640}}, {ratio(0, 9), {960, 540}}, {std::nullopt, {960, 540}}};
    for (const auto& c : cases) {
        const Size size = CameraRetimeBoundaryRenderer::captureSize(c.ratio ? &*c.ratio : nullptr);
        EXPECT_NEAR(size.width, c.size.width, 1e-9);
        EXPECT_NEAR(size.height, c.size.height, 1e-9);
    }
}

TEST_F(CameraRetimePreviewTest, BoundaryFramesAreRenderedOverTheCanvasAndHiddenAgain) {
    state()->setSceneTime(1);
    auto session = CameraRetimePreviewSession::start(canvas);
    ASSERT_TRUE(session);
    const CameraRetimeDraft draft{moves[0], {moves[0].start, moves[0].end + 2}, {0.25, 0.75, 2}};
    session->previewBoundaries(draft);
    ASSERT_TRUE(session->boundaryPreview());
    EXPECT_TRUE(overlayLog->attached);
    // The first presentation (empty panels) comes at once; the rendered pair follows.
    ASSERT_TRUE(drainUntil([&] { return !overlayLog->presented.empty() && overlayLog->presented.back().start; }, 20));
    const auto& shown = overlayLog->presented.back();
    EXPECT_EQ(shown.request, (CameraRetimeBoundaryRequest{draft.original, draft.span, draft.section}));
    ASSERT_TRUE(shown.start && shown.end);
    const Size expected = CameraRetimeBoundaryRenderer::captureSize(state()->values().aspectRatio.get());
    EXPECT_EQ(shown.start->width(), int(std::lround(expected.width)));
    EXPECT_EQ(shown.start->height(), int(std::lround(expected.height)));
    // The camera turns between the two edges, so the frames differ.
    EXPECT_NE(*shown.start, *shown.end);

    // An equal request renders nothing new.
    const size_t count = overlayLog->presented.size();
    session->previewBoundaries(draft);
    drainUntil([] { return false; }, 0.3);
    EXPECT_EQ(overlayLog->presented.size(), count);

    // No draft hides the frames; the end of the session drops the preview.
    session->previewBoundaries(std::nullopt);
    EXPECT_FALSE(overlayLog->attached);
    EXPECT_GE(overlayLog->clears, 1);
    session->finish(false);
    EXPECT_FALSE(session->boundaryPreview());
}

}  // namespace
}  // namespace pivora
