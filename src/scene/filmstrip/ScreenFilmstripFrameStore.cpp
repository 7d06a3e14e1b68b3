#include "scene/filmstrip/ScreenFilmstripFrameStore.h"

#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "scene/devices/DeviceScreenSupport.h"

#include <QImage>

#include <algorithm>

namespace pivora {

std::optional<ScreenFilmstripSource> ScreenFilmstripSource::of(const DeviceScreenContentType& content) {
    if (const auto* movie = content.asVideo()) return video(movie->videoURL);
    if (const auto* picture = content.asImage()) return still(picture->image);
    return std::nullopt;
}

ScreenFilmstripFrameStore& ScreenFilmstripFrameStore::shared() {
    static const auto store = std::make_shared<ScreenFilmstripFrameStore>([](const std::string& url) {
        return std::make_shared<ScreenFilmstripVideoDecoder>(localPathFromURL(url));
    });
    return *store;
}

ScreenFilmstripFrameStore::ScreenFilmstripFrameStore(DecoderFactory decoders) : decoders_(std::move(decoders)) {}

ScreenFilmstripFrameStore::SourceState& ScreenFilmstripFrameStore::sourceState(const ScreenFilmstripSource& source) {
    if (auto it = sources_.find(source); it != sources_.end()) return it->second;
    SourceState& state = sources_[source];
    if (const auto* still = source.asStill()) {
        const double w = still->image ? still->image->width() : 0, h = still->image ? still->image->height() : 0;
        state.metadata = ScreenFilmstripMetadata{1.0, h > 0 ? w / h : 1.0};
        state.idleWorkers = {0};
        return state;
    }
    state.decoder = decoders_(source.asVideo()->url);
    std::weak_ptr<ScreenFilmstripFrameStore> weak = weak_from_this();
    state.decoder->loadMetadata([weak, source](std::optional<ScreenFilmstripMetadata> metadata) {
        DispatchQueue::main().async([weak, source, metadata] {
            if (auto self = weak.lock()) self->metadataLoaded(source, metadata);
        });
    });
    return state;
}

std::optional<ScreenFilmstripMetadata> ScreenFilmstripFrameStore::metadata(const ScreenFilmstripSource& source) {
    return sourceState(source).metadata;
}

const ScreenFilmstripFrameStore::Entry* ScreenFilmstripFrameStore::entry(const EntryKey& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

ScreenFilmstripFrameStore::Entry& ScreenFilmstripFrameStore::entry(const EntryKey& key) {
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    sourceState(key.source);
    return entries_[key];
}

std::optional<ScreenFilmstripFrameStore::CachedFrame> ScreenFilmstripFrameStore::cachedImage(
    const ScreenFilmstripSource& source, std::int64_t pixelSize, std::int64_t key) const {
    const Entry* e = entry(EntryKey{source, pixelSize});
    if (!e || e->frames.empty()) return std::nullopt;
    if (auto exact = e->frames.find(key); exact != e->frames.end()) return CachedFrame{exact->second, true};
    auto above = e->frames.lower_bound(key);
    auto chosen = above;
    if (above == e->frames.end()) {
        chosen = std::prev(above);
    } else if (above != e->frames.begin()) {
        auto below = std::prev(above);
        // On a tie the lower key wins.
        if (key - below->first <= above->first - key) chosen = below;
    }
    return CachedFrame{chosen->second, e->failed.count(key) > 0};
}

void ScreenFilmstripFrameStore::setWantedFrames(const std::vector<std::int64_t>& keys, Client client,
                                                const ScreenFilmstripSource& source, std::int64_t pixelSize) {
    const EntryKey key{source, pixelSize};
    Entry& e = entry(key);
    auto it = e.wanted.find(client);
    if (it != e.wanted.end() ? it->second == keys : keys.empty()) return;
    if (!keys.empty()) {
        if (it == e.wanted.end()) e.clientOrder.push_back(client);
        e.wanted[client] = keys;
    } else {
        e.wanted.erase(client);
        std::erase(e.clientOrder, client);
    }
    if (e.flushScheduled) return;
    e.flushScheduled = true;
    std::weak_ptr<ScreenFilmstripFrameStore> weak = weak_from_this();
    DispatchQueue::main().async([weak, key] {
        if (auto self = weak.lock()) self->scheduleDecodes(key);
    });
}

void ScreenFilmstripFrameStore::forgetClient(Client client) {
    for (auto& [key, e] : entries_) {
        e.wanted.erase(client);
        std::erase(e.clientOrder, client);
    }
}

void ScreenFilmstripFrameStore::scheduleDecodes(const EntryKey& key) {
    auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Entry& e = found->second;
    e.flushScheduled = false;
    SourceState& state = sourceState(key.source);
    if (!state.metadata || state.idleWorkers.empty()) return;
    std::vector<std::int64_t> work;
    std::set<std::int64_t> listed;
    for (Client client : e.clientOrder) {
        for (auto k : e.wanted[client]) {
            if (e.frames.count(k) || e.pending.count(k) || e.failed.count(k) || !listed.insert(k).second) continue;
            work.push_back(k);
        }
    }
    std::weak_ptr<ScreenFilmstripFrameStore> weak = weak_from_this();
    const double fps = state.metadata->framesPerSecond;
    size_t next = 0;
    while (next < work.size() && !state.idleWorkers.empty()) {
        const int worker = state.idleWorkers.back();
        state.idleWorkers.pop_back();
        const size_t end = std::min(work.size(), next + batchSize);
        std::vector<std::int64_t> batch(work.begin() + static_cast<std::ptrdiff_t>(next),
                                        work.begin() + static_cast<std::ptrdiff_t>(end));
        next = end;
        std::sort(batch.begin(), batch.end());
        e.pending.insert(batch.begin(), batch.end());
        ScreenFilmstripFrameCallback onFrame = [weak, key](std::int64_t frameKey, ImageRef image) {
            DispatchQueue::main().async([weak, key, frameKey, image] {
                if (auto self = weak.lock()) self->receiveFrame(key, frameKey, image);
            });
        };
        auto completion = [weak, source = key.source, worker] {
            DispatchQueue::main().async([weak, source, worker] {
                if (auto self = weak.lock()) self->workerFinished(source, worker);
            });
        };
        if (const auto* still = key.source.asStill()) {
            filmstripStillsQueue().async([image = still->image, pixelSize = key.pixelSize, batch, onFrame, completion] {
                const ImageRef rendered = renderFilmstripStill(image, static_cast<double>(pixelSize));
                for (auto k : batch) onFrame(k, rendered);
                completion();
            });
        } else {
            state.decoder->decode(worker, std::move(batch), fps, static_cast<double>(key.pixelSize), onFrame,
                                  completion);
        }
    }
}

void ScreenFilmstripFrameStore::scheduleDecodes(const ScreenFilmstripSource& source) {
    std::vector<EntryKey> keys;
    for (const auto& [key, e] : entries_)
        if (key.source == source) keys.push_back(key);
    for (const auto& key : keys) scheduleDecodes(key);
}

void ScreenFilmstripFrameStore::metadataLoaded(const ScreenFilmstripSource& source,
                                               std::optional<ScreenFilmstripMetadata> metadata) {
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    it->second.metadata = metadata;
    it->second.idleWorkers.clear();
    for (int i = 0; i < ScreenFilmstripVideoDecoding::workerCount; ++i) it->second.idleWorkers.push_back(i);
    scheduleFramesChangedNotification(source);
    scheduleDecodes(source);
}

void ScreenFilmstripFrameStore::receiveFrame(const EntryKey& key, std::int64_t frameKey, ImageRef image) {
    auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Entry& e = found->second;
    e.pending.erase(frameKey);
    if (!image) {
        e.failed.insert(frameKey);
        scheduleFramesChangedNotification(key.source);
        return;
    }
    if (e.frames.count(frameKey)) return;
    e.frames.emplace(frameKey, image);
    const std::int64_t bytes = static_cast<std::int64_t>(image->bytesPerLine()) * image->height();
    insertionOrder_.push_back(Record{key, frameKey, bytes});
    cachedBytes_ += bytes;
    evictIfNeeded();
    scheduleFramesChangedNotification(key.source);
}

void ScreenFilmstripFrameStore::workerFinished(const ScreenFilmstripSource& source, int worker) {
    sourceState(source).idleWorkers.push_back(worker);
    scheduleDecodes(source);
}

void ScreenFilmstripFrameStore::evictIfNeeded() {
    while (cachedBytes_ > byteBudget && insertionHead_ < insertionOrder_.size()) {
        const Record& record = insertionOrder_[insertionHead_++];
        cachedBytes_ -= record.bytes;
        if (auto it = entries_.find(record.entry); it != entries_.end()) it->second.frames.erase(record.key);
    }
    if (insertionHead_ > compactionThreshold) {
        insertionOrder_.erase(insertionOrder_.begin(), insertionOrder_.begin() + static_cast<std::ptrdiff_t>(insertionHead_));
        insertionHead_ = 0;
    }
}

void ScreenFilmstripFrameStore::scheduleFramesChangedNotification(const ScreenFilmstripSource& source) {
    bool& scheduled = notifyScheduled_[source];
    if (scheduled) return;
    scheduled = true;
    std::weak_ptr<ScreenFilmstripFrameStore> weak = weak_from_this();
    DispatchQueue::main().async([weak, source] {
        if (auto self = weak.lock()) self->notifyScheduled_[source] = false;
        NotificationCenter::defaultCenter()->post(framesChangedNotification, source);
    });
}

}  // namespace pivora
