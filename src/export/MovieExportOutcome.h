// How a movie export ended, as the movie renderers announce it with "tarnwickExportEnded" on the
// document's notification centre: completed or stopped early with the file written, failed with a
// sentence for the user, or cancelled.
#pragma once

#include <filesystem>
#include <string>

namespace pivora {

struct TarnwickExportOutcome {
    enum class Kind { completed, stopped, failed, cancelled };
    Kind kind = Kind::completed;
    std::filesystem::path url;  // completed and stopped
    std::string error;          // failed: the error's description

    static TarnwickExportOutcome completed(std::filesystem::path url) { return {Kind::completed, std::move(url), {}}; }
    static TarnwickExportOutcome stopped(std::filesystem::path url) { return {Kind::stopped, std::move(url), {}}; }
    static TarnwickExportOutcome failed(std::string error) { return {Kind::failed, {}, std::move(error)}; }
    static TarnwickExportOutcome cancelled() { return {Kind::cancelled, {}, {}}; }
};

}  // namespace pivora
