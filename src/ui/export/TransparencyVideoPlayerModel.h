// The model behind the small player that previews a rendered movie (also movies with an alpha
// channel, shown over a checkerboard). The player controls bind to its published values: the play
// and pause button to `isPlaying`, the time slider to `currentTime` and `isEditingCurrentTime`, the
// time labels to `currentTime` and `duration`.
//
// Once the movie's duration is known the model follows the player (position and play state) and
// starts the movie from the start. While the user drags the slider the followed position stops
// being written, every slider change seeks the player to the exact frame, and letting go pauses the
// player where it was dragged. Nothing loops: at the end the player stops, and the next toggle plays
// from the start. Main thread only.
#pragma once

#include "platform/foundation/Published.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace pivora {

class VideoPlayer;

class TransparencyVideoPlayerModel : public ObservableObject,
                                     public std::enable_shared_from_this<TransparencyVideoPlayerModel> {
public:
    // Starts loading the duration when the player has a movie; without one the model only toggles.
    static std::shared_ptr<TransparencyVideoPlayerModel> make(std::shared_ptr<VideoPlayer> player);
    ~TransparencyVideoPlayerModel() override;

    const std::shared_ptr<VideoPlayer>& player() const { return m_player; }

    Published<std::optional<double>> duration{this};  // seconds; absent until loaded or when it failed
    Published<bool> isEditingCurrentTime{this, false};
    Published<double> currentTime{this, 0.0};
    Published<bool> isPlaying{this, false};

    // At the very end the movie starts over; then the player pauses when playing, else plays.
    void togglePlayPause();

    // "mm:ss" of the whole seconds; minutes go past 59 (3700 s is "61:40").
    static std::string timeText(double seconds);

    // How often the followed position is read from the player while the preview is open: once per
    // displayed frame is all a slider can show.
    static constexpr int kTimeObserverIntervalMilliseconds = 16;

    // One turn of the periodic observer; the timer calls it, tests may too.
    void observeTime();

private:
    explicit TransparencyVideoPlayerModel(std::shared_ptr<VideoPlayer> player);
    void durationLoaded(std::optional<double> seconds);
    void installObservers();
    // The player's play state as `isPlaying` (set only when it changes).
    void followPlayState();

    std::shared_ptr<VideoPlayer> m_player;
    std::unique_ptr<QTimer> m_timeObserver;
    std::vector<AnyCancellable> m_bin;
};

}  // namespace pivora
