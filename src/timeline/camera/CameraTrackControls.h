// What the camera track's retime controls do, apart from drawing: the roll handle's drag (frozen
// seam and zoom, snapping, Escape), the speed-section controls' geometry, speed text, drags and
// preset speeds, and the cursor arbitration among overlapping drag targets (a dragged region beats
// a hovered one, then the higher priority wins). Views feed pointer steps in and draw what comes
// out; nothing here touches the document.
#pragma once

#include "timeline/camera/CameraRolling.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

// A time the timeline snaps to, owned by a movement span (or by nothing, like the playhead).
struct TimelineSnapEdge {
    double time = 0;
    std::optional<TimelineAnimation> ownerAnimation;
};

// One drag of a roll handle. Steps before `begin` or after Escape do nothing; `end` gives the final
// draft to commit, none when the drag was cancelled.
class CameraRollHandleDrag {
public:
    // How wide the handle's hit area is at this zoom (8 points at most).
    static double hitWidth(const CameraRollBoundary& boundary, double pointsPerSecond);

    std::function<double()> playPosition;
    std::function<void(std::optional<double>)> setSnapGuideTime;
    std::function<void(std::optional<CameraRollDraft>)> changed;

    // A pointer step: the translation in points since the drag began; `optionHeld` turns snapping off.
    void step(const CameraRollBoundary& boundary, double pointsPerSecond, double translation,
              const std::vector<TimelineSnapEdge>& snapEdges, bool optionHeld);
    std::optional<CameraRollDraft> end(double translation, const std::vector<TimelineSnapEdge>& snapEdges, bool optionHeld);
    // Escape: withdraws the live draft; later steps are ignored until the drag ends.
    void cancel();
    bool isActive() const { return m_frozen.has_value(); }

private:
    std::optional<CameraRollDraft> draft(double translation, const std::vector<TimelineSnapEdge>& snapEdges, bool optionHeld);
    void finish();
    std::optional<std::pair<CameraRollBoundary, double>> m_frozen;
    bool m_cancelled = false;
};

// Geometry and wording of one speed section's controls.
struct RetimeSectionLayout {
    double left = 0;   // points from the move's start
    double right = 0;
    double speed = 1;
    static RetimeSectionLayout make(const CameraRetimeMap& display, double pointsPerSecond);
    // x of a speed handle's centre on a bar of width `barWidth`.
    static double handleX(double x, double barWidth);
};
// "100%", "50%", "0.1%", "0.05%".
std::string retimeSpeedText(double speed);
// The preset speeds of the speed menu, in percent.
const std::vector<double>& retimeSpeedPresets();
// The draft that sets the section's speed to `percent`; none when the bounds or the minimum length
// would keep it from that speed.
std::optional<CameraRetimeDraft> cameraRetimePreset(const CameraRetimeGesture& gesture, double percent);

// One drag of a speed-section control: the gesture is fixed at the first step.
class RetimeSectionDrag {
public:
    std::function<CameraRetimeGesture()> beginDrag;
    std::function<void(const CameraRetimeDraft&, RetimeControl)> changed;
    std::function<void(const CameraRetimeDraft&)> ended;
    std::function<void()> cancelled;
    // Shows the boundary frames while walls or the body move (the section's source range changes).
    std::function<void(std::optional<CameraRetimeDraft>)> previewBoundaries;

    void step(RetimeControl control, double translationPoints, double pointsPerSecond);
    void end(RetimeControl control, double translationPoints);
    // Escape during a drag.
    void cancel();
    bool isActive() const { return m_gesture.has_value(); }

private:
    void reset();
    std::optional<CameraRetimeGesture> m_gesture;
    std::optional<double> m_frozenScale;
    bool m_cancelled = false;
};

// The window-wide choice of one cursor among the regions under the pointer or being dragged.
class RetimeCursorArbiter {
public:
    struct Claim {
        std::string cursor;
        bool dragging = false;
        int priority = 0;
    };
    void claim(const void* region, Claim claim);
    void release(const void* region);
    // The winning region's cursor: dragging beats hovering, then the higher priority, then the
    // latest claim; none when nothing claims.
    std::optional<std::string> cursor() const;

private:
    struct Entry {
        Claim claim;
        unsigned long order;
    };
    std::map<const void*, Entry> m_claims;
    unsigned long m_next = 0;
};

}  // namespace pivora
