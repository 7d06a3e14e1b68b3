#include "canvas/operations/WebsiteCapture.h"

#include "model/screens/BrowserCapture.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/web/WebViewCaptureSession.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceWebCapture.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

bool isShown(const PivoraState& state, const Device& device) {
    for (const auto& shown : state.values().shownDevices)
        if (shown.get() == static_cast<const StateDevice*>(&device)) return true;
    return false;
}

class WebsiteCaptureJob final : public WebCaptureTask, public std::enable_shared_from_this<WebsiteCaptureJob> {
public:
    WebsiteCaptureJob(std::string url, const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state,
                      Uuid requestID, BrowserCaptureTarget target, bool registersUndo)
        : m_url(std::move(url)), m_device(device), m_state(state), m_requestID(requestID), m_target(std::move(target)),
          m_registersUndo(registersUndo) {}

    void run(Size size, double scale, const WebViewFactory& factory, double interval) {
        auto state = m_state.lock();
        std::weak_ptr<WebsiteCaptureJob> weak = weak_from_this();
        // Moving the playhead, or a change of the clips that the capture no longer matches, ends it.
        auto center = state->notificationCenter();
        m_observers.add(center, center->addObserver("rs.sceneTimeChanged", [weak](const Notification&) {
            if (auto self = weak.lock()) self->abandon(false);
        }));
        m_observers.add(center,
                        center->addObserver("rs.deviceScreenContentAnimationUnitsChanged", [weak](const Notification&) {
                            if (auto self = weak.lock()) self->abandon(true);
                        }));
        m_session = WebViewCaptureSession::make(size, factory);
        m_session->webView()->load(m_url);
        const Size clamped = WebViewCaptureSession::clampedCaptureSize(size, scale);
        m_sequence = WebViewSnapshotSequence::make(m_session, interval, clamped.width * scale);
        pollNext();
    }

    void cancel() override {
        m_cancelled = true;
        if (m_sequence) m_sequence->cancel();
    }

private:
    bool isCurrent(const Device& device) const { return device.webCapture().captureID == m_requestID; }

    bool targetMatches(const Device& device, const PivoraState& state) const {
        const auto unit = state.primaryScreenContentUnit(device.id(), state.sceneTime());
        return m_target.matches(unit ? &*unit : nullptr, device.screenContents(), device.browserSettings(),
                                state.sceneTime());
    }

    void abandon(bool onlyWhenTargetChanged) {
        auto device = m_device.lock();
        auto state = m_state.lock();
        if (!device || !state || !isCurrent(*device)) return;
        if (onlyWhenTargetChanged && targetMatches(*device, *state)) return;
        device->endWebCapturePreview(m_requestID, true);
        cancel();
    }

    void pollNext() {
        std::weak_ptr<WebsiteCaptureJob> weak = weak_from_this();
        m_sequence->next([weak](std::optional<WebViewSnapshot> snapshot) {
            if (auto self = weak.lock()) self->received(std::move(snapshot));
        });
    }

    void received(std::optional<WebViewSnapshot> snapshot) {
        auto keepAlive = shared_from_this();  // the device may drop its task while this runs
        auto device = m_device.lock();
        auto state = m_state.lock();
        if (!snapshot || !device || !state) return end();
        if (m_cancelled || !isCurrent(*device) || !isShown(*state, *device) ||
            state->animationState() == PivoraState::AnimationStates::rendering || !targetMatches(*device, *state)) {
            m_stopped = true;
            m_session->close();
            return end();
        }
        const double progress = std::isfinite(snapshot->progress) ? std::clamp(snapshot->progress, 0.0, 1.0) : 0.0;
        device->webCapture().status =
            snapshot->progress >= 1 ? BrowserCaptureStatus::snapshotting() : BrowserCaptureStatus::loading(progress);
        if (!snapshot->isFinal) {
            device->setWebCapturePreview(snapshot->image, m_requestID);
            return pollNext();
        }
        device->endWebCapturePreview(m_requestID, true);
        write(*device, *state, snapshot->image);
        m_gotFinal = true;
        end();
    }

    void write(Device& device, PivoraState& state, const ImageRef& image) {
        const auto content = DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(
            image, std::nullopt, true, false, m_session->webView()->boundsSize(), m_url));
        auto undo = state.undoManager();
        const bool silence = !m_registersUndo && undo;
        if (silence) undo->disableUndoRegistration();
        // The observers would see this write as a change of the clips.
        m_observers.removeAll();
        const double time = state.sceneTime();
        if (const auto unit = state.primaryScreenContentUnit(device.id(), time))
            device.replaceContent(unit->id, content, "website_capture");
        else
            device.setContent(content, time, false, "website_capture");
        if (silence) undo->enableUndoRegistration();
    }

    void end() {
        if (m_ended) return;
        m_ended = true;
        m_observers.removeAll();
        auto device = m_device.lock();
        if (!device || !isCurrent(*device)) return;
        device->endWebCapturePreview(m_requestID, true);
        auto& capture = device->webCapture();
        if (capture.task.get() == this) capture.task.reset();
        if (m_cancelled || m_stopped || m_gotFinal) {
            capture.status = BrowserCaptureStatus::idle();
            return;
        }
        const auto& failure = m_session ? m_session->failure() : std::nullopt;
        capture.status = BrowserCaptureStatus::failed(failure ? failure->localizedDescription
                                                              : "The capture did not finish. Try again.");
    }

    std::string m_url;
    std::weak_ptr<Device> m_device;
    std::weak_ptr<PivoraState> m_state;
    Uuid m_requestID;
    BrowserCaptureTarget m_target;
    bool m_registersUndo = true;
    std::shared_ptr<WebViewCaptureSession> m_session;
    std::shared_ptr<WebViewSnapshotSequence> m_sequence;
    NotificationObserverBag m_observers;
    bool m_cancelled = false;
    bool m_stopped = false;
    bool m_gotFinal = false;
    bool m_ended = false;
};

}  // namespace

void startWebsiteCapture(const std::string& url, const std::shared_ptr<Device>& device, Size size,
                         bool useDeviceScreenSize, const std::shared_ptr<PivoraState>& state, bool registersUndo,
                         const WebViewFactory& factory, double interval) {
    if (!device || !state || device->metadata().propKind) return;
    if (useDeviceScreenSize) size = device->effectivePrimaryScreenSize().value_or(Size{});
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0) return;
    if (!isShown(*state, *device)) return;
    // A browser window shows the page at its own size; any other screen gets a smaller page drawn
    // at twice the density.
    double scale = 1;
    if (!device->isBrowserWindowDevice()) {
        size = {size.width * 0.3, size.height * 0.3};
        scale = 2;
    }
    const Uuid requestID = device->beginWebCapture();
    const double time = state->sceneTime();
    const auto unit = state->primaryScreenContentUnit(device->id(), time);
    auto target = BrowserCaptureTarget::make(unit ? &*unit : nullptr, device->screenContents(),
                                             device->browserSettings(), time);
    auto job = std::make_shared<WebsiteCaptureJob>(url, device, state, requestID, std::move(target), registersUndo);
    device->webCapture().task = job;
    job->run(size, scale, factory, interval);
}

}  // namespace pivora
