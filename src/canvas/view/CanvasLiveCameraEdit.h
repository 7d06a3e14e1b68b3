// Live camera edits applied as deltas: while the timeline has camera keyframes selected for editing,
// each camera move adds the difference between the new pose and the baseline (the pose at the start
// of the edit, renewed after each move) to every selected keyframe. One session per canvas; it keeps
// the undo start copies (one "Camera changes keyframes" step per edit), whether a keyframe
// notification is owed, whether the camera players were paused for the edit, and the 0.25-second
// finish of edits made by sidebar or scroll controls. Main thread only.
#pragma once

#include "canvas/camera/CameraControllers.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class CanvasViewController;
class DispatchWorkItem;
class Keyframe;
class PivoraState;
struct KeyframeCameraPose;

class CanvasLiveCameraEdit {
public:
    static constexpr double coalescedUndoFinishDelay = 0.25;

    void captureBaseline(CanvasViewController& canvas);
    void begin(CanvasViewController& canvas, bool suspendPlayers);
    void applyDelta(CanvasViewController& canvas, std::optional<CameraControlSource> source, bool postsAppearanceChange,
                    bool tracksViewportChange, bool suspendPlayers);
    void suspendCameraPlayers(CanvasViewController& canvas, const Keyframe& keyframe);
    void restorePreview(CanvasViewController& canvas);
    void finishCoalescedEdit(CanvasViewController& canvas);
    void noteViewportChange(CanvasViewController& canvas, const Keyframe& keyframe, bool tracks);
    // Poses the camera (point of view, rig, lens, legacy labels) from a pose.
    static void applyCameraPose(CanvasViewController& canvas, const KeyframeCameraPose& pose);
    // The camera edit debug record: full form with a source and baseline, short form without.
    static void recordDebugInfo(PivoraState& state, const std::string& phase,
                                std::optional<std::optional<CameraControlSource>> source,
                                std::optional<std::shared_ptr<Keyframe>> baseline, const std::shared_ptr<Keyframe>& viewport,
                                const std::vector<std::shared_ptr<Keyframe>>& targets);

    bool finishPending() const { return bool(m_finish); }
    bool playersSuspended() const { return m_suspendedCameraPlayers; }

private:
    void scheduleCoalescedFinish(CanvasViewController& canvas);
    void cancelFinish();

    bool m_isCapturingBaseline = false;
    std::optional<std::vector<std::shared_ptr<Keyframe>>> m_undoStartKeyframes;
    bool m_needsKeyframeRefresh = false;
    bool m_suspendedCameraPlayers = false;
    std::shared_ptr<DispatchWorkItem> m_finish;
};

}  // namespace pivora
