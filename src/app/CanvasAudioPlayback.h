// The sound of the canvas while the scene plays: the document's audio clips, the sound of unmuted
// screen videos (retimed sections at their speed, the pitch kept) and of overlay videos, each at its
// volume. It starts, stops and moves with the scene's playback and is silent while the playhead is
// dragged or the scene is edited. The document state makes one when it first has sound to play; the
// sound output opens the first time something plays.
#pragma once

#include "platform/audio/AudioPlayback.h"
#include "platform/foundation/NotificationCenter.h"
#include "state/services/StateServices.h"

#include <memory>
#include <vector>

namespace pivora {

class PivoraState;
struct AudioUnit;

class CanvasAudioPlayback final : public StateAudioPlayback, public std::enable_shared_from_this<CanvasAudioPlayback> {
public:
    static std::shared_ptr<CanvasAudioPlayback> make(PivoraState& state, const std::vector<AudioUnit>& units);

    bool update(const std::vector<AudioUnit>& units) override;
    void pausePlayer() override;
    const AudioPlayback& playback() const { return m_playback; }

    // Where the sound goes: the system's output unless replaced (tests record it instead).
    static AudioPlayback::SinkFactory& sinkFactory();

private:
    CanvasAudioPlayback(PivoraState& state);
    // Starts, stops or moves the sound to match the scene's playback.
    void follow();

    std::weak_ptr<PivoraState> m_state;
    AudioPlayback m_playback;
    NotificationObserverBag m_observers;
};

// Lets every document state make its canvas sound.
void installCanvasAudioPlayback();

}  // namespace pivora
