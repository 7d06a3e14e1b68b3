// Stills through an installed Blender and its Cycles renderer. The captured scene is written into a
// job folder ("PivoraStill-<UUID>" in the temporary folder: textures and the environment as float
// TIFF files, each mesh's vertices and indices as raw little-endian arrays, then scene.json); Blender
// runs in the background with our script on that folder, writes a progress file while it samples
// and render.png when it is done. A GPU attempt that crashes is retried once on the CPU. The job
// folder is always removed. `runBlender` blocks its thread and never runs on the main thread.
#pragma once

#include "export/ExportFormats.h"
#include "render/StillRenderScene.h"

#include <QImage>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

struct CyclesStatus {
    enum class Phase { preparing, sampling, denoising, saving };
    Phase phase = Phase::preparing;
    std::string stage;
    std::optional<long long> completedSamples;
    std::optional<long long> totalSamples;
    std::optional<double> remainingSeconds;
    friend bool operator==(const CyclesStatus&, const CyclesStatus&) = default;

    // None for text that is not a whole, well-typed status.
    static std::optional<CyclesStatus> decode(const std::string& json);
    // "1,024 of 4,096 ・ 1m 5s" while sampling with valid counts, else the stage text.
    std::string progressText() const;
    // Completed / total while sampling with valid counts, never above 0.99.
    std::optional<double> fraction() const;
};

// Writes every input file of the job folder, scene.json last. Throws StillRenderError for a file
// that cannot be written, StillRenderCancelled when `isCancelled` answers true.
void writeCyclesJob(const StillRenderScene& scene, const std::filesystem::path& folder, long long samples,
                    StillDenoisingQuality denoising, const std::function<bool()>& isCancelled = {});

// The rows of a matrix as written in scene.json (row r holds component r of each column).
std::array<std::array<float, 4>, 4> cyclesMatrixRows(const glm::mat4& matrix);

// The Blender executable: `blender` on the search path, then /usr/bin, /usr/local/bin,
// ~/.local/bin and /snap/bin. None when no candidate is an executable file. Looks again every call.
std::optional<std::filesystem::path> locateBlender();
// The first candidate that is an executable file.
std::optional<std::filesystem::path> locateBlender(const std::vector<std::filesystem::path>& candidates);
// The Blender found, or StillRenderError with `blenderMissingSentence()`.
std::filesystem::path requireBlender(const std::optional<std::filesystem::path>& found);

// Said when no Blender is found, and when the script cannot be written.
const std::string& blenderMissingSentence();
const std::string& cyclesScriptMissingSentence();

struct CyclesRunSettings {
    long long samples = 64;
    StillDenoisingQuality denoising = StillDenoisingQuality::medium;
    std::function<void(const CyclesStatus&)> onStatus;  // on the calling thread
    std::function<void(double)> progress;               // the best fraction so far; 1.0 once loaded
    const std::atomic<bool>* cancel = nullptr;
    // Where the bundled script is written for Blender; empty: into the job folder.
    std::filesystem::path script;
};

// Renders the scene with Blender at `blender`. Throws StillRenderError with the failure messages,
// or StillRenderCancelled. The image has the scene's width × height.
QImage runBlender(const StillRenderScene& scene, const std::filesystem::path& blender, const CyclesRunSettings& settings);

// The script Blender runs (shipped inside the application).
const std::string& cyclesStillScript();

}  // namespace pivora
