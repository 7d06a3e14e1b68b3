#include "ui/timeline/PresetPlayerModel.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/VideoFrameGenerator.h"
#include "platform/media/VideoPlayer.h"

namespace pivora {

PresetPlayerLooper::PresetPlayerLooper(std::shared_ptr<VideoPlayer> player, std::shared_ptr<const MediaAsset> templateItem)
    : player_(player), templateItem_(std::move(templateItem)) {
    if (player) player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::loop);
}

PresetPlayerLooper::~PresetPlayerLooper() {
    // Without its looper a player that is still held elsewhere stops at the end of the movie.
    if (auto player = player_.lock()) player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::pause);
}

PresetPlayerModel::PresetPlayerModel(std::shared_ptr<MediaClock> clock) : clock_(std::move(clock)) {}

void PresetPlayerModel::load(const std::filesystem::path& movieURL) {
    auto item = MediaAsset::open(movieURL.string());
    auto queuePlayer = VideoPlayer::make(item, clock_);
    queuePlayer->setMuted(true);
    playerLooper = std::make_shared<PresetPlayerLooper>(queuePlayer, item);
    player.set(std::move(queuePlayer));
}

void PresetPlayerModel::unload() {
    playerLooper.reset();
    player.set(nullptr);
}

FrameError::FrameError(Case which) : Error("The movie's first frame could not be decoded."), which_(which) {}

ImageRef getFirstFrame(const std::filesystem::path& videoURL) {
    VideoFrameGenerator generator(MediaAsset::open(videoURL.string()));
    auto image = generator.imageAt(MediaTime{0, 1});
    if (!image) throw FrameError(FrameError::Case::cantDecodeImage);
    return image;
}

}  // namespace pivora
