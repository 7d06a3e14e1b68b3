// The hover preview of a screen video: the clip plays while the pointer rests on it, and a thin
// scrub bar along its bottom moves the position by dragging.
//
// HoverVideoPreviewModel owns the player and what the bar shows (`progress`, the position as a
// fraction of the clip). HoverVideoScrubber is the bar: a press jumps to the pressed point, a drag
// follows the pointer with playback paused, and the release resumes playback only when the pointer
// still hovers over a clip that is not held on its first or last frame. HoverVideoPreview is the
// preview itself: the player's picture fitted on black, a play badge at rest, the bar while the
// pointer is over it, and, for a clip held at the playhead, exactly the held frame without badge,
// bar or playback. Main thread only.
#pragma once

#include "model/screens/ScreenVideoHolds.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Published.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace pivora {

class VideoPlayer;

class HoverVideoPreviewModel : public ObservableObject {
public:
    explicit HoverVideoPreviewModel(std::shared_ptr<VideoPlayer> player);

    const std::shared_ptr<VideoPlayer>& player() const { return m_player; }

    Published<double> progress{this, 0.0};
    bool isScrubbing = false;
    std::optional<ScreenVideoHold::Endpoint> heldEndpoint;  // shown still instead of playing

    bool wantsHoverPlayback() const { return m_wantsHoverPlayback; }
    // The pointer entered or left the preview: playback follows, unless a drag or a hold says no.
    void setWantsHoverPlayback(bool hovering);

    // Moves the position to a fraction of the clip (clamped; not a number is 0) and pauses for the
    // drag on its first call. Seeks to the exact frame when the clip has a usable length.
    void scrub(double fraction);

    // One turn of the periodic observer: the bar follows the player unless a drag holds it.
    void observeTime();

    // Loads a clip: looping for an active clip, else paused on its held frame. The same file,
    // endpoint and duration again change nothing (a playing clip keeps playing). A file that cannot
    // be opened leaves the player empty.
    void load(const std::string& path, std::optional<ScreenVideoHold::Endpoint> endpoint,
              std::optional<double> clipDuration);
    // Forgets the clip: paused, empty, flags cleared; `progress` keeps its value.
    void stop();
    const std::optional<std::string>& loadedPath() const { return m_loadedPath; }
    std::optional<double> heldDuration() const { return m_heldDuration; }
    int loadGeneration() const { return m_loadGeneration; }

    // Where a held clip stands, in ticks of 1/600000 s: 0 for the first frame; for the last, the last
    // tick strictly before the end of the clip on the timeline (the file's length when shorter or
    // when no clip duration is known). 0 when that end is not a positive, finite time.
    static MediaTime heldFrameTime(double fileDuration, std::optional<double> clipDuration,
                                   ScreenVideoHold::Endpoint endpoint);

private:
    std::shared_ptr<VideoPlayer> m_player;
    bool m_wantsHoverPlayback = false;
    std::optional<std::string> m_loadedPath;
    std::optional<double> m_heldDuration;
    int m_loadGeneration = 0;
};

class HoverVideoScrubber : public QWidget {
public:
    HoverVideoScrubber(std::shared_ptr<HoverVideoPreviewModel> model, double barHeight = 3, double hitAreaHeight = 12,
                       QWidget* parent = nullptr);

    // The drag's two actions, called by the mouse handlers: x in the track's own points.
    static void dragChanged(HoverVideoPreviewModel& model, double x, double trackWidth);
    static void dragEnded(HoverVideoPreviewModel& model);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<HoverVideoPreviewModel> m_model;
    double m_barHeight;
    double m_hitAreaHeight;
    bool m_dragging = false;
    AnyCancellable m_progressSubscription;
};

class DevicePlayerView;

class HoverVideoPreview : public QWidget {
public:
    explicit HoverVideoPreview(QWidget* parent = nullptr);
    ~HoverVideoPreview() override;

    // The clip to preview; a change of any of the three reloads it.
    void setClip(const std::string& path, std::optional<ScreenVideoHold::Endpoint> heldEndpoint,
                 std::optional<double> clipDuration);
    // "<path>-<active|first|last>-<duration or 0.0>": what decides a reload.
    static std::string taskKey(const std::string& path, std::optional<ScreenVideoHold::Endpoint> heldEndpoint,
                               std::optional<double> clipDuration);

    const std::shared_ptr<HoverVideoPreviewModel>& model() const { return m_model; }
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    bool showsBadge() const { return !m_hovering && !m_heldEndpoint; }
    HoverVideoScrubber* scrubber() const { return m_scrubber; }
    QWidget* badge() const { return m_badge; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layoutOverlays();
    std::shared_ptr<HoverVideoPreviewModel> m_model;
    DevicePlayerView* m_surface = nullptr;
    HoverVideoScrubber* m_scrubber = nullptr;
    QWidget* m_badge = nullptr;
    class QTimer* m_observer = nullptr;
    std::string m_path;
    std::optional<ScreenVideoHold::Endpoint> m_heldEndpoint;
    std::optional<double> m_clipDuration;
    std::string m_loadedKey;
    bool m_hovering = false;
};

}  // namespace pivora
