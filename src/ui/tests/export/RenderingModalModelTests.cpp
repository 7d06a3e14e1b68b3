#include "document/Document.h"
#include "document/Shared.h"
#include "export/MovieExportOutcome.h"
#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "platform/foundation/NotificationCenter.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/export/RenderingModalModel.h"

#include "ui/tests/TestApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

namespace pivora {
namespace {

void drainMainQueue(int milliseconds = 0) {
    QElapsedTimer timer;
    timer.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (timer.elapsed() < milliseconds);
}

struct ModalFixture {
    std::shared_ptr<Document> document = Document::make();
    std::shared_ptr<Shared> shared = document->shared();
    std::shared_ptr<PivoraState> state = shared->pivoraState();
    std::shared_ptr<RenderConfig> config = RenderConfig::make(RenderDefaultsKind::movie);
    int dismissals = 0;
    std::vector<std::string> posted;
    ObserverToken token;
    std::shared_ptr<RenderingModalModel> model;

    ModalFixture() {
        testing::ensureTestApplication();
        config->fps = 30;
        token = shared->notificationCenter()->addObserver("userwantstocancelrendering",
                                                          [this](const Notification& n) { posted.push_back(n.name); });
    }
    ~ModalFixture() { shared->notificationCenter()->removeObserver(token); }
    void open() {
        model = RenderingModalModel::make(config, [this] { ++dismissals; }, shared);
    }
    void post(const std::string& name, std::any object = {}) { shared->notificationCenter()->post(name, std::move(object)); }
};

TEST(RenderingModalModel, OutputPixelTotal) {
    struct Case {
        RenderMode mode;
        ResolutionCategory size;
        double duration;
        std::optional<double> pixels;
    } cases[] = {
        {RenderMode::mov, ResolutionCategory::tenEighty, 2.5, 1080.0 * 1920 * 75},
        {RenderMode::mov, ResolutionCategory::tiny, 1, 84.0 * 150 * 30},
        {RenderMode::pngSequence, ResolutionCategory::tenEighty, 2.5, std::nullopt},
        {RenderMode::lottieFile, ResolutionCategory::tenEighty, 2.5, std::nullopt},
    };
    for (const auto& c : cases) {
        ModalFixture f;
        f.state->setAspectRatio(std::make_shared<AspectRatio>("16:9", std::nullopt, std::nullopt, 16, 9, false,
                                                              AspectCategory::generic, false));
        f.state->storeTotalDuration(c.duration);
        f.config->mode = c.mode;
        f.config->size = c.size;
        f.open();
        EXPECT_EQ(f.model->totalOutputPixels(), c.pixels) << rawValue(c.mode);
    }
}

TEST(RenderingModalModel, ProgressAndSpeedFromRendererSteps) {
    ModalFixture f;
    f.open();
    f.post("rendererCompletedRenderStep", 0);  // before any total: counted, no fraction
    drainMainQueue();
    EXPECT_EQ(f.model->progressFraction.get(), 0);
    f.post("rendererCalculatedFrameCount", 4);
    drainMainQueue();
    EXPECT_EQ(f.model->progressFraction.get(), 0.01);
    EXPECT_EQ(f.model->framesDone, 0);
    EXPECT_FALSE(f.model->realtimeSpeed.get());
    // Steps posted from another thread arrive on the main queue.
    std::thread([&] { f.post("rendererCompletedRenderStep", 1); }).join();
    drainMainQueue();
    EXPECT_DOUBLE_EQ(f.model->progressFraction.get(), 0.25);

    // The speed window: the first sample only opens it, steps within a second change nothing.
    ModalFixture h;
    h.open();
    h.model->updateRealtimeSpeed(100);
    h.model->framesDone = 15;
    h.model->updateRealtimeSpeed(100.5);
    EXPECT_FALSE(h.model->realtimeSpeed.get());
    h.model->framesDone = 60;
    h.model->updateRealtimeSpeed(101);
    ASSERT_TRUE(h.model->realtimeSpeed.get());
    EXPECT_DOUBLE_EQ(*h.model->realtimeSpeed.get(), 2.0);  // 60 frames at 30 fps in 1 s
    // A new step total starts the window afresh.
    h.post("rendererCalculatedFrameCount", 10);
    drainMainQueue();
    EXPECT_FALSE(h.model->realtimeSpeed.get());

    ModalFixture g;
    g.config->fps = 0;
    g.open();
    g.model->updateRealtimeSpeed(1);
    g.model->framesDone = 10;
    g.model->updateRealtimeSpeed(5);
    EXPECT_FALSE(g.model->realtimeSpeed.get());
}

TEST(RenderingModalModel, EndsOfARender) {
    using Kind = TarnwickExportOutcome::Kind;
    struct Case {
        const char* what;
        std::function<void(ModalFixture&)> act;
        bool finished;
        bool hasProduct;
        bool hasError;
        int dismissals;
    } cases[] = {
        {"finished with a file", [](ModalFixture& f) { f.post("rendererFinishedWithURL", std::filesystem::path("/tmp/a.mov")); },
         true, true, false, 0},
        {"completed outcome", [](ModalFixture& f) { f.post("tarnwickExportEnded", TarnwickExportOutcome::completed("/tmp/a.mov")); },
         true, true, false, 0},
        {"failed outcome", [](ModalFixture& f) { f.post("tarnwickExportEnded", TarnwickExportOutcome::failed("The disk is full.")); },
         true, false, true, 0},
        {"cancelled while no longer rendering",
         [](ModalFixture& f) { f.post("tarnwickExportEnded", TarnwickExportOutcome::cancelled()); }, true, false, false, 1},
        {"cancelled while still rendering, then the state leaves rendering",
         [](ModalFixture& f) {
             f.state->setAnimationState(PivoraState::AnimationStates::rendering);
             f.post("tarnwickExportEnded", TarnwickExportOutcome{Kind::cancelled, {}, {}});
             drainMainQueue();
             EXPECT_EQ(f.dismissals, 0) << "the sheet waits for the animation state";
             f.state->setAnimationState(PivoraState::AnimationStates::editable);
         },
         true, false, false, 1},
        {"an object of the wrong type is ignored", [](ModalFixture& f) { f.post("rendererFinishedWithURL", 42); }, false,
         false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModalFixture f;
        f.open();
        c.act(f);
        drainMainQueue();
        EXPECT_EQ(f.model->finishedRendering, c.finished);
        EXPECT_EQ(f.model->renderedProductUrl.get().has_value(), c.hasProduct);
        EXPECT_EQ(f.model->exportError.get().has_value(), c.hasError);
        EXPECT_EQ(f.dismissals, c.dismissals);
        if (c.finished) {
            // Every end stops listening: a second end changes nothing.
            f.post("rendererFinishedWithURL", std::filesystem::path("/tmp/other.mov"));
            drainMainQueue();
            EXPECT_NE(f.model->renderedProductUrl.get(), std::optional<std::filesystem::path>("/tmp/other.mov"));
        }
    }
}

TEST(RenderingModalModel, CancelAsksOnlyARunningRender) {
    ModalFixture f;
    f.open();
    f.model->cancel();  // the document is not rendering
    EXPECT_TRUE(f.posted.empty());
    f.state->setAnimationState(PivoraState::AnimationStates::rendering);
    f.model->cancel();
    EXPECT_EQ(f.posted.size(), 1u);
    EXPECT_TRUE(f.model->isCancelling.get());
    EXPECT_TRUE(f.state->values().userWantsToCancelRender);
    f.model->cancel();  // already cancelling
    EXPECT_EQ(f.posted.size(), 1u);
    // Status texts and previews that arrive while cancelling are dropped.
    f.post("experimentalMovieStatus", std::string("Denoising"));
    QImage frame(4, 4, QImage::Format_RGBA8888);
    frame.fill(Qt::red);
    f.post("previewframeReady", frame);
    drainMainQueue();
    EXPECT_FALSE(f.model->statusText.get());
    EXPECT_FALSE(f.model->framePreview.get());

    ModalFixture done;
    done.open();
    done.state->setAnimationState(PivoraState::AnimationStates::rendering);
    done.post("rendererFinishedWithURL", std::filesystem::path("/tmp/a.mov"));
    drainMainQueue();
    done.model->cancel();
    EXPECT_TRUE(done.posted.empty()) << "a finished render is not cancelled";
}

TEST(RenderingModalModel, PreviewFramesAreThrottledKeepingTheLatest) {
    RenderingModalModel::previewThrottleSeconds() = 0.05;
    ModalFixture f;
    f.open();
    for (int i = 0; i < 5; ++i) {
        QImage frame(2, 2, QImage::Format_RGBA8888);
        frame.fill(QColor(i * 50, 0, 0));
        f.post("previewframeReady", frame);
    }
    drainMainQueue();
    ASSERT_TRUE(f.model->framePreview.get());
    EXPECT_EQ(f.model->framePreview.get()->pixelColor(0, 0).red(), 0) << "the first frame shows at once";
    drainMainQueue(120);
    EXPECT_EQ(f.model->framePreview.get()->pixelColor(0, 0).red(), 200) << "then the latest";
    f.post("experimentalMovieStatus", std::string("Denoising frame 3"));
    drainMainQueue();
    EXPECT_EQ(f.model->statusText.get(), std::optional<std::string>("Denoising frame 3"));
    RenderingModalModel::previewThrottleSeconds() = 0.1;
}

TEST(RenderingModalModel, RevealAndOpenByOutputKind) {
    std::vector<std::string> calls;
    auto saved = RenderingModalModel::Workspace::shared();
    RenderingModalModel::Workspace::shared() = {
        [&](const std::filesystem::path& p) { calls.push_back("open " + p.string()); },
        [&](const std::filesystem::path& p) { calls.push_back("select " + p.string()); }};
    struct Case {
        RenderMode mode;
        const char* product;
        std::vector<std::string> expected;
    } cases[] = {
        {RenderMode::mov, "/tmp/a.mov", {"select /tmp/a.mov", "open /tmp/a.mov"}},
        {RenderMode::pngSequence, "/tmp/Pivora Frames a", {"open /tmp/Pivora Frames a"}},
        {RenderMode::lottieFile, "/tmp/a.json", {"select /tmp/a.json"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        ModalFixture f;
        f.config->mode = c.mode;
        f.open();
        f.model->openFile();  // nothing yet: no product
        f.post("rendererFinishedWithURL", std::filesystem::path(c.product));
        drainMainQueue();
        f.model->reveal();
        f.model->openFile();
        EXPECT_EQ(calls, c.expected) << rawValue(c.mode);
    }
    RenderingModalModel::Workspace::shared() = saved;
}

}  // namespace
}  // namespace pivora
