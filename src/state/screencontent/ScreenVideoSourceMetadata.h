// The source bounds of screen videos by file URL: which stretch of each movie holds video (first
// to last picture, seconds), read once on a background thread at the first request and kept for the
// document's life. Timeline rows that trim, retime or draw filmstrips of screen videos ask for them.
// One per document state; main thread; never archived.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pivora {

class ScreenVideoSourceMetadata {
public:
    using Bounds = std::pair<double, double>;
    using Completion = std::function<void(std::optional<Bounds>)>;
    struct Loading {
        std::vector<Completion> waiting;
    };
    struct Ready {
        std::optional<Bounds> bounds;
    };
    using Entry = std::variant<Loading, Ready>;

    // Reads a movie's bounds (given its URL text) on a background thread; none when it has no usable
    // video track. The start-up wiring installs the media layer's reader; without one every movie
    // has no bounds.
    using BoundsReader = std::function<std::optional<Bounds>(const std::string& url)>;
    static BoundsReader& boundsReader();

    // Delivers the bounds to completion: at once when known, else on the main queue when loading ends.
    void requestSourceBounds(const std::string& url, Completion completion);
    const std::map<std::string, Entry>& entries() const { return entries_; }

private:
    std::map<std::string, Entry> entries_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pivora
