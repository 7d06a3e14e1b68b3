// The capture's poll, settle and time-out rules against a scripted page.
#include "platform/web/WebViewCaptureSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace pivora {
namespace {

// A page that answers every snapshot with a small picture (or what the test scripts instead).
class ScriptedWebView : public WebView {
public:
    void load(const std::string& url) override { loaded = url; }
    double estimatedProgress() const override { return progress; }
    void evaluateScript(const std::string& source) override { scripts.push_back(source); }
    void takeSnapshot(double width, SnapshotHandler handler) override {
        ++snapshots;
        widths.push_back(width);
        ImageRef image = answerWithoutImage ? nullptr : std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32);
        std::optional<WebCaptureError> error = snapshotError;
        QTimer::singleShot(0, [handler, image, error] { handler(image, error); });
    }
    void stopLoading() override { ++stops; }
    void close() override { closed = true; }
    Size boundsSize() const override { return {800, 600}; }

    std::string loaded;
    double progress = 0.5;
    std::vector<std::string> scripts;
    std::vector<double> widths;
    int snapshots = 0;
    int stops = 0;
    bool closed = false;
    bool answerWithoutImage = false;
    std::optional<WebCaptureError> snapshotError;
};

struct SequenceRun {
    std::vector<WebViewSnapshot> snapshots;  // in order; the run ends at the first none
    bool endedWithNone = false;
};

// Iterates the sequence to its end; `beforePoll(n)` runs before the n-th poll (1-based).
SequenceRun iterate(const std::shared_ptr<WebViewSnapshotSequence>& sequence, const std::function<void(int)>& beforePoll,
            int maxPolls = 70) {
    SequenceRun run;
    bool waiting = false;
    for (int poll = 1; poll <= maxPolls; ++poll) {
        if (beforePoll) beforePoll(poll);
        waiting = true;
        std::optional<WebViewSnapshot> result;
        sequence->next([&](std::optional<WebViewSnapshot> snapshot) {
            result = std::move(snapshot);
            waiting = false;
        });
        QElapsedTimer clock;
        clock.start();
        while (waiting && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_FALSE(waiting) << "poll " << poll << " never answered";
        if (!result) {
            run.endedWithNone = true;
            return run;
        }
        run.snapshots.push_back(*result);
    }
    return run;
}

struct Fixture {
    std::shared_ptr<ScriptedWebView> view = std::make_shared<ScriptedWebView>();
    std::shared_ptr<WebViewCaptureSession> session =
        WebViewCaptureSession::make({800, 600}, [this](Size) { return view; });
    std::shared_ptr<WebViewSnapshotSequence> sequence = WebViewSnapshotSequence::make(session, 0, 1600);
};

TEST(WebViewSnapshotSequence, SettledPageGivesFourPreviewsThenTheFinalPictureThenNothing) {
    Fixture f;
    f.session->didFinishNavigation();
    const SequenceRun run = iterate(f.sequence, nullptr);
    ASSERT_EQ(run.snapshots.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(run.snapshots[i].isFinal) << i;
    EXPECT_TRUE(run.snapshots[4].isFinal);
    EXPECT_EQ(run.snapshots[4].progress, 0.5);
    EXPECT_TRUE(run.endedWithNone);
    EXPECT_TRUE(f.session->isClosed());
    EXPECT_TRUE(f.view->closed);
    EXPECT_FALSE(f.session->failure());
    // Every poll cleans the page up and hides the body's scrolling before its picture.
    ASSERT_EQ(f.view->scripts.size(), 10u);
    EXPECT_EQ(f.view->scripts[1], "document.body.style.overflow = 'hidden';");
    EXPECT_EQ(f.view->widths.front(), 1600);
}

TEST(WebViewSnapshotSequence, PollLimitAndSettleCountDecideBetweenFinalPictureAndTimeOut) {
    struct Case {
        const char* name;
        int finishedFromPoll;  // 0: never
        size_t pictures;
        bool final;
    };
    const Case cases[] = {
        {"never finished", 0, 59, false},
        {"finished on poll 58: three settled polls fit", 58, 59, false},
        {"finished on poll 56: five settled polls fit", 56, 60, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        const SequenceRun run = iterate(f.sequence, [&](int poll) {
            if (c.finishedFromPoll && poll == c.finishedFromPoll) f.session->didFinishNavigation();
        });
        EXPECT_EQ(run.snapshots.size(), c.pictures) << c.name;
        EXPECT_TRUE(run.endedWithNone) << c.name;
        EXPECT_EQ(!run.snapshots.empty() && run.snapshots.back().isFinal, c.final) << c.name;
        if (c.final) {
            EXPECT_FALSE(f.session->failure()) << c.name;
        } else {
            ASSERT_TRUE(f.session->failure()) << c.name;
            EXPECT_EQ(f.session->failure()->localizedDescription, "The website capture timed out.") << c.name;
            EXPECT_EQ(f.session->failureStage(), WebViewCaptureSession::FailureStage::timeout) << c.name;
            // No picture is taken on the poll that times out.
            EXPECT_EQ(f.view->snapshots, 59) << c.name;
        }
    }
}

TEST(WebViewSnapshotSequence, NewNavigationDoesNotResetTheSettleCount) {
    Fixture f;
    const SequenceRun run = iterate(f.sequence, [&](int poll) {
        if (poll == 1) f.session->didFinishNavigation();
        if (poll == 3) f.session->didStartProvisionalNavigation();  // polls 3 and 4 are loading
        if (poll == 5) f.session->didFinishNavigation();
    });
    // Finished on polls 1, 2, 5, 6 and 7: the seventh picture is final.
    ASSERT_EQ(run.snapshots.size(), 7u);
    EXPECT_TRUE(run.snapshots.back().isFinal);
}

TEST(WebViewSnapshotSequence, FailuresEndTheCaptureAndTheFirstOneIsKept) {
    {  // a navigation failure ends the next poll without a picture
        Fixture f;
        const SequenceRun run = iterate(f.sequence, [&](int poll) {
            if (poll == 3) f.session->didFailProvisionalNavigation({webEngineErrorDomain, 1, "no such host"});
            if (poll == 3) f.session->webContentProcessDidTerminate();  // a second failure is ignored
        });
        EXPECT_EQ(run.snapshots.size(), 2u);
        EXPECT_EQ(f.session->failureStage(), WebViewCaptureSession::FailureStage::navigation);
        EXPECT_EQ(f.session->failure()->localizedDescription, "no such host");
        EXPECT_TRUE(f.session->isClosed());
        // Nothing is recorded once the session is closed.
        f.session->recordTimeout();
        EXPECT_EQ(f.session->failureStage(), WebViewCaptureSession::FailureStage::navigation);
    }
    {  // a picture that comes with an error is still used; the error waits for the end
        Fixture f;
        f.view->snapshotError = WebCaptureError{webEngineErrorDomain, 3, "partly drawn"};
        const SequenceRun run = iterate(f.sequence, [&](int poll) {
            if (poll == 3) f.view->answerWithoutImage = true;
        });
        EXPECT_EQ(run.snapshots.size(), 2u);
        EXPECT_EQ(f.session->failureStage(), WebViewCaptureSession::FailureStage::snapshot);
        EXPECT_EQ(f.session->failure()->localizedDescription, "partly drawn");
    }
    {  // no picture and no error
        Fixture f;
        f.view->answerWithoutImage = true;
        const SequenceRun run = iterate(f.sequence, nullptr);
        EXPECT_TRUE(run.snapshots.empty());
        EXPECT_EQ(f.session->failure(), WebViewCaptureSession::noImageError());
        EXPECT_EQ(f.session->failure()->code, 1);
        EXPECT_EQ(f.session->failure()->domain, "app.pivora.WebCapture");
    }
    {  // a terminated page process
        Fixture f;
        const SequenceRun run = iterate(f.sequence, [&](int poll) {
            if (poll == 2) f.session->webContentProcessDidTerminate();
        });
        EXPECT_EQ(run.snapshots.size(), 1u);
        EXPECT_EQ(f.session->failureStage(), WebViewCaptureSession::FailureStage::process);
        EXPECT_EQ(f.session->failure()->code, webEngineProcessTerminatedCode);
    }
}

TEST(WebViewSnapshotSequence, CancellingAnswersThePendingPollAndRecordsNothing) {
    Fixture f;
    auto sequence = WebViewSnapshotSequence::make(f.session, 10, 0);  // a poll that would wait ten seconds
    int answers = 0;
    std::optional<WebViewSnapshot> result{WebViewSnapshot{}};
    sequence->next([&](std::optional<WebViewSnapshot> snapshot) {
        ++answers;
        result = std::move(snapshot);
    });
    sequence->cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(result);
    EXPECT_TRUE(f.session->isClosed());
    EXPECT_FALSE(f.session->failure());
    EXPECT_EQ(f.view->snapshots, 0);
}

TEST(WebViewCaptureSession, CaptureSizeIsClampedToTheSnapshotLimit) {
    struct Case {
        Size size;
        double scale;
        Size expected;
    };
    const double inf = INFINITY;
    const Case cases[] = {
        {{1440, 808}, 2, {1440, 808}},
        {{4000, 1000}, 1, {2048, 512}},
        {{3000, 9000}, 4, {1024.0 / 3.0, 1024}},
        {{0, 808}, 2, {1440, 808}},
        {{800, -1}, 1, {1440, 808}},
        {{inf, 808}, 1, {1440, 808}},
        {{800, 600}, 0, {1440, 808}},
        {{800, 600}, -2, {1440, 808}},
        {{800, 600}, NAN, {1440, 808}},
        {{100, 50}, 8, {100, 50}},  // never enlarged
    };
    for (const auto& c : cases) {
        const Size got = WebViewCaptureSession::clampedCaptureSize(c.size, c.scale);
        EXPECT_NEAR(got.width, c.expected.width, 1e-9) << c.size.width << "x" << c.size.height << " @" << c.scale;
        EXPECT_NEAR(got.height, c.expected.height, 1e-9) << c.size.width << "x" << c.size.height << " @" << c.scale;
    }
}

TEST(WebViewCaptureSession, FailureStagesReadBackFromTheirNames) {
    for (auto stage : {WebViewCaptureSession::FailureStage::navigation, WebViewCaptureSession::FailureStage::snapshot,
                       WebViewCaptureSession::FailureStage::process, WebViewCaptureSession::FailureStage::timeout})
        EXPECT_EQ(failureStageFromRawValue(rawValue(stage)), stage);
    EXPECT_FALSE(failureStageFromRawValue("Timeout"));
    EXPECT_FALSE(failureStageFromRawValue(""));
}

}  // namespace
}  // namespace pivora
