// RenderTimer: one per timeline export. start() gathers the export's analytics properties (the kind
// of output, the engine, and for the real-time route the writer's settings and the machine) and
// notes the time; finish() adds the render time and the outcome and sends one event:
// "render_done", "render_failed" or "Cancel rendering". A finish without a start sends nothing.
#pragma once

#include "export/ExportFormats.h"
#include "export/MovieExportOutcome.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pivora {

struct ExportVideoSettings;

struct RenderTimerExport {
    MovieRenderEngine engine = MovieRenderEngine::realtime;
    RenderMode mode = RenderMode::mov;
    VideoContainer container = VideoContainer::mov;
    ImageSequenceFormat imageSequenceFormat = ImageSequenceFormat::png;
    VideoCodecType codec = VideoCodecType::h264;
    double compression = 1;
    double fps = 30;
    bool jittering = false;
    std::int64_t pathtracingSamples = 0;   // path-traced engine only
    std::string denoising = "off";         // path-traced engine only
};

class RenderTimer {
public:
    using Log = std::function<void(const std::string& event, const nlohmann::json& properties)>;
    // Where events go unless a timer is given its own log: the application installs its analytics
    // here; until then events are written to the debug log.
    static Log& defaultLog();

    RenderTimer();
    ~RenderTimer();
    Log log;

    // The writer settings are given by the real-time route (engine "quorin" and the machine keys);
    // without them the event says engine "MR". gpuName is the GPU's name for "primary_gpu".
    void start(const RenderTimerExport& exportInfo, const ExportVideoSettings* writerSettings = nullptr,
               const std::string& gpuName = {});
    void finish(const TarnwickExportOutcome& outcome);

    // "mov" or "mp4" for movies, the image format for image sequences, "json" for Lottie files.
    static std::string outputFormat(RenderMode mode, VideoContainer container, ImageSequenceFormat format);

private:
    std::mutex m_lock;
    std::optional<std::chrono::steady_clock::time_point> m_startTime;
    std::unique_ptr<nlohmann::json> m_properties;
};

}  // namespace pivora
