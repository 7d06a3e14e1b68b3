// The process-wide cache of filmstrip thumbnails. Per source and thumbnail height it keeps decoded
// frames, remembers which frame keys each on-screen filmstrip (a client) wants, hands batches of
// missing keys to the idle decode workers of the source, stores what comes back, keeps the frames
// under a byte budget (oldest stored first out) and posts "ScreenFilmstripFramesChanged" on the
// default centre, with the source as object, when frames or metadata arrive. Views read frames
// synchronously and never wait: a missing frame is answered with its nearest cached neighbour.
//
// Frame key k of a video is the frame at source time k / framesPerSecond; a still answers every
// key with its one picture. Main thread only; decoding runs on the decoders' own threads.
#pragma once

#include "scene/filmstrip/ScreenFilmstripDecoding.h"
#include "scene/filmstrip/ScreenFilmstripSource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace pivora {

class ScreenFilmstripFrameStore : public std::enable_shared_from_this<ScreenFilmstripFrameStore> {
public:
    static constexpr std::int64_t byteBudget = 0x6000000;  // 96 MiB
    static constexpr size_t compactionThreshold = 4096;
    static constexpr size_t batchSize = 6;
    static constexpr const char* framesChangedNotification = "ScreenFilmstripFramesChanged";

    // The identity of a filmstrip view; the store holds no reference to it.
    using Client = const void*;
    // Makes the decoder of a video source from its URL text.
    using DecoderFactory = std::function<std::shared_ptr<ScreenFilmstripVideoDecoding>(const std::string& url)>;

    struct SourceState {
        std::shared_ptr<ScreenFilmstripVideoDecoding> decoder;  // none for a still
        std::optional<ScreenFilmstripMetadata> metadata;
        std::vector<int> idleWorkers;  // taken from the back
    };
    struct EntryKey {
        ScreenFilmstripSource source;
        std::int64_t pixelSize = 0;
        friend bool operator==(const EntryKey&, const EntryKey&) = default;
    };
    struct EntryKeyHash {
        size_t operator()(const EntryKey& k) const noexcept {
            return std::hash<ScreenFilmstripSource>()(k.source) * 1000003 ^ std::hash<std::int64_t>()(k.pixelSize);
        }
    };
    struct Entry {
        std::map<std::int64_t, ImageRef> frames;  // ordered: the nearest-frame lookup searches it
        std::set<std::int64_t> pending;
        std::set<std::int64_t> failed;
        std::map<Client, std::vector<std::int64_t>> wanted;
        std::vector<Client> clientOrder;
        bool flushScheduled = false;
    };
    struct CachedFrame {
        ImageRef image;
        bool isFinal = false;  // no better picture will come for the asked key
    };

    // The store of the application, with the media layer's decoders.
    static ScreenFilmstripFrameStore& shared();
    explicit ScreenFilmstripFrameStore(DecoderFactory decoders);

    SourceState& sourceState(const ScreenFilmstripSource& source);
    std::optional<ScreenFilmstripMetadata> metadata(const ScreenFilmstripSource& source);
    std::optional<CachedFrame> cachedImage(const ScreenFilmstripSource& source, std::int64_t pixelSize,
                                           std::int64_t key) const;
    // The complete list of keys a client wants now, most wanted first; an empty list withdraws it.
    void setWantedFrames(const std::vector<std::int64_t>& keys, Client client, const ScreenFilmstripSource& source,
                         std::int64_t pixelSize);
    void forgetClient(Client client);

    // Answers of the decoders (main thread); public for the decoders' callbacks.
    void metadataLoaded(const ScreenFilmstripSource& source, std::optional<ScreenFilmstripMetadata> metadata);
    void receiveFrame(const EntryKey& entry, std::int64_t key, ImageRef image);
    void workerFinished(const ScreenFilmstripSource& source, int worker);

    std::int64_t cachedBytes() const { return cachedBytes_; }
    size_t insertionRecordCount() const { return insertionOrder_.size(); }
    size_t insertionHead() const { return insertionHead_; }
    const Entry* entry(const EntryKey& key) const;

private:
    struct Record {
        EntryKey entry;
        std::int64_t key = 0;
        std::int64_t bytes = 0;
    };
    Entry& entry(const EntryKey& key);
    void scheduleDecodes(const EntryKey& key);
    void scheduleDecodes(const ScreenFilmstripSource& source);
    void scheduleFramesChangedNotification(const ScreenFilmstripSource& source);
    void evictIfNeeded();

    DecoderFactory decoders_;
    std::unordered_map<ScreenFilmstripSource, SourceState> sources_;
    std::unordered_map<EntryKey, Entry, EntryKeyHash> entries_;
    std::vector<Record> insertionOrder_;
    size_t insertionHead_ = 0;
    std::int64_t cachedBytes_ = 0;
    std::unordered_map<ScreenFilmstripSource, bool> notifyScheduled_;
};

}  // namespace pivora
