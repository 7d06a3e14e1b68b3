#include "render/ViewportVideoFrames.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/VideoFrameGenerator.h"
#include "platform/media/VideoPlayer.h"
#include "model/materials/MaterialContentsApplying.h"
#include "platform/scenegraph/ImageData.h"
#include "scene/devices/DeviceScreenSupport.h"

#include <atomic>
#include <chrono>
#include <optional>

namespace pivora {

namespace {

// The file a player shows now (a composition's clip, or its item) and the time in that file.
std::shared_ptr<const MediaAsset> shownFile(const VideoPlayer& player) {
    const auto source = player.currentSource();
    return source ? source->asset : nullptr;
}

MediaTime shownTime(const VideoPlayer& player) {
    const auto source = player.currentSource();
    return source ? source->time : player.currentTime();
}

}  // namespace

struct ViewportVideoFrames::Entry {
    std::weak_ptr<VideoPlayer> player;
    std::shared_ptr<const MediaAsset> item;
    std::shared_ptr<VideoFrameGenerator> generator;
    std::shared_ptr<DispatchQueue> queue;  // the generator is used from one thread at a time
    std::optional<MediaTime> time;         // of the last requested frame
    // Bumped whenever outstanding requests must be ignored; shared with the requests so that an
    // overtaken one is skipped before it decodes.
    std::shared_ptr<std::atomic<int>> generation = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<const ImageData> image;
    std::optional<double> retryAfter;
    bool completed = false;

    explicit Entry(const std::shared_ptr<VideoPlayer>& p) : player(p), item(shownFile(*p)) {
        if (!item) return;
        try {
            generator = std::make_shared<VideoFrameGenerator>(item);
            generator->setTolerance(VideoFrameGenerator::Tolerance::exact);
            generator->setAppliesPreferredTrackTransform(true);
            generator->setMaximumSize({1024, 1024});
            queue = DispatchQueue::makeSerial("app.pivora.viewportVideoFrames");
        } catch (...) {
            generator.reset();  // a video that cannot be decoded never yields a frame
        }
    }
    ~Entry() { cancel(); }
    void cancel() { generation->fetch_add(1); }
    bool isCurrent() const {
        auto p = player.lock();
        return p && shownFile(*p) == item;
    }
};

ViewportVideoFrames::ViewportVideoFrames(std::function<double()> uptime) : m_uptime(std::move(uptime)) {}

ViewportVideoFrames::~ViewportVideoFrames() { reset(); }

namespace {
double uptimeFrom(const std::function<double()>& uptime) {
    if (uptime) return uptime();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

double ViewportVideoFrames::now() const { return uptimeFrom(m_uptime); }

void ViewportVideoFrames::beginCapture() { m_used.clear(); }

std::shared_ptr<const ImageData> ViewportVideoFrames::frame(const std::shared_ptr<VideoFrameSource>& source,
                                                            double sceneTime) {
    if (!source) return nullptr;
    auto* screen = dynamic_cast<PlayerFrameSource*>(source.get());
    if (!screen || !screen->player()) return source->frameAt(sceneTime);
    const auto& player = screen->player();
    const void* key = player.get();
    m_used.insert(key);
    auto& entry = m_entries[key];
    if (!entry || !entry->isCurrent()) {
        if (entry) entry->cancel();
        entry = std::make_shared<Entry>(player);
    }
    const MediaTime current = shownTime(*player);
    if (!entry->time || !(*entry->time == current) || (entry->retryAfter && now() >= *entry->retryAfter)) {
        entry->cancel();
        entry->time = current;
        entry->image.reset();
        entry->retryAfter.reset();
        if (entry->generator) request(entry);
    }
    entry->completed = false;
    return entry->image;
}

void ViewportVideoFrames::request(const std::shared_ptr<Entry>& entry) {
    ++m_requests;
    const int generation = entry->generation->load();
    std::weak_ptr<Entry> weak = entry;
    auto generator = entry->generator;
    auto current = entry->generation;
    const MediaTime time = *entry->time;
    auto uptime = m_uptime;
    entry->queue->async([weak, generator, current, generation, time, uptime] {
        std::shared_ptr<const ImageData> image;
        if (current->load() == generation) {
            try {
                const VideoFrame frame = generator->frameAt(time);
                if (frame) image = imageDataFromImage(*frame.image, "screen video");
            } catch (...) {
                image.reset();
            }
        }
        DispatchQueue::main().async([weak, generation, image, uptime] {
            auto entry = weak.lock();
            if (!entry || entry->generation->load() != generation) return;
            entry->completed = true;
            if (image && image->isValid())
                entry->image = image;
            else
                entry->retryAfter = uptimeFrom(uptime) + 1.0;
        });
    });
}

bool ViewportVideoFrames::needsRefresh() const {
    const double t = now();
    for (const auto& [key, entry] : m_entries) {
        auto player = entry->player.lock();
        if (!player || shownFile(*player) != entry->item) return true;
        if (!entry->time || !(*entry->time == shownTime(*player))) return true;
        if (entry->completed) return true;
        if (entry->retryAfter && t >= *entry->retryAfter) return true;
    }
    return false;
}

void ViewportVideoFrames::pruneUnused() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (m_used.count(it->first)) {
            ++it;
        } else {
            it->second->cancel();
            it = m_entries.erase(it);
        }
    }
}

void ViewportVideoFrames::reset() {
    for (auto& [key, entry] : m_entries) entry->cancel();
    m_entries.clear();
    m_used.clear();
}

}  // namespace pivora
