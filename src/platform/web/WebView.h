// WebView: the page a website capture loads, watches and takes pictures of. The capture session
// drives it through this narrow interface; the application's implementation runs the web engine in
// a helper process (WebCaptureProcess.h), and tests put a scripted page in its place.
//
// A view is made for one capture at a fixed size in points and lives until its owner drops it.
// Navigation events reach the delegate (held weakly) on the main thread, in the order the page
// produced them; snapshot handlers run later on the main thread, never inside `takeSnapshot`.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pivora {

// The error domain of capture failures and the two failures the capture makes itself.
inline constexpr const char* webCaptureErrorDomain = "app.pivora.WebCapture";
// The web engine's own failures (navigation errors, a page process that ended).
inline constexpr const char* webEngineErrorDomain = "app.pivora.WebEngine";
inline constexpr int webEngineProcessTerminatedCode = 2;

struct WebCaptureError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
    friend bool operator==(const WebCaptureError&, const WebCaptureError&) = default;
};

class WebViewNavigationDelegate {
public:
    virtual ~WebViewNavigationDelegate() = default;
    virtual void didStartProvisionalNavigation() = 0;
    virtual void didFinishNavigation() = 0;
    virtual void didFailNavigation(const WebCaptureError& error) = 0;
    virtual void didFailProvisionalNavigation(const WebCaptureError& error) = 0;
    virtual void webContentProcessDidTerminate() = 0;
};

class WebView {
public:
    // The picture (null when none came back) and the error the engine reported, both optional.
    using SnapshotHandler = std::function<void(ImageRef image, std::optional<WebCaptureError> error)>;

    virtual ~WebView() = default;
    // Starts loading an absolute URL (http, https or file).
    virtual void load(const std::string& url) = 0;
    // The engine's estimate of how far the page has loaded, 0...1.
    virtual double estimatedProgress() const = 0;
    // Runs a script in the page without waiting for its result.
    virtual void evaluateScript(const std::string& source) = 0;
    // A picture of the visible page, `width` pixels wide (the page's own width when not above 0).
    virtual void takeSnapshot(double width, SnapshotHandler handler) = 0;
    virtual void stopLoading() = 0;
    // Ends the page for good; pending snapshots are answered without a picture.
    virtual void close() = 0;
    // The size of the page's viewport in points.
    virtual Size boundsSize() const = 0;

    std::weak_ptr<WebViewNavigationDelegate> navigationDelegate;
};

using WebViewFactory = std::function<std::shared_ptr<WebView>(Size size)>;

}  // namespace pivora
