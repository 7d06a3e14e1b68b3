#include "app/CanvasAudioPlayback.h"

#include "model/audio/AudioUnit.h"
#include "platform/media/ScreenVideoComposition.h"
#include "platform/media/VideoWriter.h"
#include "render/OffscreenMovieRenderer.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"

#include <cmath>

namespace pivora {

namespace {

// The sound may run this far from the scene's clock (the output's own buffer included) before it
// is moved to the scene time again, as after a jump of the playhead or a loop to the start.
constexpr double kLargestDrift = 0.5;

AudioPlayback::Mix mixOf(const std::vector<AudioUnit>& units) {
    auto mix = std::make_shared<const StretchedAudioMix>(movieAudioSources(units));
    return [mix](double from, double duration, int sampleRate) { return mix->render(from, duration, sampleRate); };
}

}  // namespace

AudioPlayback::SinkFactory& CanvasAudioPlayback::sinkFactory() {
    static AudioPlayback::SinkFactory factory = [] { return makeSystemAudioSink(); };
    return factory;
}

CanvasAudioPlayback::CanvasAudioPlayback(PivoraState& state)
    : m_state(state.weak_from_this()), m_playback([] { return sinkFactory() ? sinkFactory()() : nullptr; }) {}

std::shared_ptr<CanvasAudioPlayback> CanvasAudioPlayback::make(PivoraState& state, const std::vector<AudioUnit>& units) {
    std::shared_ptr<CanvasAudioPlayback> playback(new CanvasAudioPlayback(state));
    playback->m_playback.setMix(mixOf(units));
    if (auto center = state.notificationCenter()) {
        std::weak_ptr<CanvasAudioPlayback> weak = playback;
        for (const char* name : {"rs.animationStateChanged", "rs.animationStateScenePlayingChanged", "rs.sceneTimeChanged"})
            playback->m_observers.observe(center, name, [weak](const Notification&) {
                if (auto self = weak.lock()) self->follow();
            });
    }
    playback->follow();
    return playback;
}

bool CanvasAudioPlayback::update(const std::vector<AudioUnit>& units) {
    m_playback.setMix(mixOf(units));
    return true;
}

void CanvasAudioPlayback::pausePlayer() { m_playback.stop(); }

void CanvasAudioPlayback::follow() {
    auto state = m_state.lock();
    if (!state) return;
    const bool playing = state->values().animSubState.sceneShouldPlay &&
                         state->animationState() == PivoraState::AnimationStates::playback;
    if (!playing) {
        m_playback.stop();
        return;
    }
    const double time = state->sceneTime();
    if (!m_playback.isPlaying() || std::abs(m_playback.position() - time) > kLargestDrift) m_playback.play(time);
}

void installCanvasAudioPlayback() {
    StateHooks::shared().makeAudioPlayback = [](PivoraState& state, const std::vector<AudioUnit>& units, double) {
        return std::static_pointer_cast<StateAudioPlayback>(CanvasAudioPlayback::make(state, units));
    };
}

}  // namespace pivora
