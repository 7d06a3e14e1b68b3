#include "ui/export/TransparencyVideoPlayerModel.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/VideoPlayer.h"

#include <QTimer>

#include <cmath>
#include <cstdio>

namespace pivora {

std::shared_ptr<TransparencyVideoPlayerModel> TransparencyVideoPlayerModel::make(std::shared_ptr<VideoPlayer> player) {
    std::shared_ptr<TransparencyVideoPlayerModel> model(new TransparencyVideoPlayerModel(std::move(player)));
    auto asset = model->m_player ? model->m_player->currentItem() : nullptr;
    if (!asset) return model;
    // The duration arrives on a later turn of the main queue, as an asynchronous load would.
    DispatchQueue::main().async([weak = std::weak_ptr(model), asset] {
        auto self = weak.lock();
        if (!self) return;
        const double seconds = asset->duration().seconds();
        self->durationLoaded(std::isfinite(seconds) && seconds >= 0 ? std::optional(seconds) : std::nullopt);
    });
    return model;
}

TransparencyVideoPlayerModel::TransparencyVideoPlayerModel(std::shared_ptr<VideoPlayer> player)
    : m_player(std::move(player)) {}

TransparencyVideoPlayerModel::~TransparencyVideoPlayerModel() = default;

void TransparencyVideoPlayerModel::durationLoaded(std::optional<double> seconds) {
    duration = seconds;
    installObservers();
    if (!isPlaying.get()) {
        m_player->play();
        followPlayState();
    }
}

void TransparencyVideoPlayerModel::installObservers() {
    std::weak_ptr<TransparencyVideoPlayerModel> weak = weak_from_this();
    m_timeObserver = std::make_unique<QTimer>();
    m_timeObserver->setInterval(kTimeObserverIntervalMilliseconds);
    QObject::connect(m_timeObserver.get(), &QTimer::timeout, [weak] {
        if (auto self = weak.lock()) self->observeTime();
    });
    m_timeObserver->start();

    // Slider moves while the user drags seek the player to the exact frame.
    m_bin.push_back(currentTime.sinkChanges([weak](const double& seconds) {
        auto self = weak.lock();
        if (!self || !self->isEditingCurrentTime.get()) return;
        logDebug("Ready to seek", seconds);
        self->m_player->seek(MediaTime::fromSeconds(seconds, 600), [](bool) {});
    }));
    // Letting go of the slider leaves the player paused where it was dragged. The current value
    // arrives at once, so the player also pauses here; the load plays it again.
    m_bin.push_back(isEditingCurrentTime.sink([weak](const bool& editing) {
        if (editing) return;
        if (auto self = weak.lock()) {
            self->m_player->pause();
            self->followPlayState();
        }
    }));
    followPlayState();
}

void TransparencyVideoPlayerModel::followPlayState() {
    const bool playing = m_player->isPlaying();
    if (playing != isPlaying.get()) isPlaying = playing;
}

void TransparencyVideoPlayerModel::observeTime() {
    m_player->update();
    if (!isEditingCurrentTime.get()) {
        const double seconds = m_player->currentTime().seconds();
        if (seconds != currentTime.get()) currentTime = seconds;
    }
    followPlayState();
}

void TransparencyVideoPlayerModel::togglePlayPause() {
    if (duration.get() && currentTime.get() == *duration.get()) m_player->seek(MediaTime::fromSeconds(0, 600));
    if (isPlaying.get())
        m_player->pause();
    else
        m_player->play();
    followPlayState();
}

std::string TransparencyVideoPlayerModel::timeText(double seconds) {
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace pivora
