// The canvas camera as a camera edit on the timeline will leave it, shown while the edit is dragged.
//
// While a speed section of a camera move or the seam between two camera moves is dragged, a
// `CameraRetimePreviewSession` takes over the canvas camera: it stops the camera players, poses the
// camera and rig from the camera movie curves of the keyframes as they were when the drag began,
// through the dragged retime or roll draft, and can show the frames at the dragged section's edges
// over the canvas (`CameraRetimeBoundaryRenderer`). At its end it either puts the camera back where
// it found it (a cancelled drag, or one whose keyframes changed meanwhile) or leaves the previewed
// pose for the committed edit, and gives the players back. Main thread only.
#pragma once

#include "scene/filmstrip/ScreenVideoBoundaryThumbnails.h"
#include "timeline/camera/CameraRetimeEditing.h"
#include "timeline/camera/CameraRolling.h"
#include "timeline/evaluation/CameraMotionCurves.h"

#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace pivora {

class CameraRetimeBoundaryRenderer;
class CanvasViewController;

// A speed-section drag's boundary frames: the section's edges on the dragged span (movie times)
// and in the original span (where the camera keyframes still lie).
struct CameraRetimeBoundaryRequest {
    TimelineAnimation original;
    TimelineAnimation span;
    CameraRetimeSection section;

    // The in and out frames' movie times and source times.
    struct Frame {
        double movieTime = 0;
        double sourceTime = 0;
    };
    Frame startFrame() const;
    Frame endFrame() const;
    friend bool operator==(const CameraRetimeBoundaryRequest&, const CameraRetimeBoundaryRequest&) = default;
};

using CameraRetimeBoundaryModel = RetimeBoundaryPreviewModel<CameraRetimeBoundaryRequest>;

// The two panels shown over the canvas while boundary frames are asked for. The window's canvas
// makes it (`factory()`); without a factory, boundary frames are rendered but shown nowhere.
class RetimeBoundaryOverlay {
public:
    virtual ~RetimeBoundaryOverlay() = default;
    // Whether the overlay lies over the canvas view (directly, above everything in it).
    virtual bool isAttached() const = 0;
    // Puts it over the canvas view, filling and following its bounds.
    virtual void attach() = 0;
    // Shows a presentation: its two frames with their timecodes (empty images while rendering).
    virtual void present(const CameraRetimeBoundaryModel::Presentation& presentation) = 0;
    // Empties both panels (no image, empty timecode).
    virtual void clear() = 0;
    virtual void detach() = 0;

    using Factory = std::function<std::unique_ptr<RetimeBoundaryOverlay>(CanvasViewController& canvas)>;
    static Factory& factory();
};

// The boundary frames over the canvas: the overlay and the latest-wins model that feeds it.
class RetimeBoundaryCanvasPreview {
public:
    RetimeBoundaryCanvasPreview(std::unique_ptr<RetimeBoundaryOverlay> overlay, std::shared_ptr<CameraRetimeBoundaryModel> model);
    void submit(const CameraRetimeBoundaryRequest& request);
    // Resets the model, empties the panels and takes the overlay off the canvas.
    void dismiss();
    RetimeBoundaryOverlay* overlay() const { return m_overlay.get(); }
    const std::shared_ptr<CameraRetimeBoundaryModel>& model() const { return m_model; }

private:
    std::shared_ptr<RetimeBoundaryOverlay> m_overlay;
    std::shared_ptr<CameraRetimeBoundaryModel> m_model;
};

class CameraRetimePreviewSession {
public:
    // The twelve players that move the camera and rig on the ordinary route; the session stops
    // them while it runs and gives them back as one set.
    static const std::set<std::string>& cameraPlayerNames();

    // A session for the canvas; none without its hub or document state, or when the document is
    // not in its editable animation state.
    static std::unique_ptr<CameraRetimePreviewSession> start(const std::shared_ptr<CanvasViewController>& canvas);
    ~CameraRetimePreviewSession();
    CameraRetimePreviewSession(const CameraRetimePreviewSession&) = delete;
    CameraRetimePreviewSession& operator=(const CameraRetimePreviewSession&) = delete;

    // The canvas, its hub and the document are there, and the document's keyframe list holds the
    // same keyframe objects, in the same order, as when the session began.
    bool keysUnchanged() const;
    // Poses the canvas camera at the playhead for a speed-section drag.
    void preview(const CameraRetimeDraft& draft);
    // Poses the canvas camera at the playhead for a drag of the seam between two moves.
    void preview(const CameraRollDraft& draft);
    // Shows the dragged section's boundary frames over the canvas, or hides them (no draft).
    void previewBoundaries(const std::optional<CameraRetimeDraft>& draft);
    // Ends the session once: with `restore`, puts the camera back (unless the keyframes changed).
    void finish(bool restore);

    bool isFinished() const { return m_finished; }
    RetimeBoundaryCanvasPreview* boundaryPreview() const { return m_boundaryPreview.get(); }
    // The source time the curves are sampled at for a playhead time, as the last preview chose it.
    std::optional<double> lastSourceTime() const { return m_lastSourceTime; }
    // How many speed-section preview updates were measured (each logged as a "Retime preview" interval).
    int previewIntervals() const { return m_previewIntervals; }

private:
    CameraRetimePreviewSession() = default;
    std::shared_ptr<CanvasViewController> liveCanvas() const;
    void pose(double sourceTime);

    std::weak_ptr<CanvasViewController> m_canvas;
    CameraMoviePlan m_plan;  // the curves and retime maps of the keyframes at the start
    KeyframeList m_keys;
    glm::vec3 m_originalPosition{0};
    glm::vec3 m_originalEuler{0};
    glm::vec3 m_originalRig{0};
    bool m_finished = false;
    std::unique_ptr<RetimeBoundaryCanvasPreview> m_boundaryPreview;
    std::shared_ptr<CameraRetimeBoundaryRenderer> m_renderer;
    std::optional<double> m_lastSourceTime;
    int m_previewIntervals = 0;
};

}  // namespace pivora
