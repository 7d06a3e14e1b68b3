// The two still frames at the edges of a dragged camera speed section, as they will look after the
// edit. The first request of a renderer copies the canvas scene once (a detached copy at a small
// size, with every video picture of its materials bound to its file); each request then renders
// the in frame and the out frame on the renderer's serial queue: the scene at the movie time of
// each edge, the camera at the source time where its keyframes still lie. Main thread for `render`
// and `cancel`; completions arrive on the queue.
#pragma once

#include "canvas/camera/CameraRetimePreviewSession.h"
#include "platform/foundation/Geometry.h"
#include "timeline/evaluation/CameraMotionCurves.h"

#include <functional>
#include <memory>

namespace pivora {

class AspectRatio;
class CanvasViewController;
class DispatchQueue;

class CameraRetimeBoundaryRenderer {
public:
    static constexpr const char* unavailable = "The frames at the edges of this section are unavailable.";
    static constexpr double frameRate = 60;

    CameraRetimeBoundaryRenderer(const std::shared_ptr<CanvasViewController>& canvas, CameraMotionCurves curves);
    ~CameraRetimeBoundaryRenderer();
    CameraRetimeBoundaryRenderer(const CameraRetimeBoundaryRenderer&) = delete;
    CameraRetimeBoundaryRenderer& operator=(const CameraRetimeBoundaryRenderer&) = delete;

    // Returns at once; the completion runs once, on the renderer's queue, with both frames or the
    // first error.
    void render(const CameraRetimeBoundaryRequest& request, std::function<void(ScreenVideoBoundaryResult)> completion);
    // Stops pending video decoding, behind the jobs already queued.
    void cancel();
    // Whether the first request made a copy of the scene (false before it, or when it could not).
    bool hasCapture() const { return bool(m_captured); }

    // The frames' size for the document's aspect ratio: 640 points high, at most 960 wide; 960 × 540
    // without a usable ratio.
    static Size captureSize(const AspectRatio* aspectRatio);

    struct Capture;

private:
    std::function<std::shared_ptr<Capture>()> m_makeCapture;
    std::shared_ptr<Capture> m_captured;
    std::shared_ptr<DispatchQueue> m_queue;
};

}  // namespace pivora
