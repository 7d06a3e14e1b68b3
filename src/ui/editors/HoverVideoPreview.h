// The hover preview of a screen video: the clip plays while the pointer rests on it, and a thin
// scrub bar along its bottom moves the position by dragging.
//
// HoverVideoPreviewModel owns the player and what the bar shows (`progress`, the position as a
// fraction of the clip). HoverVideoScrubber is the bar: a press jumps to the pressed point, a drag
// follows the pointer with playback paused, and the release resumes playback only when the pointer
// still hovers over a clip that is not held on its first or last frame. Main thread only.
#pragma once

#include "model/screens/ScreenVideoHolds.h"
#include "platform/foundation/Published.h"

#include <QWidget>

#include <memory>
#include <optional>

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

private:
    std::shared_ptr<VideoPlayer> m_player;
    bool m_wantsHoverPlayback = false;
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

}  // namespace pivora
