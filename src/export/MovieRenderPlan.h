// The renderer choice of a timeline export. Before a movie, image sequence or Lottie file is made,
// the export's settings and the document's facts are checked (screen lighting, a GPU, the output
// size) and one of three renderers is chosen: the path-traced one, the real-time one or the
// offscreen one (which also writes image sequences and Lottie files). The plan carries what the
// chosen renderer is made with. A check that fails throws StillRenderError with a sentence for the
// user; nothing has been rendered then.
#pragma once

#include "export/OutputPixelSize.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pivora {

class AspectRatio;
class RenderConfig;

enum class MovieRendererKind { pathTraced, realtime, offscreen };

// What the choice needs to know of the document and the machine.
struct MovieRenderFacts {
    bool screensLighting = false;         // the document's light source is its screens
    bool hasGPU = true;                   // a GPU context could be made
    std::int64_t maximumTextureDimension = 16384;
    std::shared_ptr<AspectRatio> aspectRatio;
    std::string documentName;
    double totalDuration = 0;             // seconds
};

struct MovieRenderPlan {
    MovieRendererKind kind = MovieRendererKind::offscreen;
    PixelSize size;
    double duration = 0;          // the timeline length in seconds
    bool appStoreAudio = false;   // movies for the App Store categories carry a silent audio track
    // Offscreen renderer only.
    double offscreenDuration = 0;  // length − 1/fps
    std::int64_t totalFrames = 0;  // fps × length, halves away from zero
    bool framesOnDisk = false;     // timelines of 480 s or more keep their frames on disk
};

// The maximum texture side a GPU offers: 16384 for the larger texture family, 8192 otherwise.
std::int64_t maximumTextureDimension(int rendererMaximumTextureSize);

// Throws StillRenderError: "Screens lighting requires a Cinema image or movie export." (screens
// lighting with an image sequence or Lottie file), "Movie export requires a GPU." (no GPU), or the
// size sentence of RenderConfig::validateMovieSize.
MovieRenderPlan planMovieRender(const RenderConfig& config, const MovieRenderFacts& facts);

}  // namespace pivora
