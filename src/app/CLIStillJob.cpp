#include "app/CLIStillJob.h"

#include "platform/foundation/Error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

namespace pivora {

namespace {

Error unsupported(const std::string& name, const std::string& value) {
    return Error("Pivora CLI got an unsupported " + name + ": " + value);
}

std::string trimmed(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    return first < last ? std::string(first, last) : std::string();
}

// Trimmed and lower-cased; blank counts as absent.
std::optional<std::string> normalized(const std::optional<std::string>& text, bool lowerCase = true) {
    if (!text) return std::nullopt;
    std::string t = trimmed(*text);
    if (t.empty()) return std::nullopt;
    if (lowerCase) std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return t;
}

std::string lowerExtension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    if (!e.empty() && e.front() == '.') e.erase(0, 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

std::optional<std::string> textOf(const nlohmann::json& job, const char* key) {
    auto it = job.find(key);
    if (it == job.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw Error(std::string("The data couldn't be read because it isn't in the correct format. (") + key + ")");
    return it->get<std::string>();
}

}  // namespace

CLIStillSettings resolveCLIStillSettings(const std::optional<std::string>& rendererText,
                                         const std::optional<std::string>& samplesText,
                                         const std::optional<std::string>& qualityText,
                                         const std::optional<std::string>& denoiserText,
                                         const std::optional<std::string>& denoisingText, const std::string& command,
                                         const std::optional<std::string>& output) {
    const auto renderer = normalized(rendererText);
    const auto samples = normalized(samplesText, false);
    const auto quality = normalized(qualityText);
    const auto denoiser = normalized(denoiserText);
    const auto denoising = normalized(denoisingText);
    CLIStillSettings out;
    const std::string engine = renderer.value_or("realtime");
    const auto parsedEngine = stillRenderEngineFromRawValue(engine);
    if (!parsedEngine) throw unsupported("renderer", *renderer);
    out.renderer = *parsedEngine;
    const bool anyGiven = renderer || samples || quality || denoiser || denoising;
    if (anyGiven && (command != "render" || !output || lowerExtension(*output) != "png"))
        throw unsupported("still rendering", "requires render with PNG output");
    if (out.renderer == StillRenderEngine::realtime && (samples || denoiser || quality || denoising))
        throw unsupported("still quality", "requires pathtracing or cycles");
    if (denoiser && *denoiser != "oidn") throw unsupported("denoiser", *denoiser + "; still exports use oidn only");
    const std::string qualityName = quality.value_or(samples || denoising ? "custom" : "medium");
    const auto parsedQuality = stillRenderQualityFromRawValue(qualityName);
    if (!parsedQuality) throw unsupported("still quality", *quality);
    out.quality = *parsedQuality;
    if (out.quality != StillRenderQuality::custom && (samples || denoising))
        throw unsupported("still quality", "presets cannot be combined with samples/denoising; use custom");
    std::int64_t sampleCount = 64;
    if (samples) {
        const std::string& s = *samples;
        std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
        bool digits = i < s.size();
        for (std::size_t j = i; j < s.size(); ++j) digits = digits && std::isdigit(static_cast<unsigned char>(s[j]));
        long long value = 0;
        bool fits = digits && s.size() - i <= 10;
        if (fits) {
            value = std::stoll(s.substr(i));
            if (s[0] == '-') value = -value;
            fits = value <= std::numeric_limits<std::int32_t>::max() && value >= std::numeric_limits<std::int32_t>::min();
        }
        if (!fits || value < 1) throw unsupported("samples", s + "; requires a positive 32-bit integer");
        sampleCount = value;
    }
    const std::string denoisingName = denoising.value_or("high");
    const auto parsedDenoising = stillDenoisingQualityFromRawValue(denoisingName);
    if (!parsedDenoising) throw unsupported("denoising", *denoising);
    switch (out.quality) {
    case StillRenderQuality::low: out.samples = 8; out.denoising = StillDenoisingQuality::high; break;
    case StillRenderQuality::medium: out.samples = 64; out.denoising = StillDenoisingQuality::high; break;
    case StillRenderQuality::high: out.samples = 512; out.denoising = StillDenoisingQuality::medium; break;
    case StillRenderQuality::xhigh: out.samples = 1024; out.denoising = StillDenoisingQuality::low; break;
    case StillRenderQuality::custom: out.samples = sampleCount; out.denoising = *parsedDenoising; break;
    }
    return out;
}

std::optional<ResolutionCategory> cliRenderSize(const std::optional<std::string>& text) {
    const auto size = normalized(text);
    if (!size) return std::nullopt;
    if (*size == "720p") return ResolutionCategory::sevenTwenty;
    if (*size == "1080p") return ResolutionCategory::tenEighty;
    if (*size == "2k") return ResolutionCategory::twoK;
    if (*size == "4k") return ResolutionCategory::uhd;
    if (*size == "8k") return ResolutionCategory::eightK;
    throw unsupported("size", *size);
}

CLIStillJob decodeCLIStillJob(const nlohmann::json& json) {
    if (!json.is_object()) throw Error("The job file does not hold a JSON object.");
    CLIStillJob job;
    const auto command = textOf(json, "command");
    const auto project = textOf(json, "project");
    if (!command || !project) throw Error("The data couldn't be read because it is missing.");
    static const char* commands[] = {"open", "create", "render", "compose", "inspect", "frame", "frames", "contact-sheet"};
    if (std::find(std::begin(commands), std::end(commands), *command) == std::end(commands))
        throw Error("Unsupported Pivora CLI command: " + *command);
    job.command = *command;
    job.project = *project;
    job.id = textOf(json, "id").value_or("");
    job.output = textOf(json, "output");
    job.status = textOf(json, "status");
    if (auto it = json.find("timeout"); it != json.end() && it->is_number_integer()) job.timeout = it->get<std::int64_t>();
    job.size = cliRenderSize(textOf(json, "renderSize"));
    job.still = resolveCLIStillSettings(textOf(json, "renderRenderer"), textOf(json, "renderSamples"),
                                        textOf(json, "renderStillQuality"), textOf(json, "renderDenoiser"),
                                        textOf(json, "renderDenoising"), job.command, job.output);
    return job;
}

bool isCLIStillJob(const CLIStillJob& job) {
    return job.command == "render" && job.output && lowerExtension(*job.output) == "png";
}

SnapshotConfig cliSnapshotConfig(const CLIStillJob& job, SnapshotConfig config) {
    config.format = SnapshotFormat::png;
    config.renderer = job.still.renderer;
    config.quality = job.still.quality;
    config.customSamples = job.still.samples;
    config.customDenoising = job.still.denoising;
    if (job.size) config.preferredResolution = *job.size;
    return config;
}

std::string cliSnapshotDetail(const CLIStillSettings& s) {
    if (s.renderer == StillRenderEngine::realtime) return "realtime";
    return rawValue(s.renderer) + ", " + rawValue(s.quality) + ", " + std::to_string(s.samples) +
           " samples, oidn, denoising " + rawValue(s.denoising);
}

}  // namespace pivora
