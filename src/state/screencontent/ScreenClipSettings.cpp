// Per-clip settings of screen videos: how the video sits on the screen, whether it holds its first
// and last frames in the gaps around it, and its audio (mute and volume), each with its undo step.
// Clips of other contents are left alone.
#include "model/screens/ScreenVideoPresentation.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <cmath>

namespace pivora {

namespace {

// The stored list of a clip's screen and the index of the clip in it, when the clip is a video.
struct LocatedClip {
    DeviceState state;
    std::vector<DeviceScreenContentUnit> list;
    size_t index = 0;
    DeviceScreenContentUnit& unit() { return list[index]; }
};

std::optional<LocatedClip> locateVideoClip(const PivoraState& state, const DeviceScreenContentUnit& unit) {
    const auto& states = state.values().deviceStates;
    auto it = states.find(unit.deviceID);
    if (it == states.end()) return std::nullopt;
    LocatedClip located{it->second, it->second.screenContentUnits(unit.screenID), 0};
    for (size_t i = 0; i < located.list.size(); ++i) {
        if (located.list[i].id != unit.id) continue;
        if (!located.list[i].isVideo()) return std::nullopt;
        located.index = i;
        return located;
    }
    return std::nullopt;
}

std::optional<ScreenVideoPresentation> validPresentation(const std::optional<ScreenVideoPresentation>& p) {
    if (!p) return std::nullopt;
    return ScreenVideoPresentation::clamped(p->mode, p->placement.scale, p->placement.offsetX, p->placement.offsetY);
}

float clampedVolume(float volume) { return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f; }

}  // namespace

// ---- presentation --------------------------------------------------------------------------------

void PivoraState::setVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation,
                                       const DeviceScreenContentUnit& unit) {
    auto located = locateVideoClip(*this, unit);
    if (!located) return;
    const auto wanted = validPresentation(presentation);
    const auto old = located->unit().videoPresentation;
    if (old == wanted) return;
    applyVideoPresentation(wanted, located->unit());
    const auto stored = located->unit();
    registerUndo(
        "Change Video Presentation", [old, stored](PivoraState& s) { s.applyVideoPresentation(old, stored); },
        [wanted, stored](PivoraState& s) { s.applyVideoPresentation(wanted, stored); });
}

void PivoraState::applyVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation,
                                         const DeviceScreenContentUnit& unit) {
    auto located = locateVideoClip(*this, unit);
    if (!located) return;
    located->unit().videoPresentation = validPresentation(presentation);
    located->state.setScreenContentUnits(std::move(located->list), unit.screenID);
    v_->deviceStates.insert_or_assign(unit.deviceID, located->state);
    scheduleAudioPlaybackUpdate();
    // The timelines refresh the playing slot in place, so the screen shows the presentation now.
    reloadScreenContentTimelines(unit.deviceID);
    willChange();
}

// ---- held frames ---------------------------------------------------------------------------------

void PivoraState::setHoldVideoFrames(bool enabled, const DeviceScreenContentUnit& unit) {
    auto located = locateVideoClip(*this, unit);
    if (!located) return;
    const auto old = located->unit().holdVideoFrames;
    if (old == enabled) return;
    const auto stored = located->unit();
    applyHoldVideoFrames(enabled, stored);
    registerUndo(
        "Hold Video Frames", [old, stored](PivoraState& s) { s.applyHoldVideoFrames(old, stored); },
        [enabled, stored](PivoraState& s) { s.applyHoldVideoFrames(enabled, stored); });
}

void PivoraState::applyHoldVideoFrames(std::optional<bool> flag, const DeviceScreenContentUnit& unit) {
    auto units = screenContentUnits(unit.deviceID, unit.screenID);
    auto it = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.id == unit.id; });
    if (it == units.end() || !it->isVideo()) return;
    it->holdVideoFrames = flag;
    setScreenContentUnits(std::move(units), unit.deviceID, unit.screenID, {});
}

// ---- audio ---------------------------------------------------------------------------------------

void PivoraState::setScreenVideoAudio(bool muted, const DeviceScreenContentUnit& unit, bool registersUndo,
                                      float volume) {
    auto located = locateVideoClip(*this, unit);
    if (!located) return;
    const float wantedVolume = clampedVolume(volume);
    const auto before = located->unit();
    if (before.isVideoMuted() == muted && before.effectiveVideoAudioVolume() == wantedVolume) return;
    located->unit().videoMuted = muted;
    located->unit().videoAudioVolume = wantedVolume;
    const auto after = located->unit();
    located->state.setScreenContentUnits(std::move(located->list), unit.screenID);
    v_->deviceStates.insert_or_assign(unit.deviceID, located->state);
    scheduleAudioPlaybackUpdate();
    willChange();
    if (before.isVideoMuted() != muted) postDirect("rs.screenVideoAudioChanged", unit.deviceID);
    if (registersUndo) registerScreenVideoAudioUndo(before, after);
}

void PivoraState::registerScreenVideoAudioUndo(const DeviceScreenContentUnit& before,
                                               const DeviceScreenContentUnit& after) {
    std::string name;
    if (before.isVideoMuted() != after.isVideoMuted())
        name = after.isVideoMuted() ? "Mute Video" : "Unmute Video";
    else if (before.effectiveVideoAudioVolume() != after.effectiveVideoAudioVolume())
        name = "Change Video Volume";
    else
        return;
    registerUndo(
        name, [before](PivoraState& s) { s.reapplyScreenVideoAudio(before); },
        [after](PivoraState& s) { s.reapplyScreenVideoAudio(after); });
}

void PivoraState::reapplyScreenVideoAudio(const DeviceScreenContentUnit& unit) {
    setScreenVideoAudio(unit.isVideoMuted(), unit, false, unit.effectiveVideoAudioVolume());
}

void PivoraState::toggleScreenVideoAudio(const DeviceScreenContentUnit& unit) {
    const auto units = screenContentUnits(unit.deviceID, unit.screenID);
    auto it = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.id == unit.id; });
    if (it == units.end()) return;
    setScreenVideoAudio(!it->isVideoMuted(), *it, true, it->effectiveVideoAudioVolume());
}

}  // namespace pivora
