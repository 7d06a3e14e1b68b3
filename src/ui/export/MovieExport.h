// Timeline exports (movies, image sequences, Lottie files) through the offscreen movie renderer.
// installMovieRenderers() puts the renderer into ExportServices::makeMovieRenderer; the application
// calls it at start-up. The renderer draws the same scene as still exports: the canvas's own scene
// when it supplies one (ExportServices::stillScene), else the document's assembled scene.
#pragma once

#include <memory>
#include <string>

namespace pivora {

class TimelineRenderer;
struct MovieRenderRequest;

// Cinema (path-traced) movies trace every frame on the CPU. Throws pivora::Error with a sentence for
// the user, for example where the path tracer cannot start.
std::shared_ptr<TimelineRenderer> makeMovieRenderer(const MovieRenderRequest& request);
void installMovieRenderers();

}  // namespace pivora
