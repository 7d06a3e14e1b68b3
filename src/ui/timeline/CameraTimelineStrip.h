// The window's timeline strip: a time ruler with the playhead, the camera track and, under it, the
// filmstrip of the selected device's screen clips. The camera track draws each camera move as a bar,
// a retimed move with its speed-section controls (walls, speed handles, body and the speed label
// that opens the preset menu) and a roll handle on every seam between touching moves. Dragging a
// handle, wall or body runs a retime preview on the canvas (the canvas camera follows the draft; a
// wall or body drag shows the frames at the section's edges) and commits the draft as one undo step
// ("Roll Camera Boundary", "Retime Section") when the mouse is released; Escape withdraws it.
// The bar's context menu splits the move, adds fast or slow sections and adds or removes a retime
// section. Clicking or dragging on the ruler moves the playhead. Each drag target claims its cursor
// through one arbiter, so a dragged target keeps its cursor over hovered neighbours.
//
// The strip reads the document state and follows its notifications; it changes the document only
// through the pure camera edits and the state's setters. Main thread only.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"
#include "timeline/camera/CameraTrackControls.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace pivora {

class CameraRetimePreviewSession;
class CanvasViewController;
class CollapsedScreenFilmstripRow;
class PivoraState;
class TimelineState;

// Stores edited camera keyframes as one undo step under actionName: the movie grows to at least
// minimumTotal, and undo puts back the keyframes and length before (then runs alsoOnUndo).
void commitCameraKeyframeEdit(PivoraState& state, const KeyframeList& keyframes, const std::string& actionName,
                              double minimumTotal, std::function<void(PivoraState&)> alsoOnUndo = {});

class CameraTimelineStrip final : public QWidget {
public:
    // Layout of the strip, in points.
    static constexpr double headerWidth = 96;
    static constexpr double rulerHeight = 22;
    static constexpr double handleBand = 24;  // above the camera bars: the speed handles
    static constexpr double cameraRowHeight = 58;
    static constexpr double screenRowHeight = 44;
    static constexpr double trailingInset = 12;

    explicit CameraTimelineStrip(QWidget* parent = nullptr);
    ~CameraTimelineStrip() override;

    // Follows this document and drives this canvas's camera while a retime is dragged.
    void bind(const std::shared_ptr<PivoraState>& state, const std::shared_ptr<CanvasViewController>& canvas);
    void unbind();
    // Shows the timeline's playhead (it moves with the playback clock) and sends ruler clicks through
    // the timeline's playhead path; null goes back to the document's scene time.
    void attachTimeline(const std::shared_ptr<TimelineState>& timeline);
    double playheadTime() const { return playhead_; }

    // Geometry, for the window and for tests.
    double pointsPerSecond() const;
    double xForTime(double time) const;
    double timeForX(double x) const;
    double cameraBarTop() const { return rulerHeight + handleBand; }
    double cameraBarBottom() const { return rulerHeight + cameraRowHeight; }
    const std::vector<TimelineAnimation>& cameraMoves() const { return moves_; }
    const std::vector<CameraRollBoundary>& rollBoundaries() const { return boundaries_; }
    // The section of each retimed move as the track shows it now (a live draft included).
    std::vector<CameraRetimeMap> shownRetimeMaps() const;
    CollapsedScreenFilmstripRow* screenRow() const { return screenRow_; }
    // Whether a retime preview runs on the canvas.
    bool isPreviewing() const { return session_ != nullptr; }
    CameraRetimePreviewSession* previewSession() const { return session_.get(); }
    // The speed menu of the retimed move under x (what a click on its label opens), built now.
    QMenu* makeSpeedMenu(const TimelineAnimation& move);
    // The bar's context menu for the move at time.
    QMenu* makeMoveMenu(const TimelineAnimation& move, double time);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Target { none, scrub, roll, section, speedLabel };
    struct Region {
        QRectF rect;
        Target target = Target::none;
        RetimeControl control = RetimeControl::sectionBody;
        std::size_t index = 0;  // boundary or move index
        std::string cursor;
        int priority = 0;
        double speed = 1;  // a speed label's speed
    };

    void scheduleReload();
    void reload();
    void reloadScreenRow();
    void layoutChildren();
    std::vector<Region> regions() const;
    std::optional<Region> regionAt(const QPointF& point) const;
    void updateHover(const QPointF& point);
    void applyCursor();
    std::vector<TimelineSnapEdge> snapEdges() const;
    bool ensureSession();
    void endSession(bool restore);
    void commit(const std::optional<KeyframeList>& keyframes, const std::string& actionName, double minimumTotal = 0);
    void commitRetime(const CameraRetimeDraft& draft, bool removingSection);
    std::optional<TimelineAnimation> moveAt(double time) const;
    void scrubTo(double x);
    double totalDuration() const;

    std::weak_ptr<PivoraState> state_;
    std::weak_ptr<CanvasViewController> canvas_;
    std::weak_ptr<TimelineState> timeline_;
    AnyCancellable playheadSubscription_;
    NotificationObserverBag observers_;
    bool reloadPending_ = false;

    KeyframeList keys_;
    std::vector<TimelineAnimation> moves_;
    std::map<TimelineAnimation, CameraRetimeUnit> units_;
    std::vector<CameraRollBoundary> boundaries_;
    double totalDuration_ = 5;
    double playhead_ = 0;

    // The drag in progress.
    std::optional<Region> pressed_;
    QPointF pressPoint_;
    bool dragStarted_ = false;
    CameraRollHandleDrag rollDrag_;
    RetimeSectionDrag sectionDrag_;
    std::optional<CameraRollDraft> liveRoll_;
    std::optional<CameraRetimeDraft> liveRetime_;
    std::optional<double> snapGuide_;
    std::unique_ptr<CameraRetimePreviewSession> session_;

    RetimeCursorArbiter cursors_;
    std::vector<Region> hovered_;
    CollapsedScreenFilmstripRow* screenRow_ = nullptr;
    std::string screenDeviceName_;
};

}  // namespace pivora
