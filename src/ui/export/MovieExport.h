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

// Throws pivora::Error with a sentence for the user, for example for a Cinema (path-traced) movie.
std::shared_ptr<TimelineRenderer> makeMovieRenderer(const MovieRenderRequest& request);
const std::string& cinemaMovieUnavailableSentence();
void installMovieRenderers();

}  // namespace pivora
