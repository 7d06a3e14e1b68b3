// Overlay previews (edits shown without being stored), the announcement after the overlays
// change, the document's overlay media, and the list of every sounding clip with its coalesced
// playback update.
#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/StateOrderings.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"

namespace pivora {

std::shared_ptr<StateOverlayMedia> PivoraState::overlayMedia() {
    if (!v_->overlayMedia && StateHooks::shared().makeOverlayMedia)
        v_->overlayMedia = StateHooks::shared().makeOverlayMedia(*this);
    return v_->overlayMedia;
}

std::vector<Text2DUnit> PivoraState::displayedText2DUnits() const {
    std::vector<Text2DUnit> shown = v_->text2DUnits;
    for (auto& unit : shown) {
        auto it = v_->manualText2DPreviews.find(unit.id);
        if (it != v_->manualText2DPreviews.end()) unit = it->second;
    }
    return shown;
}

std::vector<Text2DUnit> PivoraState::replaceText2DUnits(
    const std::vector<Text2DUnit>& proposed, const std::map<Uuid, std::vector<Text2DUnitKeyframeEdge>>* edges) {
    if (proposed.empty()) return {};
    const auto& selectedEdges = edges ? *edges : v_->selectedText2DUnitKeyframeEdges;
    const bool automatic = UserDefaults::standard().stringForKey("keyframeWritingMode") == std::optional<std::string>("automatic");
    const bool allApply = automatic || animationState() != AnimationStates::editable;
    bool previewsChanged = false;
    std::vector<Text2DUnit> result;
    result.reserve(proposed.size());
    for (const auto& unit : proposed) {
        const Text2DUnit* stored = nullptr;
        for (const auto& candidate : v_->text2DUnits) {
            if (candidate.id == unit.id) {
                stored = &candidate;
                break;
            }
        }
        bool applies = allApply;
        if (!applies) {
            auto it = selectedEdges.find(unit.id);
            applies = it != selectedEdges.end() && !it->second.empty();
        }
        auto edit = Text2DKeyframeEdit::resolve(unit, stored, applies);
        auto current = v_->manualText2DPreviews.find(unit.id);
        const bool hadPreview = current != v_->manualText2DPreviews.end();
        const bool same = edit.preview ? (hadPreview && current->second == *edit.preview) : !hadPreview;
        if (!same) {
            willChange();
            if (edit.preview) v_->manualText2DPreviews.insert_or_assign(unit.id, *edit.preview);
            else v_->manualText2DPreviews.erase(unit.id);
            previewsChanged = true;
        }
        result.push_back(std::move(edit.authored));
    }
    if (previewsChanged) postDirect("rs.text2DUnitsChanged", v_->text2DUnits);
    return result;
}

void PivoraState::setText2DUnits(std::vector<Text2DUnit> units) {
    willChange();
    v_->text2DUnits = std::move(units);
    text2DUnitsDidChange();
}

void PivoraState::text2DUnitsDidChange() {
    if (auto media = overlayMedia()) media->sync(v_->text2DUnits);
    notify("rs.text2DUnitsChanged", v_->text2DUnits);
    scheduleAudioPlaybackRefresh();
}

void PivoraState::clearManualText2DPreviews() {
    if (v_->manualText2DPreviews.empty()) return;
    willChange();
    v_->manualText2DPreviews.clear();
    postDirect("rs.text2DUnitsChanged", v_->text2DUnits);
}

// ---- audio -------------------------------------------------------------------------------------

void PivoraState::setAudioUnits(std::vector<AudioUnit> units) {
    willChange();
    v_->audioUnits = std::move(units);
    notify("rs.audioUnitsChanged", v_->audioUnits);
    scheduleAudioPlaybackRefresh();
}

void PivoraState::scheduleAudioPlaybackRefresh() {
    if (v_->audioPlaybackUpdatePending) return;
    v_->audioPlaybackUpdatePending = true;
    std::weak_ptr<PivoraState> weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf] {
        if (auto self = weakSelf.lock()) self->performAudioPlaybackUpdate();
    });
}

void PivoraState::scheduleAudioPlaybackUpdate() {
    scheduleAudioPlaybackRefresh();
    stateChanged(true, true);
}

void PivoraState::performAudioPlaybackUpdate() {
    v_->audioPlaybackUpdatePending = false;
    auto sources = audioTimelineSources();
    if (sources == v_->lastMovieAudioUnits) return;
    v_->lastMovieAudioUnits = sources;
    if (v_->audioPlaybackModel) {
        if (v_->audioPlaybackModel->update(sources)) return;
        v_->audioPlaybackModel->pausePlayer();
    }
    auto& hooks = StateHooks::shared();
    if (hooks.makeAudioPlayback) v_->audioPlaybackModel = hooks.makeAudioPlayback(*this, sources, sceneTime());
}

namespace {

float clampedVolume(std::optional<float> volume) {
    if (!volume || !std::isfinite(*volume)) return 1.0f;
    return std::clamp(*volume, 0.0f, 1.0f);
}

}  // namespace

std::vector<AudioUnit> PivoraState::audioTimelineSources() const {
    std::vector<AudioUnit> sources = v_->audioUnits;

    std::vector<DeviceScreenContentUnit> clips;
    for (const auto& [id, state] : v_->deviceStates)
        for (const auto& screenID : state.allScreenIDs())
            for (auto& unit : state.screenContentUnits(screenID)) clips.push_back(unit);
    sortByIDText(clips);
    for (const auto& clip : clips) {
        if (!clip.videoMuted || *clip.videoMuted) continue;
        const auto* video = clip.content.asVideo();
        if (!video) continue;
        AudioUnit audio;
        audio.id = clip.id;
        audio.trackID = clip.id;
        audio.fileURL = video->videoURL;
        audio.start = clip.start;
        audio.duration = clip.duration;
        audio.inOffset = 0;
        audio.fileDuration.reset();
        audio.volume = clampedVolume(clip.videoAudioVolume);
        // The same fitted timing the screen plays, so the sound follows the picture.
        audio.sourceTiming = clip.resolvedVideoTiming();
        sources.push_back(std::move(audio));
    }

    for (const auto& overlay : v_->text2DUnits) {
        if (overlay.contentKind != Text2DContentKind::image || !overlay.overlayVideo) continue;
        if (!overlay.overlayVideoAudio || overlay.overlayVideoAudio->muted) continue;
        if (!v_->overlayMedia) continue;
        auto file = v_->overlayMedia->materialisedVideoFile(overlay.overlayVideo->id.uuidString());
        if (!file) continue;
        AudioUnit audio;
        audio.id = overlay.id;
        audio.trackID = overlay.id;
        audio.fileURL = *file;
        audio.start = overlay.start;
        audio.duration = overlay.duration;
        audio.inOffset = 0;
        audio.volume = clampedVolume(overlay.overlayVideoAudio->volume);
        sources.push_back(std::move(audio));
    }
    return sources;
}

}  // namespace pivora
