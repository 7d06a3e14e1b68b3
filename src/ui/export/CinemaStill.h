// Pivora Cinema stills: the export's scene captured at its time and traced by the CPU path tracer
// at the still settings' quality, then denoised and laid over the scene's background colour (kept
// transparent when the background is). installCinemaStillRenderer() puts it into
// ExportServices::renderCinemaStill at start-up. Blender Cycles stills (the cycles engine) go
// through the installed Blender instead.
#pragma once

#include <QImage>

#include <atomic>
#include <functional>
#include <string>

namespace pivora {

struct SnapshotConfig;
struct StillScene;

struct CinemaStillRequest {
    bool screensLit = false;  // the device screens light the scene
    std::function<void(double)> progress;
    const std::atomic<bool>* cancel = nullptr;
    // The path tracer's picture so far, on the rendering thread (Blender stills give none).
    std::function<void(const QImage&)> preview;
    // When given: receives the picture before the background colour is laid under it.
    QImage* sceneAlone = nullptr;
};

// Throws pivora::Error (StillRenderError) with a sentence, or StillRenderCancelled.
QImage renderCinemaStill(const StillScene& still, const SnapshotConfig& config, int width, int height,
                         const CinemaStillRequest& request = {});

// The same still through the installed Blender's Cycles. Throws StillRenderError (no Blender, or
// Blender failed, with its log's end) or StillRenderCancelled.
QImage renderCyclesStill(const StillScene& still, const SnapshotConfig& config, int width, int height,
                         const CinemaStillRequest& request = {});

// Said where the path tracer cannot start (stills and movies alike).
const std::string& cinemaUnavailableSentence();

void installCinemaStillRenderer();

}  // namespace pivora
