// Website capture: a page loaded into an invisible web view of a fixed size and photographed at a
// fixed interval until it has settled.
//
// `WebViewCaptureSession` owns the web view, follows its navigation and records the first failure
// with the stage where it happened; it never reports a failure any other way. `close` ends the page
// (idempotent); nothing is recorded after it. A session serves one capture.
//
// `WebViewSnapshotSequence` polls a session: each `next` waits one interval and yields a picture of
// the page with its load progress; the page must be seen finished on five polls before the picture
// is final, and after sixty polls without that the capture times out. A sequence that ends without
// a final picture leaves the reason in the session's `failure`. Main thread only.
#pragma once

#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QTimer;

namespace pivora {

class WebViewCaptureSession final : public WebViewNavigationDelegate,
                                    public std::enable_shared_from_this<WebViewCaptureSession> {
public:
    enum class NavigationState { loading, finished, failed };
    enum class FailureStage { navigation, snapshot, process, timeout };

    // A session with a view of `size` points from `factory` (the helper process when empty).
    static std::shared_ptr<WebViewCaptureSession> make(Size size, const WebViewFactory& factory = {});
    ~WebViewCaptureSession() override;

    const std::shared_ptr<WebView>& webView() const { return m_webView; }
    bool isClosed() const { return m_isClosed; }
    NavigationState navigationState() const { return m_navigationState; }
    const std::optional<WebCaptureError>& failure() const { return m_failure; }
    std::optional<FailureStage> failureStage() const { return m_failureStage; }

    void close();
    // Keeps only the first failure, and none after `close`.
    void recordFailure(const WebCaptureError& error, FailureStage stage);
    void recordTimeout();

    // The page size to photograph: the longer side at most min(2048, 4096 / scale) points, never
    // enlarged; 1440 x 808 for a size or scale that is not finite and positive.
    static Size clampedCaptureSize(Size size, double scale);

    static WebCaptureError noImageError();
    static WebCaptureError timeoutError();

    void didStartProvisionalNavigation() override;
    void didFinishNavigation() override;
    void didFailNavigation(const WebCaptureError& error) override;
    void didFailProvisionalNavigation(const WebCaptureError& error) override;
    void webContentProcessDidTerminate() override;

private:
    WebViewCaptureSession() = default;

    std::shared_ptr<WebView> m_webView;
    bool m_isClosed = false;
    NavigationState m_navigationState = NavigationState::loading;
    std::optional<WebCaptureError> m_failure;
    std::optional<FailureStage> m_failureStage;
};

std::string rawValue(WebViewCaptureSession::FailureStage stage);
std::optional<WebViewCaptureSession::FailureStage> failureStageFromRawValue(std::string_view raw);

struct WebViewSnapshot {
    ImageRef image;
    double progress = 0;  // the page's load progress just before the picture
    bool isFinal = false;
};

class WebViewSnapshotSequence final : public std::enable_shared_from_this<WebViewSnapshotSequence> {
public:
    // The snapshot, or none when the capture is over.
    using NextHandler = std::function<void(std::optional<WebViewSnapshot>)>;

    // Pictures `snapshotWidth` pixels wide every `interval` seconds (negative or NaN counts as 0).
    static std::shared_ptr<WebViewSnapshotSequence> make(std::shared_ptr<WebViewCaptureSession> session,
                                                         double interval, double snapshotWidth);
    ~WebViewSnapshotSequence();

    // One poll of the page; `done` runs later on the main thread, exactly once. Only one poll runs at
    // a time.
    void next(NextHandler done);
    // Cancels the capture: the session closes, nothing more is recorded, a pending poll ends with none.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    int settleSnapshotsRemaining() const { return m_settleSnapshotsRemaining; }
    int attemptsRemaining() const { return m_attemptsRemaining; }
    const std::shared_ptr<WebViewCaptureSession>& session() const { return m_session; }

    // Hides fixed and sticky bars and lets the whole page lay out at full length.
    static const char* pageCleanUpScript();

private:
    WebViewSnapshotSequence() = default;
    void poll();
    void snapshotArrived(ImageRef image, std::optional<WebCaptureError> error, double progress);
    void finish(std::optional<WebViewSnapshot> snapshot);
    bool shouldStop() const;

    std::shared_ptr<WebViewCaptureSession> m_session;
    double m_interval = 0.5;
    double m_snapshotWidth = 0;
    int m_settleSnapshotsRemaining = 5;
    int m_attemptsRemaining = 60;
    bool m_cancelled = false;
    NextHandler m_pending;
    std::unique_ptr<QTimer> m_timer;
};

}  // namespace pivora
