#include "ui/canvas/CanvasOnboarding.h"

#include "canvas/view/CanvasViewController.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/DocumentCanvas.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace pivora {

namespace {
constexpr int kNudgeDistance = 10;
constexpr int kNudgeMilliseconds = 100;
}  // namespace

void CanvasOnboardingSteps::showOnboardingStepPlaceholder() {
    const auto& controller = m_canvas.controller();
    auto hub = controller ? controller->shared() : nullptr;
    auto state = hub ? hub->pivoraState() : nullptr;
    if (!state || state->values().shownDevices.empty()) return;
    std::weak_ptr<Device> device = std::dynamic_pointer_cast<Device>(state->values().shownDevices.front());
    DispatchQueue::main().async([device] {
        PlaceholderType placeholder;
        placeholder.kind = PlaceholderType::Kind::onboardingStep1;
        if (auto strong = device.lock())
            strong->setScreenContents(DeviceScreenContentType::placeholder(placeholder), false, true, true);
    });
    // A small nudge of the window draws the eye to the device.
    QPointer<QWidget> window = m_canvas.view() ? m_canvas.view()->window() : nullptr;
    if (!window) return;
    const QPoint home = window->pos();
    window->move(home + QPoint(0, kNudgeDistance));
    QTimer::singleShot(kNudgeMilliseconds, window, [window, home] {
        if (window) window->move(home);
    });
}

void CanvasOnboardingSteps::finishOnboardingSequence(OOBESeqViewModel& model) {
    model.popUpVisible = true;
    QWidget* window = m_canvas.view() ? m_canvas.view()->window() : nullptr;
    const auto& controller = m_canvas.controller();
    auto hub = controller ? controller->shared() : nullptr;
    if (!window || !hub || !hub->windowController()) return;
    hub->notificationCenter()->post(NotificationName::bounceMovieButton);
    UserDefaults::standard().setBool("oobe.hsoseq", true);
}

}  // namespace pivora
