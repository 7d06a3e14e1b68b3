#include "platform/web/WebViewCaptureSession.h"

#include "platform/web/WebCaptureProcess.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pivora {

// ---- session ------------------------------------------------------------------------------------

std::shared_ptr<WebViewCaptureSession> WebViewCaptureSession::make(Size size, const WebViewFactory& factory) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0)
        size = {1440, 808};
    std::shared_ptr<WebViewCaptureSession> session(new WebViewCaptureSession);
    session->m_webView = factory ? factory(size) : makeProcessWebView(size);
    session->m_webView->navigationDelegate = session;
    return session;
}

WebViewCaptureSession::~WebViewCaptureSession() {
    if (m_isClosed || !m_webView) return;
    // Stopped in a later turn of the main loop, so that a session dropped inside a callback of its
    // own view does not end the view under that callback.
    auto view = m_webView;
    QTimer::singleShot(0, [view] {
        view->stopLoading();
        view->close();
    });
}

void WebViewCaptureSession::close() {
    if (m_isClosed) return;
    m_isClosed = true;
    m_webView->stopLoading();
    m_webView->close();
}

void WebViewCaptureSession::recordFailure(const WebCaptureError& error, FailureStage stage) {
    if (m_isClosed || m_failure) return;
    m_failure = error;
    m_failureStage = stage;
}

WebCaptureError WebViewCaptureSession::noImageError() {
    return {webCaptureErrorDomain, 1, "The web engine did not return a website image."};
}

WebCaptureError WebViewCaptureSession::timeoutError() {
    return {webCaptureErrorDomain, 2, "The website capture timed out."};
}

void WebViewCaptureSession::recordTimeout() { recordFailure(timeoutError(), FailureStage::timeout); }

Size WebViewCaptureSession::clampedCaptureSize(Size size, double scale) {
    if (!std::isfinite(size.width) || size.width <= 0 || !std::isfinite(size.height) || size.height <= 0 ||
        !std::isfinite(scale) || scale <= 0)
        return {1440, 808};
    const double limit = std::min(2048.0, 4096.0 / scale);
    const double factor = std::min(1.0, limit / std::max(size.width, size.height));
    return {size.width * factor, size.height * factor};
}

void WebViewCaptureSession::didStartProvisionalNavigation() { m_navigationState = NavigationState::loading; }
void WebViewCaptureSession::didFinishNavigation() { m_navigationState = NavigationState::finished; }
void WebViewCaptureSession::didFailNavigation(const WebCaptureError& error) {
    m_navigationState = NavigationState::failed;
    recordFailure(error, FailureStage::navigation);
}
void WebViewCaptureSession::didFailProvisionalNavigation(const WebCaptureError& error) { didFailNavigation(error); }
void WebViewCaptureSession::webContentProcessDidTerminate() {
    m_navigationState = NavigationState::failed;
    recordFailure({webEngineErrorDomain, webEngineProcessTerminatedCode, "The web content process ended unexpectedly."},
                  FailureStage::process);
}

namespace {
const std::pair<WebViewCaptureSession::FailureStage, const char*> kStages[] = {
    {WebViewCaptureSession::FailureStage::navigation, "navigation"},
    {WebViewCaptureSession::FailureStage::snapshot, "snapshot"},
    {WebViewCaptureSession::FailureStage::process, "process"},
    {WebViewCaptureSession::FailureStage::timeout, "timeout"}};
}

std::string rawValue(WebViewCaptureSession::FailureStage stage) {
    for (const auto& [s, text] : kStages)
        if (s == stage) return text;
    return {};
}

std::optional<WebViewCaptureSession::FailureStage> failureStageFromRawValue(std::string_view raw) {
    for (const auto& [s, text] : kStages)
        if (raw == text) return s;
    return std::nullopt;
}

// ---- snapshot sequence ----------------------------------------------------------------------------

const char* WebViewSnapshotSequence::pageCleanUpScript() {
    return R"JS((function() {
  var all = document.body ? document.body.querySelectorAll('*') : [];
  for (var i = 0; i < all.length; i++) {
    var position = getComputedStyle(all[i]).position;
    if (position === 'fixed' || position === 'sticky') all[i].remove();
  }
  var inside = document.documentElement.querySelectorAll('*');
  var keys = ['overflow', 'overflow-x', 'overflow-y'];
  for (var j = 0; j < inside.length; j++) {
    var style = getComputedStyle(inside[j]);
    for (var k = 0; k < keys.length; k++)
      if (style.getPropertyValue(keys[k]) === 'hidden') inside[j].style.setProperty(keys[k], 'visible');
  }
  for (var m = 0; m < keys.length; m++) document.documentElement.style.setProperty(keys[m], 'visible');
})();)JS";
}

std::shared_ptr<WebViewSnapshotSequence> WebViewSnapshotSequence::make(std::shared_ptr<WebViewCaptureSession> session,
                                                                       double interval, double snapshotWidth) {
    std::shared_ptr<WebViewSnapshotSequence> sequence(new WebViewSnapshotSequence);
    sequence->m_session = std::move(session);
    sequence->m_interval = std::isfinite(interval) && interval > 0 ? interval : 0;
    sequence->m_snapshotWidth = snapshotWidth;
    sequence->m_timer = std::make_unique<QTimer>();
    sequence->m_timer->setSingleShot(true);
    std::weak_ptr<WebViewSnapshotSequence> weak = sequence;
    QObject::connect(sequence->m_timer.get(), &QTimer::timeout, [weak] {
        if (auto self = weak.lock()) self->poll();
    });
    return sequence;
}

WebViewSnapshotSequence::~WebViewSnapshotSequence() = default;

bool WebViewSnapshotSequence::shouldStop() const {
    return m_session->isClosed() || m_cancelled ||
           m_session->navigationState() == WebViewCaptureSession::NavigationState::failed;
}

void WebViewSnapshotSequence::finish(std::optional<WebViewSnapshot> snapshot) {
    auto done = std::move(m_pending);
    m_pending = nullptr;
    if (done) done(std::move(snapshot));
}

void WebViewSnapshotSequence::next(NextHandler done) {
    m_pending = std::move(done);
    if (m_attemptsRemaining <= 0 && !m_cancelled) m_session->recordTimeout();
    if (m_attemptsRemaining <= 0 || shouldStop()) {
        m_session->close();
        // Answered in a later turn, like every other poll.
        std::weak_ptr<WebViewSnapshotSequence> weak = weak_from_this();
        QTimer::singleShot(0, [weak] {
            if (auto self = weak.lock()) self->finish(std::nullopt);
        });
        return;
    }
    m_timer->start(int(std::min(m_interval * 1000.0, double(std::numeric_limits<int>::max()))));
}

void WebViewSnapshotSequence::cancel() {
    if (m_cancelled) return;
    m_cancelled = true;
    m_timer->stop();
    m_session->close();
    if (m_pending) finish(std::nullopt);
}

void WebViewSnapshotSequence::poll() {
    if (shouldStop()) {
        m_session->close();
        finish(std::nullopt);
        return;
    }
    const bool lastAttempt = m_attemptsRemaining == 1;
    --m_attemptsRemaining;
    const double progress = m_session->webView()->estimatedProgress();
    if (m_session->navigationState() == WebViewCaptureSession::NavigationState::finished) --m_settleSnapshotsRemaining;
    if (lastAttempt && m_settleSnapshotsRemaining > 0) {
        m_session->recordTimeout();
        m_session->close();
        finish(std::nullopt);
        return;
    }
    auto& view = *m_session->webView();
    view.evaluateScript(pageCleanUpScript());
    view.evaluateScript("document.body.style.overflow = 'hidden';");
    std::weak_ptr<WebViewSnapshotSequence> weak = weak_from_this();
    view.takeSnapshot(m_snapshotWidth, [weak, progress](ImageRef image, std::optional<WebCaptureError> error) {
        if (auto self = weak.lock()) self->snapshotArrived(std::move(image), std::move(error), progress);
    });
}

void WebViewSnapshotSequence::snapshotArrived(ImageRef image, std::optional<WebCaptureError> error, double progress) {
    if (!m_pending) return;  // cancelled meanwhile and already answered
    // An error that comes with a picture does not end the capture; it is reported if no final one follows.
    if (error && !m_cancelled) m_session->recordFailure(*error, WebViewCaptureSession::FailureStage::snapshot);
    if (!image) {
        if (!m_cancelled)
            m_session->recordFailure(WebViewCaptureSession::noImageError(), WebViewCaptureSession::FailureStage::snapshot);
        m_session->close();
        finish(std::nullopt);
        return;
    }
    if (shouldStop()) {
        m_session->close();
        finish(std::nullopt);
        return;
    }
    const bool isFinal = m_settleSnapshotsRemaining <= 0;
    if (isFinal) m_session->close();
    finish(WebViewSnapshot{std::move(image), progress, isFinal});
}

}  // namespace pivora
