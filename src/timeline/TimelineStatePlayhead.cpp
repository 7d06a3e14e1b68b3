// Playback, playhead moves and the edge sync of the timeline state.
#include "timeline/TimelineState.h"

#include <cmath>

namespace pivora {

void TimelineState::showChrome(TimelineDocument* doc) {
    if (doc && doc->sceneEditChromeVisibility() == TimelineDocument::ChromeVisibility::hiddenForPreview)
        doc->setSceneEditChromeVisibility(TimelineDocument::ChromeVisibility::visible);
}

void TimelineState::startPlayback() {
    auto* doc = document();
    showChrome(doc);
    if (!doc) return;
    doc->endManualPreview();
    doc->setAnimationState(TimelineDocument::PlayMode::playback);
}

void TimelineState::enterEditMode() {
    auto* doc = document();
    showChrome(doc);
    if (!doc) return;
    doc->refreshPlayersForAnimationSubState(true);
    doc->setAnimationState(TimelineDocument::PlayMode::editable);
    syncEdgeSelectionsToPlayPosition(false);
    if (auto d = liveDelegate()) d->syncCanvasToPlayhead();
}

void TimelineState::movePlayhead(double x, bool syncScene, bool keepClipboardEndpoint) {
    if (!keepClipboardEndpoint) clipboardTransformEndpoint.reset();
    clearWritingHint();
    double t = std::isnan(x) ? 0 : std::max(0.0, std::min(x, totalDuration.get()));
    if (syncScene)
        if (auto* doc = document();
            doc && doc->sceneEditChromeVisibility() != TimelineDocument::ChromeVisibility::hiddenForPreview)
            doc->setSceneEditChromeVisibility(TimelineDocument::ChromeVisibility::hiddenForPreview);
    if (!(playbackClock->position.get() == t)) {
        suppressEdgeSelectionSyncForPlayPosition = true;
        setPlayPosition(t);
        suppressEdgeSelectionSyncForPlayPosition = false;
        if (!keepClipboardEndpoint) clearEdgeSelections();
    }
    if (syncScene) {
        syncEdgeSelectionsSilently();
        if (auto d = liveDelegate()) d->scrubScene(t);
        return;
    }
    if (auto d = liveDelegate()) d->updatePlayState(TimelineDocument::PlayMode::editable, t);
    showChrome(document());
    syncEdgeSelectionsToPlayPosition(true);
}

void TimelineState::syncEdgeSelectionsToPlayPosition(bool force) { syncPasses(true, force, clampedPlayPosition()); }

void TimelineState::syncEdgeSelectionsSilently() {
    const bool was = isApplyingSelectionUpdate;
    isApplyingSelectionUpdate = true;
    syncPasses(false, false, clampedPlayPosition());
    isApplyingSelectionUpdate = was;
}

void TimelineState::syncPasses(bool publish, bool force, double t) {
    syncCameraEdgeSelections(publish, force, t);
    syncText2DEdgeSelections(publish, force, t);
    syncDeviceAnimationEdgeSelections(publish, force, t);
    syncLidRotationEdgeSelections(publish, force, t);
    syncLevitationEdgeSelections(publish, force, t);
    syncScreenScrollEdgeSelections(publish, force, t);
}

void TimelineState::syncCameraEdgeSelections(bool publish, bool force, double t) {
    if (!automaticKeyframeWriting || !text2DUnitSelections->empty()) return;
    if (!focusBlurUnitSelections->empty()) {
        syncFocusBlurEdgeSelections(publish, force, t);
        return;
    }
    bool cleared = false;
    if (!focusBlurUnitEdgeSelections->empty()) {
        focusBlurUnitEdgeSelections.set({});
        cleared = true;
        if (publish)
            if (auto d = liveDelegate()) d->setFocusBlurUnitEdgeSelections({});
    }
    syncCameraAnimationEdgeSelections(cleared, publish, force, t);
}

void TimelineState::syncFocusBlurEdgeSelections(bool publish, bool force, double t) {
    if (selectedDeviceTrack->has_value()) return;
    auto* doc = document();
    const auto units = doc ? doc->focusBlurUnits() : std::vector<FocusBlurUnit>{};
    auto next = spanUnitEdgeSelectionsAt<FocusBlurUnitEdgeSelection>(units, t);
    if (!force && next == focusBlurUnitEdgeSelections.get()) return;
    if (publish) {
        if (auto d = liveDelegate()) d->setFocusBlurUnitEdgeSelections(next);
    } else {
        focusBlurUnitEdgeSelections.set(std::move(next));
    }
}

void TimelineState::syncCameraAnimationEdgeSelections(bool focusEdgesCleared, bool publish, bool force, double t) {
    if (selectedDeviceTrack->has_value()) return;
    auto next = nearestAnimationEdgeSelection(animations.get(), t);
    if (!(force || focusEdgesCleared || next != animationEdgeSelections.get())) return;
    if (publish) {
        if (auto d = liveDelegate()) d->setAnimationEdgeSelections(next);
    } else {
        setAnimationEdgeSelections(std::move(next));
    }
}

void TimelineState::syncText2DEdgeSelections(bool publish, bool force, double t) {
    if (!automaticKeyframeWriting || selectedDeviceTrack->has_value() || text2DUnitSelections->empty()) return;
    auto next = text2DPlayheadEdgeSelections(text2DUnits.get(), text2DUnitSelections.get(), t, 0.0001);
    if (!force && next == text2DUnitEdgeSelections.get()) return;
    if (publish) {
        if (auto d = liveDelegate()) d->setText2DUnitEdgeSelections(next);
    } else {
        setText2DUnitEdgeSelections(std::move(next));
    }
}

namespace {
// Writes one device entry of an edge map through the controller, or directly.
template <class Sel, class Call>
void writeDeviceEdges(TimelineState& state, Published<ByDevice<std::vector<Sel>>>& field, const std::string& id,
                      std::vector<Sel> next, bool publish, bool force, Call call) {
    auto it = field->find(id);
    const std::vector<Sel> current = it == field->end() ? std::vector<Sel>{} : it->second;
    if (!force && next == current) return;
    if (publish) {
        if (auto d = state.delegate.lock()) call(*d, next, id);
        return;
    }
    field.modify([&](ByDevice<std::vector<Sel>>& m) {
        if (next.empty())
            m.erase(id);
        else
            m[id] = std::move(next);
    });
}
}  // namespace

void TimelineState::syncDeviceAnimationEdgeSelections(bool publish, bool force, double t) {
    if (!automaticKeyframeWriting || !selectedDeviceTrack->has_value()) return;
    const auto& track = *selectedDeviceTrack.get();
    writeDeviceEdges(*this, deviceAnimationEdgeSelections, track.id, nearestAnimationEdgeSelection(track.animations, t),
                     publish, force, [](TimelineStateDelegate& d, const auto& v, const std::string& id) {
                         d.setDeviceAnimationEdgeSelections(v, id);
                     });
}

void TimelineState::syncLidRotationEdgeSelections(bool publish, bool force, double t) {
    if (!automaticKeyframeWriting || !selectedDeviceTrack->has_value()) return;
    const auto& track = *selectedDeviceTrack.get();
    writeDeviceEdges(*this, deviceLidRotationUnitEdgeSelections, track.id,
                     spanUnitEdgeSelectionsAt<DeviceLidRotationUnitEdgeSelection>(track.lidRotationAnimationUnits, t),
                     publish, force, [](TimelineStateDelegate& d, const auto& v, const std::string& id) {
                         d.setDeviceLidRotationUnitEdgeSelections(v, id);
                     });
}

void TimelineState::syncLevitationEdgeSelections(bool publish, bool force, double t) {
    if (!automaticKeyframeWriting || !selectedDeviceTrack->has_value()) return;
    const auto& track = *selectedDeviceTrack.get();
    writeDeviceEdges(*this, deviceLevitationUnitEdgeSelections, track.id,
                     spanUnitEdgeSelectionsAt<DeviceLevitationUnitEdgeSelection>(track.levitationAnimationUnits, t),
                     publish, force, [](TimelineStateDelegate& d, const auto& v, const std::string& id) {
                         d.setDeviceLevitationUnitEdgeSelections(v, id);
                     });
}

void TimelineState::syncScreenScrollEdgeSelections(bool publish, bool force, double t) {
    if (!automaticKeyframeWriting || !selectedDeviceTrack->has_value()) return;
    const auto& track = *selectedDeviceTrack.get();
    std::vector<DeviceScreenScrollUnitEdgeSelection> next;
    for (const auto& row : track.screenRows())
        for (auto& e : spanUnitEdgeSelectionsAt<DeviceScreenScrollUnitEdgeSelection>(row.screenScrollAnimationUnits, t))
            next.push_back(e);
    writeDeviceEdges(*this, deviceScreenScrollUnitEdgeSelections, track.id, std::move(next), publish, force,
                     [](TimelineStateDelegate& d, const auto& v, const std::string& id) {
                         d.setDeviceScreenScrollUnitEdgeSelections(v, id);
                     });
}

}  // namespace pivora
