#include "render/RenderTimer.h"

#include "platform/foundation/Log.h"
#include "render/ExportVideoSettings.h"

#include <nlohmann/json.hpp>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

namespace pivora {

namespace {

std::string codecName(VideoCodecType codec) {
    switch (codec) {
    case VideoCodecType::h264: return "H264";
    case VideoCodecType::hevc: return "HEVC";
    case VideoCodecType::proRes4444: return "Apple ProRes4444";
    case VideoCodecType::hevcWithAlpha: return "HEVC With Alpha";
    }
    return "H264";
}

std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

void addMachine(nlohmann::json& p, const std::string& gpuName) {
    struct utsname names {};
    const bool named = ::uname(&names) == 0;
    p["architecture"] = named ? std::string(names.machine) : std::string();
    const unsigned cpus = std::thread::hardware_concurrency();
    p["processors"] = cpus > 0 ? std::int64_t(cpus) : std::int64_t(-1);
    p["model"] = firstLine("/sys/devices/virtual/dmi/id/product_name");
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    p["physical_ram"] = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) / double(1ull << 30) : 0.0;
    std::string lower = gpuName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    p["metal_friendly"] = lower.find("iris") == std::string::npos;
    p["primary_gpu"] = gpuName.empty() ? std::string("none") : gpuName;
    int version[3] = {0, 0, 0};
    if (named) {
        std::istringstream release(names.release);
        char dot = 0;
        release >> version[0] >> dot >> version[1] >> dot >> version[2];
    }
    p["os_major"] = version[0];
    p["os_minor"] = version[1];
    p["os_patch"] = version[2];
    p["os_version_string"] = named ? std::string(names.sysname) + " " + names.release + " " + names.version : std::string();
    p["thermal_state"] = 0;
}

}  // namespace

RenderTimer::Log& RenderTimer::defaultLog() {
    static Log log = [](const std::string& event, const nlohmann::json& properties) {
        logDebug("analytics: " + event + " " + properties.dump());
    };
    return log;
}

RenderTimer::RenderTimer() : log(defaultLog()), m_properties(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}
RenderTimer::~RenderTimer() = default;

std::string RenderTimer::outputFormat(RenderMode mode, VideoContainer container, ImageSequenceFormat format) {
    switch (mode) {
    case RenderMode::mov: return container == VideoContainer::mov ? "mov" : "mp4";
    case RenderMode::pngSequence: return rawValue(format);
    case RenderMode::lottieFile: return "json";
    }
    return "mov";
}

void RenderTimer::start(const RenderTimerExport& e, const ExportVideoSettings* settings, const std::string& gpuName) {
    nlohmann::json p = nlohmann::json::object();
    p["usedCinema"] = e.engine == MovieRenderEngine::pathtracing;
    p["renderer"] = rawValue(e.engine);
    p["type"] = rawValue(e.mode);
    if (e.engine == MovieRenderEngine::pathtracing) {
        p["sample_count"] = e.pathtracingSamples;
        p["denoising"] = e.denoising;
    }
    const std::string format = outputFormat(e.mode, e.container, e.imageSequenceFormat);
    if (settings) {
        p["engine"] = "quorin";
        p["codec"] = codecName(e.codec);
        p["output_format"] = format;
        p["compression"] = e.compression;
        p["fps"] = e.fps;
        p["jittering"] = e.jittering;
        p["width"] = settings->width;
        p["height"] = settings->height;
        p["movie_duration_s"] = settings->duration;
        p["total_frames"] = double(settings->frameCount());
        p["used_metal_rendering"] = !e.jittering;
        p["alpha_quality"] = 1;
        addMachine(p, gpuName);
    } else {
        p["engine"] = "MR";
        p["output_format"] = format;
    }
    std::lock_guard lock(m_lock);
    *m_properties = std::move(p);
    m_startTime = std::chrono::steady_clock::now();
}

void RenderTimer::finish(const TarnwickExportOutcome& outcome) {
    nlohmann::json p;
    {
        std::lock_guard lock(m_lock);
        if (!m_startTime) return;
        p = std::move(*m_properties);
        p["render_time"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - *m_startTime).count();
        m_startTime.reset();
        *m_properties = nlohmann::json::object();
    }
    std::string event;
    switch (outcome.kind) {
    case TarnwickExportOutcome::Kind::completed:
        p["outcome"] = "completed";
        event = "render_done";
        break;
    case TarnwickExportOutcome::Kind::stopped:
        p["outcome"] = "stopped";
        event = "Cancel rendering";
        break;
    case TarnwickExportOutcome::Kind::failed:
        p["outcome"] = "failed";
        p["error_domain"] = "PivoraExport";
        p["error_code"] = 1;
        event = "render_failed";
        break;
    case TarnwickExportOutcome::Kind::cancelled:
        p["outcome"] = "cancelled";
        event = "Cancel rendering";
        break;
    }
    if (log) log(event, p);
}

}  // namespace pivora
