// The playback behind one preset tile: a muted movie player that loops the preset's preview movie
// while the pointer is over the tile, and the reader of the movie's first frame that the tile shows
// as its still the rest of the time.
//
// One model per tile. It starts empty; `load` makes a new player (from the start of the movie) on
// every entry of the pointer, and `unload` drops it when the pointer leaves, so no player exists for
// a tile that is not hovered.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Published.h"
#include "platform/graphics/ImageRef.h"

#include <filesystem>
#include <memory>

namespace pivora {

class MediaAsset;
class MediaClock;
class VideoPlayer;

// Keeps a player going round its item: while it lives, the player starts again from the template
// item each time it reaches the end.
class PresetPlayerLooper {
public:
    PresetPlayerLooper(std::shared_ptr<VideoPlayer> player, std::shared_ptr<const MediaAsset> templateItem);
    ~PresetPlayerLooper();
    PresetPlayerLooper(const PresetPlayerLooper&) = delete;
    PresetPlayerLooper& operator=(const PresetPlayerLooper&) = delete;

    const std::shared_ptr<const MediaAsset>& templateItem() const { return templateItem_; }

private:
    std::weak_ptr<VideoPlayer> player_;
    std::shared_ptr<const MediaAsset> templateItem_;
};

class PresetPlayerModel : public ObservableObject {
public:
    // `clock` times the players (the system clock when null); tests pass a manual one.
    explicit PresetPlayerModel(std::shared_ptr<MediaClock> clock = nullptr);

    // The looping player while the tile is hovered; none otherwise.
    Published<std::shared_ptr<VideoPlayer>> player{this, nullptr};
    std::shared_ptr<PresetPlayerLooper> playerLooper;

    // Starts a new muted, looping player for the movie at `movieURL` and publishes it. Throws
    // pivora::Error (leaving the model as it was) when the movie cannot be opened or played.
    void load(const std::filesystem::path& movieURL);
    // Drops the looper and the player.
    void unload();

private:
    std::shared_ptr<MediaClock> clock_;
};

// Why a movie gave no first frame although reading it did not fail.
class FrameError : public Error {
public:
    enum class Case { cantDecodeImage };
    explicit FrameError(Case which);
    Case which() const { return which_; }

private:
    Case which_;
};

// The picture of the movie at time zero, at its own size. Blocks while decoding (callers run it
// off the main thread); throws pivora::Error when the movie cannot be read and FrameError when it
// gives no picture.
ImageRef getFirstFrame(const std::filesystem::path& videoURL);

}  // namespace pivora
