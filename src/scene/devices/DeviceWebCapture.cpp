// The device's side of a website capture: request ids, the status, and the live preview of
// intermediate snapshots on the screen material.
#include "scene/devices/DeviceWebCapture.h"

#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/browser/BrowserDevicePresentation.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/devices/ScreenImagePalette.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <mutex>

namespace pivora {

DeviceWebCaptureState& Device::webCapture() const {
    if (!m_webCapture)
        m_webCapture = std::make_unique<DeviceWebCaptureState>(const_cast<Device*>(static_cast<const Device*>(this)));
    return *m_webCapture;
}

BrowserDeviceSettings Device::browserSettings() const {
    if (m_webCapture && m_webCapture->previewSettings) return *m_webCapture->previewSettings;
    return effectiveBrowserSettings(*this);  // the stored settings, else the defaults
}

Uuid Device::beginWebCapture() {
    endWebCapturePreview(std::nullopt, true);
    auto& capture = webCapture();
    if (capture.task) capture.task->cancel();
    capture.captureID = Uuid::random();
    capture.status = BrowserCaptureStatus::loading(0);
    return capture.captureID;
}

bool Device::isShowingWebCapturePreview() const {
    std::lock_guard lock(foldDisplayEffectLock);
    if (!m_webCapture || !m_webCapture->preview) return false;
    const auto& preview = *m_webCapture->preview;
    if (!preview.material || !preview.lastImage) return false;
    const MaterialPropertyContents contents = preview.material->diffuse()->contents();
    const auto* pixels = std::get_if<std::shared_ptr<const ImageData>>(&contents);
    return pixels && *pixels == preview.lastImage;
}

void Device::setWebCapturePreview(const ImageRef& image, const Uuid& requestID) {
    auto& capture = webCapture();
    if (!image || requestID != capture.captureID || !capture.status.get().isRunning()) return;
    if (auto state = documentState(); state && state->animationState() == PivoraState::AnimationStates::rendering)
        return;
    // A render holding the lock wins; the next snapshot comes half a second later.
    std::unique_lock lock(foldDisplayEffectLock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const auto material = screenMaterial();
    if (!material) return;
    auto pixels = screenImageData(image);
    if (!pixels) return;
    if (capture.preview) {
        // Something else displaced the preview: it is not fought over.
        if (capture.preview->requestID != requestID || capture.preview->material != material ||
            !isShowingWebCapturePreview())
            return;
        capture.preview->lastImage = pixels;
    } else {
        capture.preview = WebCapturePreview{requestID, material, material->diffuse()->contents(), pixels};
    }
    material->diffuse()->setContents(pixels);
    lock.unlock();
    requestCanvasRedraw();
}

void Device::endWebCapturePreview(const std::optional<Uuid>& requestID, bool redraw) {
    if (!m_webCapture) return;
    bool restored = false;
    {
        std::lock_guard lock(foldDisplayEffectLock);
        auto& preview = m_webCapture->preview;
        if (!preview) return;
        if (requestID && *requestID != preview->requestID) return;
        const bool showing = isShowingWebCapturePreview();
        const WebCapturePreview ended = std::move(*preview);
        preview.reset();
        const auto material = screenMaterial();
        if (material && ended.material == material && showing) {
            material->diffuse()->setContents(ended.originalContents);
            restored = true;
        }
    }
    if (restored && redraw) requestCanvasRedraw();
}

void Device::refreshScreenContentsTransform() {
    if (auto material = screenMaterial()) {
        const auto& layout = screenTransformer->explicitLayout ? screenTransformer->explicitLayout
                                                               : screenTransformer->videoLayout;
        // A video smaller than the screen is framed by the border colour rather than stretched edges.
        const WrapMode wrap = layout && layout->fitsVideo && !screenTransformer->samplingRect ? WrapMode::ClampToBorder
                                                                                              : WrapMode::Clamp;
        material->diffuse()->setWrapS(wrap);
        material->diffuse()->setWrapT(wrap);
        material->diffuse()->setContentsTransform(screenTransformer->contentsTransform());
    }
    services()->updateDesktopScreen(*this);
    Transaction::flush();
    requestCanvasRedraw();
}

}  // namespace pivora
