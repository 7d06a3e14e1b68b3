// Screen videos as the rendered view's snapshots see them: each video is frozen into the picture of
// its player's current time. One exact frame generator per screen player (at most 1024 × 1024) is
// asked for that frame off the main thread; until it has answered, `frame` returns nothing and the
// snapshot reports `ViewportVideoFramePending`, so the view waits and tries again instead of failing.
// A failed request is retried no earlier than a second later. Everything here runs on the main
// thread; answers hop back to it, and a generation number drops answers that a newer request, a
// changed item, a prune or a reset has overtaken.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace pivora {

struct ImageData;
class VideoFrameSource;

// A screen video's frame is not ready yet.
struct ViewportVideoFramePending : std::exception {
    const char* what() const noexcept override { return "A screen video frame is not ready yet."; }
};

class ViewportVideoFrames {
public:
    // `uptime` in seconds (the steady clock when empty).
    explicit ViewportVideoFrames(std::function<double()> uptime = {});
    ~ViewportVideoFrames();
    ViewportVideoFrames(const ViewportVideoFrames&) = delete;
    ViewportVideoFrames& operator=(const ViewportVideoFrames&) = delete;

    // Starts a capture: no player has been asked for yet.
    void beginCapture();
    // The frame to freeze now, or null while it is being made. Sources that are not players answer
    // at once with their frame at the scene time.
    std::shared_ptr<const ImageData> frame(const std::shared_ptr<VideoFrameSource>& source, double sceneTime);
    // Whether a new snapshot would see different video frames.
    bool needsRefresh() const;
    // Ends a capture: players not asked for are dropped.
    void pruneUnused();
    // Drops everything; outstanding answers are ignored.
    void reset();

    std::size_t entryCount() const { return m_entries.size(); }
    // Requests started so far (tests).
    int requestCount() const { return m_requests; }

private:
    struct Entry;
    double now() const;
    void request(const std::shared_ptr<Entry>& entry);

    std::function<double()> m_uptime;
    std::map<const void*, std::shared_ptr<Entry>> m_entries;
    std::set<const void*> m_used;
    int m_requests = 0;
};

}  // namespace pivora
