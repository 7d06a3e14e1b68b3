// Plays the video of one media asset against a clock: the screen material of a device and the
// preview tiles of animation presets hold a player and ask it, once per rendered frame, for the
// picture of the current moment.
//
// Time: the position is worked out from the clock whenever it is asked for (anchor time plus
// elapsed clock time times the rate), so nothing ticks while nobody looks. At the end of the item
// the player does what `actionAtItemEnd` says: pause there, loop to the start, or stay there with
// its rate kept. Each arrival at the end posts `didPlayToEndTimeNotification` on the default
// notification centre (object: the player's shared_ptr) and calls the end handler, on the thread
// that noticed it: a caller of `update` or `currentFrame`, or the main queue, where a real-time
// player keeps a timer for its expected end.
//
// Pictures: a background thread of the player decodes the frames around the current position with a
// small look-ahead (and past the end into the start when looping). `currentFrame` never waits for
// decoding: it returns the newest decoded frame for the current position, or the last frame it
// returned while the decoder catches up after a seek. The thread is stopped and joined when the item
// is replaced or the player is destroyed.
//
// Compositions: a player can also play a screen's preview composition. Its position is then the
// movie time, and each moment shows the source frame the composition places there (a file of its
// own per clip, decoded on a thread per file while it is in use); between clips it shows nothing.
//
// Sound: the player shows video only and plays no sound; `isMuted` is kept for its callers, and the
// screen videos and preset previews that use it are muted anyway.
//
// Every member may be called from any thread. Make players with `VideoPlayer::make`.
#pragma once

#include "platform/media/VideoFrame.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pivora {

class MediaAsset;
class MediaClock;
class ScreenVideoComposition;

class VideoPlayer : public std::enable_shared_from_this<VideoPlayer> {
public:
    enum class ActionAtItemEnd {
        pause,  // stop at the end with rate 0
        loop,   // go on from the start
        none,   // stay at the end, rate unchanged
    };

    // Posted on NotificationCenter::defaultCenter() each time an item plays to its end.
    static constexpr const char* didPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

    // A player of asset (or with no item), timed by clock (the system clock when null). Throws
    // pivora::Error when the asset has no video or its video cannot be decoded.
    static std::shared_ptr<VideoPlayer> make(std::shared_ptr<const MediaAsset> asset = nullptr,
                                             std::shared_ptr<MediaClock> clock = nullptr);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Replaces what is played; null leaves the player empty and releases the decoder. The position
    // goes back to zero and the rate is kept. Throws like `make`.
    void replaceCurrentItem(std::shared_ptr<const MediaAsset> asset);
    // The asset played; null while a composition plays.
    std::shared_ptr<const MediaAsset> currentItem() const;
    // Plays a composition instead (null leaves the player empty). The position goes back to zero and
    // the rate is kept; a clip whose file cannot be decoded shows nothing.
    void replaceCurrentComposition(std::shared_ptr<const ScreenVideoComposition> composition);
    std::shared_ptr<const ScreenVideoComposition> currentComposition() const;

    // The file and the time in it that the current position shows: the item at the position, or
    // the clip a composition places there; none without an item and between a composition's clips.
    struct SourcePosition {
        std::shared_ptr<const MediaAsset> asset;
        MediaTime time;
    };
    std::optional<SourcePosition> currentSource() const;

    void play();   // rate 1
    void pause();  // rate 0
    // Playback speed: 0 paused, 1 normal, 2 double, negative plays backwards down to zero.
    void setRate(double rate);
    double rate() const;
    bool isPlaying() const { return rate() != 0; }

    // Moves the position to time, clamped to the item's duration. The picture for it follows once
    // decoded.
    void seek(MediaTime time);
    // The same, exact to the frame, then completion(true) once the picture for the player's position
    // is decoded, on the decoding thread; completion(false) when a later seek, a replaced item or a
    // decoding failure comes first. Without an item it is called at once with true.
    void seek(MediaTime time, std::function<void(bool finished)> completion);
    // Pause, then seek to zero.
    void rewind();
    // Seek to zero, then play.
    void playFromStart();

    // Position now; zero without an item.
    MediaTime currentTime() const;
    MediaTime duration() const;

    void setActionAtItemEnd(ActionAtItemEnd action);
    ActionAtItemEnd actionAtItemEnd() const;

    void setMuted(bool muted);
    bool isMuted() const;

    // Called with each arrival at the end, after the notification is posted; the handler must not
    // destroy the player from inside the call.
    void setDidPlayToEndHandler(std::function<void()> handler);

    // Called on the decoding thread each time the picture for the current position has just been
    // decoded (after a seek, a jump, or when playback had outrun the decoder), so that a view that
    // draws on demand can redraw. It must neither destroy the player nor replace its item.
    void setFrameAvailableHandler(std::function<void()> handler);

    // Brings the end handling up to date with the clock (posting the end notification when due).
    void update();

    // The picture for the current position (see top). Also runs `update`. Empty before any frame
    // has been decoded or without an item.
    VideoFrame currentFrame();

    // Empty while the item decodes; once its decoding failed (a file damaged past its first pictures),
    // the sentence saying so. `currentFrame` then keeps returning the last good picture.
    std::string failureMessage() const;

    // Blocks up to timeoutSeconds until the picture for the current position is decoded; true when
    // it is. For first pictures that must be on screen before anything else goes on.
    bool waitForCurrentFrame(double timeoutSeconds);

private:
    explicit VideoPlayer(std::shared_ptr<MediaClock> clock);
    // Keeps a main-queue timer for the expected end of a wall-clock player.
    void scheduleEndTimer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pivora
