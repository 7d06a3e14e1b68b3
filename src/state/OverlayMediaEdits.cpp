// The media of image and video overlays: their sound and their replacement, each one undo step.
#include <algorithm>
#include <cmath>

#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {
// Restores the sound of the items in `saved` (by id); every other field stays as it is now.
void restoreOverlayAudio(PivoraState& state, const std::vector<Text2DUnit>& saved) {
    auto units = state.values().text2DUnits;
    for (auto& unit : units)
        for (const auto& old : saved)
            if (old.id == unit.id) unit.overlayVideoAudio = old.overlayVideoAudio;
    state.setText2DUnits(std::move(units));
}
}  // namespace

void PivoraState::setOverlayVideoAudio(const std::set<Uuid>& ids, const std::optional<std::string>& actionName,
                                       bool muted, float volume) {
    const float clamped = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    const auto before = values().text2DUnits;
    auto units = before;
    std::vector<Text2DUnit> changedBefore, changedAfter;
    for (auto& unit : units) {
        if (!ids.count(unit.id) || !unit.isVideoOverlay()) continue;
        const OverlayVideoAudio audio{muted, clamped};
        if (unit.overlayVideoAudio == audio) continue;
        changedBefore.push_back(unit);
        unit.overlayVideoAudio = audio;
        changedAfter.push_back(unit);
    }
    if (changedAfter.empty()) return;
    setText2DUnits(std::move(units));
    if (actionName)
        registerUndo(*actionName, [changedBefore](PivoraState& s) { restoreOverlayAudio(s, changedBefore); },
                     [changedAfter](PivoraState& s) { restoreOverlayAudio(s, changedAfter); });
}

void PivoraState::registerOverlayVideoVolumeUndo(const std::vector<Text2DUnit>& before,
                                                 const std::vector<Text2DUnit>& after) {
    bool differs = false;
    for (const auto& a : after)
        for (const auto& b : before)
            if (a.id == b.id && a.overlayVideoAudio != b.overlayVideoAudio) differs = true;
    if (!differs) return;
    registerUndo("Change Video Volume", [before](PivoraState& s) { restoreOverlayAudio(s, before); },
                 [after](PivoraState& s) { restoreOverlayAudio(s, after); });
}

bool PivoraState::replaceOverlayMedia(const std::set<Uuid>& ids, const Text2DUnit& media) {
    const auto before = values().text2DUnits;
    auto units = before;
    bool any = false;
    for (auto& unit : units) {
        if (!ids.count(unit.id) || unit.contentKind != Text2DContentKind::image) continue;
        unit.imageData = media.imageData;
        unit.imageName = media.imageName;
        unit.imageWidth = media.imageWidth;
        unit.imageHeight = media.imageHeight;
        unit.overlayVideo = media.overlayVideo;
        if (!media.overlayVideo) unit.overlayVideoAudio.reset();
        // Items that share one import share one revision: the sidebar previews them together.
        unit.imageRevision = media.imageRevision;
        any = true;
    }
    if (!any) return false;
    setText2DUnits(units);
    registerUndo("Replace Media Overlay", [before](PivoraState& s) { s.setText2DUnits(before); },
                 [units](PivoraState& s) { s.setText2DUnits(units); });
    return true;
}

}  // namespace pivora
