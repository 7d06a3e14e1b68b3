// A device's website capture state: the id of the latest capture request (older requests are stale
// and must not touch the device), the status the browser inspector shows, the snapshot preview laid
// over the screen material while the page loads, the running capture and the settings previewed
// while the user drags a value. Owned by its `Device` (`Device::webCapture`); main thread only,
// except that the preview is read and written under the device's `foldDisplayEffectLock`.
#pragma once

#include "model/screens/BrowserCapture.h"
#include "platform/foundation/Published.h"
#include "platform/foundation/Uuid.h"
#include "platform/scenegraph/Material.h"

#include <memory>
#include <optional>

namespace pivora {

class ImageData;

// A running capture, as the device sees it: something it can cancel.
class WebCaptureTask {
public:
    virtual ~WebCaptureTask() = default;
    virtual void cancel() = 0;
};

struct WebCapturePreview {
    Uuid requestID;
    std::shared_ptr<Material> material;
    MaterialPropertyContents originalContents;  // the material's diffuse contents before the first preview
    std::shared_ptr<const ImageData> lastImage;  // the preview picture now on the material
};

struct DeviceWebCaptureState {
    explicit DeviceWebCaptureState(ObservableObject* owner) : status(owner, BrowserCaptureStatus::idle()) {}

    std::shared_ptr<WebCaptureTask> task;
    Uuid captureID;
    Published<BrowserCaptureStatus> status;
    std::optional<WebCapturePreview> preview;  // under the device's foldDisplayEffectLock
    // Shown on the chrome instead of the stored settings while a value is dragged.
    std::optional<BrowserDeviceSettings> previewSettings;
};

}  // namespace pivora
