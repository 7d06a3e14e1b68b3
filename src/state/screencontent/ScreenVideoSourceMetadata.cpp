#include "state/screencontent/ScreenVideoSourceMetadata.h"

#include "model/screens/DeviceScreenContentUnit.h"
#include "platform/foundation/DispatchQueue.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <thread>

namespace pivora {

ScreenVideoSourceMetadata::BoundsReader& ScreenVideoSourceMetadata::boundsReader() {
    static BoundsReader reader;
    return reader;
}

void ScreenVideoSourceMetadata::requestSourceBounds(const std::string& url, Completion completion) {
    auto it = entries_.find(url);
    if (it != entries_.end()) {
        if (auto* ready = std::get_if<Ready>(&it->second)) {
            completion(ready->bounds);
        } else {
            std::get<Loading>(it->second).waiting.push_back(std::move(completion));
        }
        return;
    }
    entries_[url] = Loading{{std::move(completion)}};
    std::weak_ptr<int> alive = alive_;
    BoundsReader reader = boundsReader();
    std::thread([this, alive, file = url, reader] {
        std::optional<Bounds> bounds;
        try {
            if (reader) bounds = reader(file);
        } catch (const std::exception&) {
            bounds.reset();
        }
        DispatchQueue::main().async([this, alive, file, bounds] {
            if (alive.expired()) return;
            auto entry = entries_.find(file);
            if (entry == entries_.end() || !std::holds_alternative<Loading>(entry->second)) return;
            auto waiting = std::move(std::get<Loading>(entry->second).waiting);
            entry->second = Ready{bounds};
            for (auto& callback : waiting) callback(bounds);
        });
    }).detach();
}

std::optional<std::pair<double, double>> PivoraState::screenVideoSourceBounds(const DeviceScreenContentUnit& unit) {
    const auto* video = unit.content.asVideo();
    auto& cache = v_->screenVideoSourceMetadata;
    if (!video || !cache) return std::nullopt;
    auto readyBounds = [&]() -> std::optional<std::pair<double, double>> {
        auto it = cache->entries().find(video->videoURL);
        if (it == cache->entries().end()) return std::nullopt;
        const auto* ready = std::get_if<ScreenVideoSourceMetadata::Ready>(&it->second);
        return ready ? ready->bounds : std::nullopt;
    };
    if (!cache->entries().count(video->videoURL)) {
        std::weak_ptr<PivoraState> weak = weak_from_this();
        cache->requestSourceBounds(video->videoURL, [weak, deviceID = unit.deviceID](const auto&) {
            auto self = weak.lock();
            if (!self) return;
            self->objectWillChange.send();
            self->postDirect("screenVideoSourceBoundsChanged", deviceID);
        });
    }
    return readyBounds();
}

}  // namespace pivora
