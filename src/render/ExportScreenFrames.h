// Screen videos in exported frames: every frame of a movie shows each device screen's video at that
// frame's time, decoded exactly, whatever the live players on the canvas are doing. The players the
// scene's materials show are found on the main thread when the export starts, each bound to the
// screen clips that drive it (their files, retimed sections and held frames) or, for a screen that
// plays a video without clips, to its own file at the movie time. On the export's thread each frame
// is decoded before drawing and shown only on that thread's renders; the live materials are never
// changed.
#pragma once

#include "scene/devices/DeviceScreenContentTimeline.h"
#include "scene/devices/DeviceScreenSupport.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pivora {

class PivoraState;
class Scene;

class ExportScreenFrames {
public:
    // Main thread. Null when the scene shows no screen video.
    static std::shared_ptr<ExportScreenFrames> make(const PivoraState& state, const Scene& scene);
    ~ExportScreenFrames();

    // Export thread: decodes the frames of a movie time and shows them on this thread's renders.
    // Throws pivora::Error "Could not decode screen video “name” at t seconds.".
    void prepare(double time);
    // Export thread: renders show the live pictures again; the decoders are closed.
    void finish();

    std::size_t bindingCount() const { return m_bindings.size(); }

private:
    struct Binding {
        const VideoPlayer* player = nullptr;
        std::shared_ptr<const MediaAsset> asset;  // the player's own file (screens without clips)
        std::optional<DeviceScreenContentTimeline::VideoSampler> screen;
    };
    std::vector<Binding> m_bindings;
    std::map<const MediaAsset*, std::unique_ptr<ScreenVideoExportReader>> m_readers;
    std::map<std::pair<const MediaAsset*, long long>, std::shared_ptr<const ImageData>> m_lastFrames;
    PlayerFrameSource::ExportFrames m_frames;
};

}  // namespace pivora
