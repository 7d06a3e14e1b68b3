// The web view of the application: the page runs in `pivora-webcapture`, a helper process that links
// the web engine, so that the application starts without loading the engine and a page that crashes
// takes only the helper down. The two speak a line protocol over the helper's standard streams
// (documented in the helper's source); pictures come back as PNG.
#pragma once

#include "platform/web/WebView.h"

#include <memory>
#include <string>

namespace pivora {

// The helper's path: $PIVORA_WEBCAPTURE when set, else beside the running executable, else the
// build's own copy, else "pivora-webcapture" on the PATH.
std::string webCaptureExecutable();

// A web view of the given size in a new helper process.
std::shared_ptr<WebView> makeProcessWebView(Size size);

}  // namespace pivora
