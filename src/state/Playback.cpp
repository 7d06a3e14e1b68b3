// The playback state, the animation players of the canvas and their manual preview, the total
// duration of the timeline and the scene time.
#include <algorithm>
#include <cmath>
#include <mutex>


#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"

namespace pivora {

bool stateIsOnMainThread();

namespace {
bool isMainThread() { return stateIsOnMainThread(); }

bool containsCameraKey(const std::set<std::string>& keys) {
    for (const auto& key : PivoraState::cameraPlayerKeys())
        if (keys.count(key)) return true;
    return false;
}
}  // namespace

const std::vector<std::string>& PivoraState::cameraPlayerKeys() {
    static const std::vector<std::string> keys{
        "campovplayer",      "campovplayer-x",      "campovplayer-y",      "campovplayer-z",
        "campoveulerplayer", "campoveulerplayer-x", "campoveulerplayer-y", "campoveulerplayer-z",
        "rignodeeulers",     "rignodeeulers-x",     "rignodeeulers-y",     "rignodeeulers-z"};
    return keys;
}

const std::vector<std::string>& PivoraState::cameraMovieKeys() {
    static const std::vector<std::string> keys = [] {
        auto all = cameraPlayerKeys();
        all.insert(all.end(), {"cameraDirectPlayer", "cameraFStopPlayer", "labelelevation"});
        return all;
    }();
    return keys;
}

PivoraState::AnimationStates PivoraState::animationState() const { return animationState_.get(); }

void PivoraState::setAnimationState(AnimationStates state) {
    applyAnimationState(state);
    animationState_.set(state);
    postAnimationStateChanged();
}

std::set<std::string> PivoraState::allPlayerKeys() const {
    std::set<std::string> keys;
    for (const auto& [key, player] : v_->players) keys.insert(key);
    keys.insert(cameraPlayerKeys().begin(), cameraPlayerKeys().end());
    return keys;
}

void PivoraState::applyAnimationState(AnimationStates state) {
    if (state == AnimationStates::editable) {
        const bool keep = v_->editableAnimationPreviewKeepsPlayersActive;
        setAllPlayersActive(keep);
        v_->animSubState = {false, keep};
    } else {
        endManualPreview();
        switch (state) {
        case AnimationStates::playback:
            setAllPlayersActive(true);
            v_->animSubState = {true, true};
            break;
        case AnimationStates::paused:
            setAllPlayersActive(true);
            v_->animSubState = {false, true};
            break;
        case AnimationStates::rendering: {
            setAllPlayersActive(true);
            v_->animSubState = {false, true};
            const double previous = sceneTime();
            storeSceneTime(0);
            sceneTimeDidChange(previous);
            break;
        }
        default:
            break;
        }
    }
    notify("rs.animationStateScenePlayingChanged", v_->animSubState.sceneShouldPlay);
    notify("rs.animationStateAnimationsActivenessChanged", v_->animSubState.animationsShouldBeActive);
}

void PivoraState::postAnimationStateChanged() {
    if (v_->selectedDevice) v_->selectedDevice->applyShadowCategoryMasks(showsSceneEditChrome());
    notify("rs.animationStateChanged", animationState());
}

void PivoraState::setPlayersActive(bool active, const std::set<std::string>& keys) {
    const bool editing = animationState() == AnimationStates::editable;
    if (containsCameraKey(keys)) setCameraMovieActivity(active, editing);
    for (const auto& key : keys) {
        auto it = v_->players.find(key);
        if (it == v_->players.end() || !it->second) continue;
        activatePlayer(*it->second, key, active, editing);
    }
}

void PivoraState::setAllPlayersActive(bool active) {
    const bool editing = animationState() == AnimationStates::editable;
    setCameraMovieActivity(active, editing);
    for (const auto& [key, player] : v_->players)
        if (player) activatePlayer(*player, key, active, editing);
}

// A player previewed by hand while editing stays stopped; any other follows `active`.
void PivoraState::activatePlayer(StateAnimationPlayer& player, const std::string& key, bool active, bool editing) {
    if (editing && !v_->manualPreviewPlayerKeys.empty() && v_->manualPreviewPlayerKeys.count(key)) player.stop();
    else if (active) player.play();
    else player.stop();
}

void PivoraState::setCameraMovieActivity(bool active, bool editing) {
    const bool ok = !editing || !containsCameraKey(v_->manualPreviewPlayerKeys);
    std::lock_guard lock(v_->cameraMovieActivity->lock);
    v_->cameraMovieActivity->active = active && ok;
}

void PivoraState::setCameraMovieActive(bool active) {
    {
        std::lock_guard lock(v_->cameraMovieActivity->lock);
        v_->cameraMovieActivity->active = active;
    }
    for (const auto& key : cameraMovieKeys()) {
        auto it = v_->players.find(key);
        if (it == v_->players.end() || !it->second) continue;
        if (active) it->second->play();
        else it->second->stop();
    }
}

bool PivoraState::cameraMovieActive() const {
    std::lock_guard lock(v_->cameraMovieActivity->lock);
    return v_->cameraMovieActivity->active;
}

void PivoraState::refreshPlayersForAnimationSubState(bool keepsPlayersActive) {
    v_->editableAnimationPreviewKeepsPlayersActive = keepsPlayersActive;
    if (animationState() != AnimationStates::editable) return;
    if (keepsPlayersActive == v_->animSubState.animationsShouldBeActive) return;
    setAllPlayersActive(keepsPlayersActive);
    v_->animSubState.animationsShouldBeActive = keepsPlayersActive;
}

void PivoraState::stopManualPreviewPlayers(const std::set<std::string>& keys) {
    for (const auto& key : keys) {
        if (v_->manualPreviewPlayerKeys.count(key)) continue;
        auto it = v_->players.find(key);
        if (it != v_->players.end() && it->second) it->second->stop();
    }
    v_->manualPreviewPlayerKeys.insert(keys.begin(), keys.end());
    if (containsCameraKey(keys)) {
        std::lock_guard lock(v_->cameraMovieActivity->lock);
        v_->cameraMovieActivity->active = false;
    }
}

void PivoraState::endManualPreview() {
    const bool hadCamera = containsCameraKey(v_->manualPreviewPlayerKeys);
    for (const auto& key : v_->manualPreviewPlayerKeys) {
        auto it = v_->players.find(key);
        if (it != v_->players.end() && it->second) it->second->play();
    }
    v_->manualPreviewPlayerKeys.clear();
    if (hadCamera) {
        std::lock_guard lock(v_->cameraMovieActivity->lock);
        v_->cameraMovieActivity->active = v_->animSubState.animationsShouldBeActive;
    }
    auto screens = std::move(v_->manualPreviewScreens);
    v_->manualPreviewScreens.clear();
    auto& hooks = StateHooks::shared();
    for (const auto& weakScreen : screens) {
        auto screen = weakScreen.lock();
        if (!screen) continue;
        double scroll = 0;
        if (auto device = screen->device(); device && hooks.screenScroll) {
            if (auto value = hooks.screenScroll(*this, device->id(), screen->screenID(), sceneTime())) scroll = *value;
        }
        screen->setScroll(scroll);
        screen->updateMaterialTransform();
        screen->notifyChanged();
    }
    clearManualText2DPreviews();
}

// ---- duration and scene time -------------------------------------------------------------------

double PivoraState::totalDuration() const { return v_->totalDuration; }

bool PivoraState::setTotalDuration(double duration, std::optional<std::string> actionName) {
    const double d = duration < 0.01 ? 0.01 : duration;
    if (!std::isfinite(d)) return false;
    if (std::abs(d - v_->totalDuration) <= 1e-4) return false;
    const double previousDuration = v_->totalDuration;
    const double previousTime = sceneTime();
    const auto previousUnits = allScreenContentUnits();
    extendScreenContentToMovieEnd(previousDuration, d);
    storeTotalDuration(d);
    if (!actionName) return true;
    const auto newUnits = allScreenContentUnits();
    const double newDuration = v_->totalDuration;
    const double newTime = sceneTime();
    registerUndo(
        *actionName,
        [previousUnits, previousDuration, previousTime](PivoraState& s) {
            s.putDurationSet(previousUnits, previousDuration, previousTime);
        },
        [newUnits, newDuration, newTime](PivoraState& s) { s.putDurationSet(newUnits, newDuration, newTime); });
    return true;
}

void PivoraState::putDurationSet(const std::vector<DeviceScreenContentUnit>& units, double duration, double time) {
    replaceStoredScreenContentUnits(units);
    storeTotalDuration(duration);
    const double before = sceneTime();
    storeSceneTime(std::min(v_->totalDuration, time));
    sceneTimeDidChange(before);
}

void PivoraState::storeTotalDuration(double duration) {
    v_->totalDuration = std::max(duration, 0.01);
    if (sceneTime() > v_->totalDuration) {
        const double previous = sceneTime();
        storeSceneTime(v_->totalDuration);
        sceneTimeDidChange(previous);
    }
    notify("rs.totalDurationChanged", v_->totalDuration);
}

void PivoraState::setSceneTime(double time) {
    const double previous = sceneTime_.exchange(time);
    sceneTimeDidChange(previous);
}

void PivoraState::sceneTimeDidChange(double previous) {
    const double now = sceneTime();
    if (now == previous) return;
    if (isMainThread()) {
        notify("rs.sceneTimeChanged", now);
        return;
    }
    std::weak_ptr<PivoraState> weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf, now] {
        if (auto self = weakSelf.lock()) self->notify("rs.sceneTimeChanged", now);
    });
}

}  // namespace pivora
