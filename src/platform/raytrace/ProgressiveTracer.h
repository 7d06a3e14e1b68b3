// A scene prepared once and traced one pass at a time into an accumulation that stays between calls,
// for previews that refine while they are shown. Moving instances rebuilds only the top level of the
// acceleration structure; the camera can change freely (start the accumulation again when it does).
// One thread drives a tracer at a time; each pass spreads its rows over the tracer's threads.
#pragma once

#include "platform/raytrace/PathTracer.h"

#include <memory>

namespace pivora::raytrace {

class ProgressiveTracer {
public:
    // `threads` 0: every core but one, so that the thread that shows the image stays free.
    explicit ProgressiveTracer(int threads = 0);
    ~ProgressiveTracer();
    ProgressiveTracer(const ProgressiveTracer&) = delete;
    ProgressiveTracer& operator=(const ProgressiveTracer&) = delete;

    // Checks and prepares the scene. Throws RenderError (bad meshes, a device that cannot start).
    void setScene(RenderScene scene);
    bool hasScene() const;
    const RenderScene* scene() const;
    // New world transforms for the scene's instances, in order (the count must match).
    void setInstanceTransforms(const std::vector<glm::mat4>& transforms);
    void setCamera(const RenderCamera& camera);

    // Adds the sample of pass `pass` to rows [rowBegin, rowEnd) of a `settings.width` × `settings.height`
    // image (`samplesPerPixel` is not used). Pass 0 from row 0, or a different size, starts the
    // accumulation afresh. Throws RenderError for a bad size or bounce count, or when there is no scene.
    void tracePass(const RenderSettings& settings, uint32_t pass, int rowBegin, int rowEnd);
    // Sets every pixel of a width × height accumulation to zero (an empty scene).
    void clear(int width, int height);
    // The accumulation so far; `samples` is the fewest samples any pixel holds.
    RenderResult resolve() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace pivora::raytrace
