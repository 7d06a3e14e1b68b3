#include "ui/timeline/AnimationSidebarController.h"

#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/DefaultKeyframes.h"
#include "timeline/evaluation/AnimationPresets.h"
#include "ui/shell/ShellAnalytics.h"
#include "ui/timeline/StoredAnimationsView.h"

#include <QPointer>
#include <QVBoxLayout>

namespace pivora {

namespace {
// Sets the camera keyframes; undo puts the others back (and redo these again).
void applyPresetKeyframes(PivoraState& state, const KeyframeList& keyframes, const KeyframeList& previous) {
    state.setKeyframes(keyframes);
    state.registerUndo("Add Preset",
                       [previous, keyframes](PivoraState& s) { applyPresetKeyframes(s, previous, keyframes); });
}
}  // namespace

AnimationSidebarController::AnimationSidebarController(QWidget* parent)
    : QWidget(parent), m_resources(StoredAnimationsView::defaultResourceDirectory()) {
    setObjectName("animationSidebar");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_container = new StoredAnimationsHostingView(this);
    column->addWidget(m_container);
}

AnimationSidebarController::~AnimationSidebarController() { logDebug("mem: sidebar: asb DEINIT"); }

void AnimationSidebarController::setShared(const std::shared_ptr<Shared>& shared) { m_shared = shared; }

void AnimationSidebarController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The preset list's callback is installed each time the sidebar shows.
    QPointer<AnimationSidebarController> self = this;
    m_container->rootView().setCallback([self](const AnimationPreset& preset) {
        if (self) self->loadPreset(preset);
    });
}

void AnimationSidebarController::loadPreset(const AnimationPreset& preset) {
    const auto file = preset.keyframesFileURL(m_resources);
    if (!file) return;
    auto shared = m_shared.lock();
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!state) return;
    auto loaded = loadKeyframesFile(file->string());
    if (!loaded.empty()) applyPresetKeyframes(*state, loaded, state->values().keyframes);
    ShellAnalytics::track("load_keyframes_preset",
                          {{"location", "sidebar_animation"}, {"preset", file->filename().string()}});
}

}  // namespace pivora
