#include "state/PivoraState.h"

#include <chrono>
#include <ctime>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "state/PivoraStateValues.h"
#include "state/neighbours/DocumentHelpers.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"

namespace pivora {

StateHooks& StateHooks::shared() {
    static StateHooks hooks;
    return hooks;
}

MaterialContents defaultEnvironmentContents() {
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::environmentPreset;
    contents.contentTypeBeforeTransparency.reset();
    contents.environmentPresetSettings.environmentPresetId = "ref.hdr";
    return contents;
}

MaterialContents defaultSceneBackgroundContents() {
    MaterialContents contents = defaultEnvironmentContents();
    contents.contentType = MaterialContents::ContentType::color;
    return contents;
}

std::shared_ptr<PivoraState> PivoraState::make() {
    auto state = std::make_shared<PivoraState>();
    state->finishSetup();
    return state;
}

// The plain constructor gives every field its initial value; `make` then runs finishSetup, and
// decoding runs it at the end of initWithCoder.
PivoraState::PivoraState() : v_(std::make_unique<PivoraStateValues>()) {
    auto& hooks = StateHooks::shared();
    v_->id = Uuid::random().uuidString();
    makeDocumentHelpers(*v_);
    if (hooks.makeScreenColorSuggestions) v_->screenColorSuggestions = hooks.makeScreenColorSuggestions();
    if (hooks.cameraConfigOfNewCamera) v_->cameraConfig = hooks.cameraConfigOfNewCamera();
    if (hooks.defaultKeyframes) v_->keyframes = hooks.defaultKeyframes();
    v_->aspectRatio = hooks.initialAspectRatio ? hooks.initialAspectRatio() : nullptr;
}

PivoraState::~PivoraState() { logDebug("mem: rs: deinit", v_->id); }

std::optional<PivoraState::AnimationStates> PivoraState::animationStateFromRawValue(int64_t raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<AnimationStates>(raw);
}

// ---- hub, notification and undo ---------------------------------------------------------------

void PivoraState::setDelegate(const std::shared_ptr<PivoraStateDelegate>& delegate) {
    delegate_ = delegate;
    if (v_->customScene) v_->customScene->setSharedDelegate(delegate_);
}

std::shared_ptr<NotificationCenter> PivoraState::notificationCenter() const {
    auto hub = delegate_.lock();
    return hub ? hub->stateNotificationCenter() : nullptr;
}

std::shared_ptr<UndoManager> PivoraState::undoManager() const {
    auto hub = delegate_.lock();
    return hub ? hub->stateUndoManager() : nullptr;
}

void PivoraState::stateChanged(bool affectsEmbeddedScene, bool affectsRenderedScene) {
    if (affectsEmbeddedScene && v_->customScene) v_->customScene->setNeedsCanvasSnapshot(true);
    if (auto center = notificationCenter()) {
        center->post("rs.documentWasChanged", v_->currentDocumentName,
                     UserInfo{{"affectsEmbeddedScene", affectsEmbeddedScene},
                              {"affectsRenderedScene", affectsRenderedScene}});
    }
}

bool PivoraState::notificationMarksDocumentChanged(const std::string& name) {
    static const char* const kSilent[] = {
        "rs.selectedText2DUnitsChanged",
        "rs.selectedKeyframesChanged",
        "rs.selectedAnimationKeyframesChanged",
        "rs.selectedDeviceTransformAnimationUnitsChanged",
        "rs.selectedDeviceAnimationUnitsChanged",
        "rs.sceneTimeChanged",
        "rs.animationStateScenePlayingChanged",
        "rs.animationStateAnimationsActivenessChanged",
        "rs.animationStateChanged",
        "rs.deviceScreenMaterialTransformChanged",
    };
    for (const char* silent : kSilent)
        if (name == silent) return false;
    return true;
}

void PivoraState::notify(const std::string& name, std::any object, UserInfo userInfo, bool affectsEmbeddedScene) {
    if (notificationMarksDocumentChanged(name))
        stateChanged(affectsEmbeddedScene && name != "rs.cameraSettingsChanged", true);
    if (auto center = notificationCenter()) center->post(name, std::move(object), std::move(userInfo));
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    logDebug("rs: notify: " + std::to_string(local.tm_sec), name);
}

void PivoraState::postDirect(const std::string& name, std::any object) {
    if (auto center = notificationCenter()) center->post(name, std::move(object));
}

void PivoraState::registerUndo(const std::string& actionName, UndoAction undo, UndoAction redo) {
    auto manager = undoManager();
    if (!manager || !manager->isUndoRegistrationEnabled()) return;
    std::weak_ptr<PivoraState> weakSelf = weak_from_this();
    manager->registerUndo(this, [weakSelf, actionName, undo, redo] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (!redo) {
            // The action assigns through a setter that registers the opposite step itself.
            undo(*self);
            return;
        }
        auto target = self->undoManager();
        if (target) target->disableUndoRegistration();
        undo(*self);
        if (target) target->enableUndoRegistration();
        self->registerUndo(actionName, redo, undo);
    });
    if (!manager->isUndoing() && !manager->isRedoing()) manager->setActionName(actionName);
}

void PivoraState::suspendUndoRegistration() {
    auto manager = undoManager();
    if (manager) manager->disableUndoRegistration();
    std::weak_ptr<PivoraState> weakSelf = weak_from_this();
    if (weakSelf.expired()) return;  // a state still being decoded has no hub to check later
    DispatchQueue::main().asyncAfter(5.0, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto later = self->undoManager();
        if (later && !later->isUndoRegistrationEnabled()) logDebug("Undo: is still disabled, see stack trace");
    });
}

void PivoraState::resumeUndoRegistration() {
    if (auto manager = undoManager()) manager->enableUndoRegistration();
}

// ---- document state object --------------------------------------------------------------------

void PivoraState::finishSetup() {
    auto& hooks = StateHooks::shared();
    if (!v_->lastSavedAppVersion && !v_->keyframes.empty()) {
        v_->keyframes = convertLegacyCameraKeyframes(v_->keyframes);
        keyframesDidChange();
        double sum = 0;
        for (const auto& keyframe : v_->keyframes) sum += keyframe->duration.get();
        v_->totalDuration = sum;
    }
    if (hooks.migrateKeyframeLevitationToUnits) hooks.migrateKeyframeLevitationToUnits(*this);
    if (hooks.migrateKeyframeLidRotationToUnits) hooks.migrateKeyframeLidRotationToUnits(*this);
}

double PivoraState::keyframeStartTime(const Keyframe& keyframe) const {
    double running = 0;
    double found = 0;
    for (const auto& k : v_->keyframes) {
        if (k->id == keyframe.id) found = running;
        running += k->duration.get();
    }
    return found;
}

bool PivoraState::hasShownDeviceScreenContent() const {
    for (const auto& device : v_->shownDevices)
        if (!device->screenContents().asPlaceholder()) return true;
    return false;
}

void PivoraState::inferDevicesHaveBeenUserTransformed() {
    if (!v_->wasLoadedFromFile || v_->hasStoredDevicesHaveBeenUserTransformedFlag) return;
    bool answer = false;
    if (v_->shownDevices.size() > 1) {
        answer = true;
    } else {
        for (const auto& device : v_->shownDevices) {
            auto transform = device->rootNodeTransform();
            if (!transform) continue;
            for (int i = 0; i < 3; ++i) {
                // `!(x == 0)` so that a component that is not a number counts as moved.
                if (!(transform->position[i] == 0) || !(transform->eulerAngles[i] == 0) || !(transform->scale[i] == 1))
                    answer = true;
            }
        }
    }
    v_->devicesHaveBeenUserTransformed = answer;
    v_->hasStoredDevicesHaveBeenUserTransformedFlag = true;
}

}  // namespace pivora
