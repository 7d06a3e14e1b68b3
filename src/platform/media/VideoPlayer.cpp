#include "platform/media/VideoPlayer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaClock.h"
#include "platform/media/ScreenVideoComposition.h"
#include "platform/media/detail/VideoDecoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace pivora {

using media_detail::DecodedPicture;
using media_detail::VideoDecoder;

namespace {

constexpr double kEpsilon = 1e-6;
// Pictures decoded beyond the one on screen; enough to ride out a slow frame without holding many
// full-size pictures per screen.
constexpr size_t kLookAhead = 3;
// ...and never more than this many bytes of them, so that a screen of 8K video holds one.
constexpr double kLookAheadBytes = 96.0 * 1024 * 1024;

size_t lookAheadFor(const VideoFrame& frame) {
    const double bytes = 4.0 * std::max(frame.width, 1) * std::max(frame.height, 1);
    return std::clamp<size_t>(static_cast<size_t>(kLookAheadBytes / bytes), 1, kLookAhead);
}
// A position this far ahead of the decoder is reached by decoding on rather than seeking.
constexpr double kForwardWindow = 1.0;

// Decodes the pictures around a target position on its own thread. The owner moves the target;
// the thread keeps the picture covering it and a few after it (continuing from the start when the
// owner loops forward), seeking only when the target leaves that reach.
class FrameWorker {
public:
    FrameWorker(std::shared_ptr<const MediaAsset> asset, std::function<void()> frameAvailable)
        : asset_(std::move(asset)), decoder_(std::make_unique<VideoDecoder>(*asset_)),
          frameAvailable_(std::move(frameAvailable)) {
        thread_ = std::thread([this] { run(); });
    }

    ~FrameWorker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        ready_.notify_all();
        thread_.join();
        // A seek still waiting when its item goes away did not finish.
        if (completion_) completion_(false);
    }

    void setFrameAvailableHandler(std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        frameAvailable_ = std::move(handler);
    }

    // Waits for the picture of the position the player will be at; the answer comes on the
    // decoding thread. Returns the wait this one supersedes (if still open), for the caller to
    // answer false once it holds no locks.
    std::function<void(bool)> awaitPicture(std::function<void(bool)> completion) {
        std::function<void(bool)> superseded;
        {
            std::lock_guard lock(mutex_);
            superseded = std::move(completion_);
            completion_ = std::move(completion);
        }
        wake_.notify_one();
        return superseded;
    }

    void setTarget(double seconds, bool loopsForward) {
        {
            std::lock_guard lock(mutex_);
            if (target_ == seconds && loopsForward_ == loopsForward) return;
            target_ = seconds;
            loopsForward_ = loopsForward;
        }
        wake_.notify_one();
    }

    // The picture for t when decoded, else the last one handed out. Never waits for decoding.
    VideoFrame pick(double t) {
        std::lock_guard lock(mutex_);
        auto index = coveringIndex(t);
        if (index) {
            presented_ = buffer_[*index].frame;
            if (*index > 0) {
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(*index));
                wake_.notify_one();
            }
        }
        return presented_;
    }

    bool waitCovered(double t, double timeoutSeconds) {
        std::unique_lock lock(mutex_);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        ready_.wait_until(lock, deadline, [&] { return coveringIndex(t).has_value() || !failure_.empty() || stop_; });
        return coveringIndex(t).has_value();
    }

    std::string failure() const {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    struct Entry {
        VideoFrame frame;
        double start = 0;
        double from = 0;     // shown from here: its start, or earlier for the stream's first picture
        double end = 0;      // start of the next picture
        bool last = false;   // last picture of the stream: also shown after its end
        int pass = 0;        // loop pass it was decoded in
    };

    enum class Step { wait, decode, seek, wrap };

    // Index (in decode order) of the picture shown at t: the latest start at or before t, and among
    // equal starts the earliest decoded, so that pictures of a later loop pass wait their turn.
    std::optional<size_t> coveringIndex(double t) const {
        std::optional<size_t> best;
        for (size_t i = 0; i < buffer_.size(); ++i) {
            const Entry& e = buffer_[i];
            if (e.from > t + kEpsilon) continue;
            // A picture that a later one with the same timestamp replaces at once is never shown.
            if (!e.last && e.end <= e.start + kEpsilon) continue;
            if (!best || e.start > buffer_[*best].start + kEpsilon) best = i;
        }
        if (!best) return std::nullopt;
        const Entry& e = buffer_[*best];
        if (t + kEpsilon < e.end || e.last) return best;
        return std::nullopt;
    }

    Step decide() const {
        if (!failure_.empty()) return Step::wait;
        double t = target_;
        if (auto index = coveringIndex(t)) {
            if (buffer_.size() - *index - 1 >= lookAheadFor(buffer_[*index].frame)) return Step::wait;
            if (!ended_) return Step::decode;
            // At the end of the stream: go on into the next pass only when playback will get there,
            // and only once per pass.
            return loopsForward_ && buffer_[*index].pass == pass_ ? Step::wrap : Step::wait;
        }
        // Decoding on from a seek reaches its target however far the key frame lay before it.
        double from = std::max(decodePosition_, seekedFor_);
        bool reachable = !ended_ && decodePosition_ <= t + kEpsilon && t - from < kForwardWindow;
        return reachable ? Step::decode : Step::seek;
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (completion_ && (coveringIndex(target_) || !failure_.empty())) {
                auto completion = std::move(completion_);
                completion_ = nullptr;
                bool finished = failure_.empty();
                lock.unlock();
                completion(finished);
                lock.lock();
                continue;
            }
            Step step = decide();
            if (step == Step::wait) {
                wake_.wait(lock);
                continue;
            }
            lock.unlock();
            try {
                perform(step, lock);
            } catch (const Error& error) {
                if (!lock.owns_lock()) lock.lock();
                failure_ = error.message();
                logDebug("media: decoding stopped:", failure_);
            }
            ready_.notify_all();
        }
    }

    std::string noPictureSentence() const {
        return "The video \"" + std::filesystem::path(asset_->path()).filename().string() +
               "\" has no picture that can be decoded; the file may be damaged or cut short. Choose another copy of the movie.";
    }

    // Runs one step without the lock (decoding is slow) and relocks to publish what it made.
    void perform(Step step, std::unique_lock<std::mutex>& lock) {
        if (step == Step::seek || step == Step::wrap) {
            double to = 0;
            if (step == Step::seek) {
                std::lock_guard peek(mutex_);
                to = target_;
            }
            decoder_->seek(to);
            pending_ = {};
            // The first picture after a seek stands for everything from the seek target on, also when
            // the container lands a little late; after a seek to the start, for all earlier times.
            pendingFrom_ = to <= 0 ? -std::numeric_limits<double>::infinity() : to;
            lock.lock();
            if (step == Step::seek) buffer_.clear();
            if (step == Step::wrap) ++pass_;
            ended_ = false;
            decodePosition_ = to;
            seekedFor_ = to;
            return;
        }

        DecodedPicture picture = decoder_->decodeNext();
        std::optional<Entry> finished;
        if (pending_) {
            // The picture before this one now knows its end; convert it only if it is still wanted:
            // it covers the target or lies ahead of it, or it belongs to a later loop pass.
            double end = picture ? picture.start : pending_.start + pendingDuration();
            bool wanted;
            {
                std::lock_guard peek(mutex_);
                auto index = coveringIndex(target_);
                bool laterPass = index && buffer_[*index].pass < pass_;
                wanted = !picture || end > target_ + kEpsilon || laterPass;
            }
            if (wanted) {
                Entry entry;
                entry.start = pending_.start;
                entry.from = std::min(pendingFrom_, pending_.start);
                entry.end = end;
                entry.last = !picture;
                entry.frame = decoder_->convert(pending_, std::max(0.0, end - pending_.start), 0, Size{});
                finished = std::move(entry);
            }
            pendingFrom_ = std::numeric_limits<double>::infinity();
        } else if (!picture) {
            lock.lock();
            ended_ = true;
            throw Error(noPictureSentence());
        }
        pending_ = std::move(picture);
        lock.lock();
        bool coveredBefore = coveringIndex(target_).has_value();
        if (finished) {
            finished->pass = pass_;
            buffer_.push_back(std::move(*finished));
            // Pictures already behind a forward-moving target are of no more use.
            while (buffer_.size() > 1 && !coveringIndex(target_) && buffer_.front().end <= target_ + kEpsilon &&
                   !buffer_.front().last) {
                buffer_.pop_front();
            }
        }
        if (pending_) {
            decodePosition_ = pending_.start;
        } else {
            ended_ = true;
        }
        if (!coveredBefore && coveringIndex(target_) && frameAvailable_) {
            auto handler = frameAvailable_;
            lock.unlock();
            handler();
            lock.lock();
        }
    }

    double pendingDuration() const {
        return pending_.duration > 0 ? pending_.duration : decoder_->nominalFrameDuration();
    }

    std::shared_ptr<const MediaAsset> asset_;
    std::unique_ptr<VideoDecoder> decoder_;  // used by the thread only
    std::function<void()> frameAvailable_;   // guarded by mutex_

    // Thread-only state.
    DecodedPicture pending_;  // decoded, waiting for the next picture to know its end
    double pendingFrom_ = -std::numeric_limits<double>::infinity();  // a new decoder starts at the beginning

    mutable std::mutex mutex_;
    std::condition_variable wake_;   // the thread waits here for work
    std::condition_variable ready_;  // waiters for a picture wait here
    std::deque<Entry> buffer_;       // decode order
    VideoFrame presented_;
    double target_ = 0;
    bool loopsForward_ = false;
    bool ended_ = false;
    int pass_ = 0;
    double decodePosition_ = 0;  // start of the newest decoded picture (or the seek target)
    double seekedFor_ = 0;       // target of the last seek
    std::string failure_;
    std::function<void(bool)> completion_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

namespace {

// What a call leaves to be done once the player's lock is released: decoders it let go of (their
// threads are joined) and seek waits it overtook (answered false).
struct Leftovers {
    std::vector<std::unique_ptr<FrameWorker>> workers;
    std::vector<std::function<void(bool)>> waits;
    Leftovers() = default;
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;
    ~Leftovers() {
        workers.clear();
        for (auto& wait : waits)
            if (wait) wait(false);
    }
};

}  // namespace

struct VideoPlayer::Impl {
    std::shared_ptr<MediaClock> clock;

    mutable std::mutex mutex;
    std::shared_ptr<const MediaAsset> asset;
    std::shared_ptr<const ScreenVideoComposition> composition;
    // The decoder of the item, or of the composition's clip file in use; a composition keeps the
    // previous file's decoder as the spare, so that going back and forth between two clips does not
    // reopen them.
    std::unique_ptr<FrameWorker> worker;
    std::shared_ptr<const MediaAsset> workerAsset;
    std::unique_ptr<FrameWorker> spare;
    std::shared_ptr<const MediaAsset> spareAsset;
    double duration = 0;
    double anchorPosition = 0;  // position at anchorClock
    double anchorClock = 0;
    double rate = 0;
    ActionAtItemEnd action = ActionAtItemEnd::pause;
    bool muted = false;
    bool endReported = false;  // at the end with "none": reported once until moved away
    std::function<void()> endHandler;
    std::function<void()> frameHandler;
    std::shared_ptr<DispatchWorkItem> endTimer;

    struct Route {
        FrameWorker* worker = nullptr;
        double time = 0;  // on the worker's file
    };

    // The decoder and the time in its file for a position.
    std::optional<Route> route(double position, Leftovers& leftovers) {
        if (!composition) {
            if (!worker) return std::nullopt;
            return Route{worker.get(), position};
        }
        const auto location = composition->locate(position);
        if (!location || !location->asset) return std::nullopt;
        if (location->asset != workerAsset) {
            if (location->asset == spareAsset) {
                std::swap(worker, spare);
                std::swap(workerAsset, spareAsset);
            } else {
                std::unique_ptr<FrameWorker> fresh;
                try {
                    fresh = std::make_unique<FrameWorker>(location->asset, frameHandler);
                } catch (const Error& error) {
                    logDebug("media: a clip of the composition cannot be decoded:", error.message());
                    return std::nullopt;
                }
                if (spare) leftovers.workers.push_back(std::move(spare));
                spare = std::move(worker);
                spareAsset = std::move(workerAsset);
                worker = std::move(fresh);
                workerAsset = location->asset;
            }
            // A seek waiting on the file now left behind is overtaken.
            if (spare) leftovers.waits.push_back(spare->awaitPicture(nullptr));
        }
        return Route{worker.get(), location->sourceTime};
    }

    void dropDecoders(Leftovers& leftovers) {
        if (worker) leftovers.workers.push_back(std::move(worker));
        if (spare) leftovers.workers.push_back(std::move(spare));
        workerAsset.reset();
        spareAsset.reset();
    }

    double positionAt(double now) const {
        double p = anchorPosition + (now - anchorClock) * rate;
        if (duration <= 0) return 0;
        if (p < 0) return 0;
        if (p >= duration) {
            if (action == ActionAtItemEnd::loop && rate > 0) return std::fmod(p, duration);
            return duration;
        }
        return p;
    }

    void reanchor(double now) {
        anchorPosition = positionAt(now);
        anchorClock = now;
    }

    // A composition's decoders follow the movie time clip by clip; looping wraps the movie time.
    bool loopsForward() const { return !composition && action == ActionAtItemEnd::loop && rate > 0; }

    void retarget(double now, Leftovers& leftovers) {
        if (auto r = route(positionAt(now), leftovers)) r->worker->setTarget(r->time, loopsForward());
    }

    // Applies arrivals at the end up to now; true when one happened (to be reported by the caller).
    bool settle(double now) {
        if (duration <= 0 || rate == 0) return false;
        double p = anchorPosition + (now - anchorClock) * rate;
        if (rate < 0) {
            if (p <= 0) {
                anchorPosition = 0;
                anchorClock = now;
                rate = 0;
            }
            return false;
        }
        if (p < duration) return false;
        switch (action) {
        case ActionAtItemEnd::pause:
            anchorPosition = duration;
            anchorClock = now;
            rate = 0;
            return true;
        case ActionAtItemEnd::loop:
            anchorPosition = std::fmod(p, duration);
            anchorClock = now;
            return true;
        case ActionAtItemEnd::none:
            anchorPosition = duration;
            anchorClock = now;
            if (endReported) return false;
            endReported = true;
            return true;
        }
        return false;
    }
};

VideoPlayer::VideoPlayer(std::shared_ptr<MediaClock> clock) : impl_(std::make_unique<Impl>()) {
    impl_->clock = clock ? std::move(clock) : MediaClock::system();
    impl_->anchorClock = impl_->clock->now();
}

std::shared_ptr<VideoPlayer> VideoPlayer::make(std::shared_ptr<const MediaAsset> asset, std::shared_ptr<MediaClock> clock) {
    std::shared_ptr<VideoPlayer> player(new VideoPlayer(std::move(clock)));
    if (asset) player->replaceCurrentItem(std::move(asset));
    return player;
}

VideoPlayer::~VideoPlayer() {
    Leftovers leftovers;  // joins the decoding threads once the lock is released
    std::lock_guard lock(impl_->mutex);
    if (impl_->endTimer) impl_->endTimer->cancel();
    impl_->dropDecoders(leftovers);
}

void VideoPlayer::replaceCurrentItem(std::shared_ptr<const MediaAsset> asset) {
    // Open the new decoder before touching the old item, so a file that fails leaves the player as
    // it was.
    std::unique_ptr<FrameWorker> fresh;
    if (asset) {
        if (!asset->hasVideo()) {
            throw Error("The file \"" + std::filesystem::path(asset->path()).filename().string() +
                        "\" has no video track. Choose a movie file instead.");
        }
        std::function<void()> frameHandler;
        {
            std::lock_guard lock(impl_->mutex);
            frameHandler = impl_->frameHandler;
        }
        fresh = std::make_unique<FrameWorker>(asset, std::move(frameHandler));
    }
    {
        Leftovers leftovers;
        std::lock_guard lock(impl_->mutex);
        impl_->dropDecoders(leftovers);
        impl_->composition.reset();
        impl_->worker = std::move(fresh);
        impl_->workerAsset = asset;
        impl_->asset = std::move(asset);
        impl_->duration = impl_->asset ? impl_->asset->duration().seconds() : 0;
        impl_->anchorPosition = 0;
        impl_->anchorClock = impl_->clock->now();
        impl_->endReported = false;
        impl_->retarget(impl_->anchorClock, leftovers);
    }
    scheduleEndTimer();
}

void VideoPlayer::replaceCurrentComposition(std::shared_ptr<const ScreenVideoComposition> composition) {
    {
        Leftovers leftovers;
        std::lock_guard lock(impl_->mutex);
        impl_->dropDecoders(leftovers);
        impl_->asset.reset();
        impl_->composition = std::move(composition);
        impl_->duration = impl_->composition ? impl_->composition->duration() : 0;
        impl_->anchorPosition = 0;
        impl_->anchorClock = impl_->clock->now();
        impl_->endReported = false;
        // The clips' decoders open when a picture is first wanted.
    }
    scheduleEndTimer();
}

std::shared_ptr<const MediaAsset> VideoPlayer::currentItem() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->asset;
}

std::shared_ptr<const ScreenVideoComposition> VideoPlayer::currentComposition() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->composition;
}

std::optional<VideoPlayer::SourcePosition> VideoPlayer::currentSource() const {
    std::lock_guard lock(impl_->mutex);
    const double position = impl_->positionAt(impl_->clock->now());
    if (impl_->asset) return SourcePosition{impl_->asset, media_detail::mediaTimeFromSeconds(position)};
    if (!impl_->composition) return std::nullopt;
    const auto location = impl_->composition->locate(position);
    if (!location || !location->asset) return std::nullopt;
    return SourcePosition{location->asset, media_detail::mediaTimeFromSeconds(location->sourceTime)};
}

void VideoPlayer::play() { setRate(1); }
void VideoPlayer::pause() { setRate(0); }

void VideoPlayer::setRate(double rate) {
    update();
    {
        Leftovers leftovers;
        std::lock_guard lock(impl_->mutex);
        double now = impl_->clock->now();
        impl_->reanchor(now);
        impl_->rate = std::isfinite(rate) ? rate : 0;
        impl_->retarget(now, leftovers);
    }
    scheduleEndTimer();
}

double VideoPlayer::rate() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->rate;
}

void VideoPlayer::seek(MediaTime time) { seek(time, nullptr); }

void VideoPlayer::seek(MediaTime time, std::function<void(bool finished)> completion) {
    bool nothingToShow = false;
    {
        Leftovers leftovers;
        std::lock_guard lock(impl_->mutex);
        double now = impl_->clock->now();
        double seconds = time.seconds();
        impl_->anchorPosition = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, std::max(0.0, impl_->duration));
        impl_->anchorClock = now;
        impl_->endReported = false;
        const auto route = impl_->route(impl_->anchorPosition, leftovers);
        if (route) route->worker->setTarget(route->time, impl_->loopsForward());
        // Installed only after the new target, so that it is never answered by the old position's
        // picture. Any seek ends the wait of an earlier one.
        if (route) leftovers.waits.push_back(route->worker->awaitPicture(std::move(completion)));
        else if (impl_->worker) leftovers.waits.push_back(impl_->worker->awaitPicture(nullptr));
        nothingToShow = !route && completion != nullptr;
    }
    scheduleEndTimer();
    // Without an item, or between a composition's clips, there is nothing to wait for.
    if (nothingToShow) completion(true);
}

void VideoPlayer::rewind() {
    pause();
    seek(MediaTime{0, 1});
}

void VideoPlayer::playFromStart() {
    seek(MediaTime{0, 1});
    play();
}

MediaTime VideoPlayer::currentTime() const {
    std::lock_guard lock(impl_->mutex);
    return media_detail::mediaTimeFromSeconds(impl_->positionAt(impl_->clock->now()));
}

MediaTime VideoPlayer::duration() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->asset ? impl_->asset->duration() : MediaTime{0, 1};
}

void VideoPlayer::setActionAtItemEnd(ActionAtItemEnd action) {
    update();
    {
        Leftovers leftovers;
        std::lock_guard lock(impl_->mutex);
        double now = impl_->clock->now();
        impl_->reanchor(now);
        impl_->action = action;
        impl_->retarget(now, leftovers);
    }
    scheduleEndTimer();
}

VideoPlayer::ActionAtItemEnd VideoPlayer::actionAtItemEnd() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->action;
}

void VideoPlayer::setMuted(bool muted) {
    std::lock_guard lock(impl_->mutex);
    impl_->muted = muted;
}

bool VideoPlayer::isMuted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->muted;
}

void VideoPlayer::setDidPlayToEndHandler(std::function<void()> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->endHandler = std::move(handler);
}

void VideoPlayer::setFrameAvailableHandler(std::function<void()> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->frameHandler = handler;
    if (impl_->spare) impl_->spare->setFrameAvailableHandler(handler);
    if (impl_->worker) impl_->worker->setFrameAvailableHandler(std::move(handler));
}

void VideoPlayer::update() {
    bool ended;
    std::function<void()> handler;
    {
        Leftovers leftovers;
        std::lock_guard lock(impl_->mutex);
        double now = impl_->clock->now();
        ended = impl_->settle(now);
        if (ended) {
            impl_->retarget(now, leftovers);
            handler = impl_->endHandler;
        }
    }
    if (!ended) return;
    // Reported outside the lock: observers may well ask the player where it is.
    NotificationCenter::defaultCenter()->post(didPlayToEndTimeNotification, shared_from_this());
    if (handler) handler();
    scheduleEndTimer();
}

VideoFrame VideoPlayer::currentFrame() {
    update();
    Leftovers leftovers;
    std::lock_guard lock(impl_->mutex);
    const auto route = impl_->route(impl_->positionAt(impl_->clock->now()), leftovers);
    if (!route) return {};
    route->worker->setTarget(route->time, impl_->loopsForward());
    return route->worker->pick(route->time);
}

std::string VideoPlayer::failureMessage() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->worker ? impl_->worker->failure() : std::string();
}

bool VideoPlayer::waitForCurrentFrame(double timeoutSeconds) {
    FrameWorker* worker;
    double position;
    {
        Leftovers leftovers;
        std::lock_guard lock(impl_->mutex);
        const auto route = impl_->route(impl_->positionAt(impl_->clock->now()), leftovers);
        if (!route) return false;
        position = route->time;
        route->worker->setTarget(position, impl_->loopsForward());
        worker = route->worker;
    }
    // The worker stays alive: only a replaced item, a composition moving on by two files and the
    // destructor drop it, and callers do not race those against their own wait.
    return worker->waitCovered(position, timeoutSeconds);
}

void VideoPlayer::scheduleEndTimer() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->endTimer) {
        impl_->endTimer->cancel();
        impl_->endTimer.reset();
    }
    // Only a wall-clock player reaches its end by itself; a manual clock moves when its owner says.
    if (!impl_->clock->isRealTime() || impl_->rate <= 0 || impl_->duration <= 0) return;
    if (impl_->action == ActionAtItemEnd::none && impl_->endReported) return;
    double now = impl_->clock->now();
    double remaining = (impl_->duration - impl_->positionAt(now)) / impl_->rate;
    std::weak_ptr<VideoPlayer> weak = weak_from_this();
    impl_->endTimer = DispatchQueue::main().asyncAfter(std::max(0.0, remaining) + 0.001, [weak] {
        if (auto player = weak.lock()) player->update();
    });
}

}  // namespace pivora
