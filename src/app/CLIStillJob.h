// Still renders asked for from the terminal: a job file whose command is "render" and whose output
// ends in ".png" opens its project (or uses the window that already shows it), waits until the scene
// has assembled, renders one still at the document's current time with the job's still settings
// (real-time, path-traced or Blender; the size from "renderSize" or the user's saved still settings)
// and writes it as PNG. The status file says "running", then "succeeded" or "failed" with a sentence.
// A document the job opened is closed afterwards without asking to save.
//
// Every other command is answered with a sentence saying it is not available in this version.
#pragma once

#include "export/ExportFormats.h"
#include "export/SnapshotConfig.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pivora {

struct CLIStillSettings {
    StillRenderEngine renderer = StillRenderEngine::realtime;
    StillRenderQuality quality = StillRenderQuality::medium;
    std::int64_t samples = 64;
    StillDenoisingQuality denoising = StillDenoisingQuality::high;
};

struct CLIStillJob {
    std::string id;
    std::string command;
    std::string project;
    std::optional<std::string> output;
    std::optional<std::string> status;
    CLIStillSettings still;
    std::optional<ResolutionCategory> size;
    std::optional<std::int64_t> timeout;
};

// The texts "renderRenderer", "renderSamples", "renderStillQuality", "renderDenoiser" and
// "renderDenoising" as settings; throws pivora::Error "Pivora CLI got an unsupported <name>: <value>".
CLIStillSettings resolveCLIStillSettings(const std::optional<std::string>& renderer,
                                         const std::optional<std::string>& samples,
                                         const std::optional<std::string>& quality,
                                         const std::optional<std::string>& denoiser,
                                         const std::optional<std::string>& denoising, const std::string& command,
                                         const std::optional<std::string>& output);
// "720p", "1080p", "2k", "4k", "8k" (any case, trimmed); none when absent; throws otherwise.
std::optional<ResolutionCategory> cliRenderSize(const std::optional<std::string>& text);
// Reads the job's keys; throws pivora::Error with the sentence for the status file.
CLIStillJob decodeCLIStillJob(const nlohmann::json& job);
// A render job with a PNG output (extension in any case).
bool isCLIStillJob(const CLIStillJob& job);
// The job's still settings as the still export takes them, over the user's saved ones.
SnapshotConfig cliSnapshotConfig(const CLIStillJob& job, SnapshotConfig saved);
// "realtime", or "pathtracing, high, 512 samples, oidn, denoising medium".
std::string cliSnapshotDetail(const CLIStillSettings& settings);

}  // namespace pivora
