#include "ui/export/ExportTexts.h"

#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "platform/foundation/Uuid.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace pivora {

namespace {
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}
std::string printf1(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}
}  // namespace

std::string codecLabel(VideoCodecType codec) {
    switch (codec) {
    case VideoCodecType::hevcWithAlpha: return "HEVC With Alpha";
    case VideoCodecType::h264: return "H264";
    case VideoCodecType::hevc: return "HEVC";
    case VideoCodecType::proRes4444: return "Apple ProRes4444";
    }
    return "H264";
}

std::string renderModeLabel(RenderMode mode) {
    switch (mode) {
    case RenderMode::mov: return "Movie";
    case RenderMode::pngSequence: return "Image Sequence";
    case RenderMode::lottieFile: return "Web";
    }
    return "Movie";
}

std::string imageSequenceFormatLabel(ImageSequenceFormat format, bool hasTransparency) {
    std::string label = rawValue(format);
    if (format == ImageSequenceFormat::jpg && hasTransparency) label += " (without transparency)";
    return label;
}

std::string snapshotFormatLabel(SnapshotFormat format) {
    switch (format) {
    case SnapshotFormat::jpeg: return "JPG";
    case SnapshotFormat::png: return "PNG";
    case SnapshotFormat::gif: return "GIF";
    case SnapshotFormat::tiff: return "TIFF";
    case SnapshotFormat::webp: return "WebP";
    case SnapshotFormat::avif: return "AVIF";
    }
    return "PNG";
}

std::string stillRendererLabel(StillRenderEngine engine) {
    switch (engine) {
    case StillRenderEngine::realtime: return "Pivora";
    case StillRenderEngine::pathtracing: return "Pivora Cinema";
    case StillRenderEngine::cycles: return "Blender Cycles";
    }
    return "Pivora";
}

std::string stillQualityLabel(StillRenderQuality quality) {
    switch (quality) {
    case StillRenderQuality::low: return "Low";
    case StillRenderQuality::medium: return "Medium";
    case StillRenderQuality::high: return "High";
    case StillRenderQuality::xhigh: return "XHigh";
    case StillRenderQuality::custom: return "Custom\u2026";
    }
    return "Medium";
}

std::string denoisingLabel(StillDenoisingQuality denoising) {
    std::string raw = rawValue(denoising);
    if (!raw.empty()) raw[0] = char(std::toupper(static_cast<unsigned char>(raw[0])));
    return raw;
}

std::string jitterLabel(RenderMode mode) { return mode == RenderMode::mov ? "Jittering" : "Antialiasing"; }

std::string jitterHelpText(RenderMode mode) {
    return mode == RenderMode::mov
               ? "Recommended for non-Apple Silicon machines (M1, M2, etc). For Apple Silicon, Pivora uses Render Boost."
               : "Improves the visual quality of the rendered scene for each individual frame image. Takes longer to "
                 "finish rendering.";
}

const std::vector<ResolutionCategory>& offeredResolutions() {
    using R = ResolutionCategory;
    static const std::vector<R> list{R::eightK, R::uhd, R::twoK, R::tenEighty, R::sevenTwenty, R::thumbnail};
    return list;
}

std::string destinationNameStem(const std::optional<std::string>& fileName) {
    if (!fileName) return "-";
    const auto dot = fileName->rfind('.');
    return dot == std::string::npos ? std::string() : fileName->substr(0, dot);
}

std::string speedText(std::optional<double> speed) {
    if (!speed || !std::isfinite(*speed) || *speed <= 0) return "\u2014";
    return printf1(*speed >= 0.01 ? "%.2f\u00D7" : "%.2g\u00D7", *speed);
}

std::string pixelsText(std::optional<double> pixels) {
    if (!pixels || !std::isfinite(*pixels)) return "\u2014";
    const double value = std::max(0.0, *pixels);
    if (value >= 1e9) return printf1("%.2fB", value / 1e9);
    if (value >= 1e6) return printf1("%.1fM", value / 1e6);
    if (value >= 1000) return printf1("%.0fK", value / 1000);
    return printf1("%.0f", value);
}

bool alternatingCellShown(bool finished, std::optional<double> speed, std::optional<double> pixels) {
    return !finished || speed || pixels;
}

bool alternatingCellShowsSpeed(double secondsSinceStart, bool finished, std::optional<double> speed,
                               std::optional<double> pixels) {
    if (!pixels) return true;
    const long long slot = secondsSinceStart < 0 ? 0 : static_cast<long long>(secondsSinceStart / 3);
    if (slot % 2 == 1) return false;
    return !finished || speed.has_value();
}

std::string imageCountLabel(ImageSequenceFormat format) { return upper(rawValue(format)) + "s"; }

std::string imageCountText(const std::optional<std::filesystem::path>& folder) {
    if (!folder) return "Calculating";
    std::error_code ec;
    std::filesystem::directory_iterator it(*folder, ec);
    if (ec) return "Calculating";
    std::size_t count = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return "Calculating";
        ++count;
    }
    return std::to_string(count) + " images";
}

std::string formatPixelSize(const PixelSize& size) {
    return std::to_string(static_cast<long long>(std::llround(size.width))) + " \u00D7 " +
           std::to_string(static_cast<long long>(std::llround(size.height)));
}

std::string displayNameWithoutSizeSuffix(const std::string& name) {
    static const QRegularExpression suffix(QString::fromUtf8("\\s*\u00B7\\s*\\d+\\s*[\u00D7x]\\s*\\d+"));
    return QString::fromStdString(name).remove(suffix).toStdString();
}

const std::vector<VideoCodecType>& allowedCodecs(bool transparentBackground) {
    static const std::vector<VideoCodecType> alpha{VideoCodecType::hevcWithAlpha, VideoCodecType::proRes4444};
    static const std::vector<VideoCodecType> opaque{VideoCodecType::h264, VideoCodecType::hevc, VideoCodecType::proRes4444};
    return transparentBackground ? alpha : opaque;
}

bool enforceCodecForBackground(RenderConfig& config, bool transparentBackground) {
    const auto& allowed = allowedCodecs(transparentBackground);
    if (std::find(allowed.begin(), allowed.end(), config.codec.get()) != allowed.end()) return false;
    if (transparentBackground) {
        config.codec = VideoCodecType::hevcWithAlpha;
        config.container = VideoContainer::mov;
    } else {
        config.codec = VideoCodecType::h264;
    }
    return true;
}

std::vector<std::string> saveFileTypes(VideoCodecType codec) {
    if (codec == VideoCodecType::proRes4444) return {"mov"};
    return {"mp4", "mov"};
}

std::optional<std::int64_t> estimatedFileSize(const RenderConfig& config, const AspectRatio* aspect, double totalDuration) {
    const auto bitsPerPixel = bitsPerPixelPerFrame(uhdOutputSettingsPreset(config.codec.get()));
    if (!bitsPerPixel) return std::nullopt;
    const PixelSize size = pixelSize(config.size.get(), aspect);
    const double bits = size.width * size.height * config.fps.get() * *bitsPerPixel * config.preferredBitrateFraction.get();
    constexpr double limit = 9.0e18;
    if (!std::isfinite(bits) || std::fabs(bits) > limit) return std::nullopt;
    const double bytesPerSecond = double(static_cast<std::int64_t>(bits) / 8);
    const double total = totalDuration * bytesPerSecond;
    if (!std::isfinite(total) || std::fabs(total) > limit) return std::nullopt;
    return static_cast<std::int64_t>(total) + 300000;
}

double rawValue(FrameRate rate) {
    switch (rate) {
    case FrameRate::fps24: return 24;
    case FrameRate::fps30: return 30;
    case FrameRate::fps60: return 60;
    case FrameRate::fps120: return 120;
    }
    return 60;
}

const std::vector<FrameRate>& allFrameRates() {
    static const std::vector<FrameRate> rates{FrameRate::fps24, FrameRate::fps30, FrameRate::fps60, FrameRate::fps120};
    return rates;
}

std::optional<FrameRate> frameRateFromValue(double fps) {
    for (auto rate : allFrameRates())
        if (rawValue(rate) == fps) return rate;
    return std::nullopt;
}

std::string formatFrameRate(double fps) {
    if (!std::isfinite(fps)) return "-";
    QString text = QLocale().toString(fps, 'f', 2);
    const QString point = QLocale().decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text.toStdString();
}

std::vector<StillRenderEngine> availableStillRenderers(const SnapshotConfig& config, bool blenderFound) {
    std::vector<StillRenderEngine> engines{StillRenderEngine::realtime, StillRenderEngine::pathtracing};
    if (config.renderer == StillRenderEngine::cycles || blenderFound) engines.push_back(StillRenderEngine::cycles);
    return engines;
}

std::string fileNameWithFormatExtension(const std::string& fileName, SnapshotFormat format) {
    std::filesystem::path name(fileName);
    name.replace_extension(fileExtension(format));
    return name.filename().string();
}

std::string stillQualitySummary(StillRenderQuality quality) {
    if (quality == StillRenderQuality::custom) return {};
    const auto preset = stillRenderPreset(quality, 1, StillDenoisingQuality::off);
    return std::to_string(preset.samples) + " samples \u00B7 " + denoisingLabel(preset.denoising) + " denoising";
}

std::int64_t clampedCustomSamples(long double typed) {
    if (!(typed >= 1)) return 1;
    if (typed > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(typed);
}

std::string savedTitle(const RenderConfig* config) {
    return "Your " + (config ? config->outputNoun() : std::string("image")) + " has been saved";
}

std::string dragHintSentence(const RenderConfig* config) {
    if (!config) return "You can also drag the image itself onto another app.";
    switch (config->mode.get()) {
    case RenderMode::mov: return "You can also drag the video itself onto any app, like After Effects or Slack.";
    case RenderMode::pngSequence: return "You can also drag individual images from the grid.";
    case RenderMode::lottieFile: return "You can also drag the JSON file directly to your development project folder.";
    }
    return {};
}

std::string quickExportFileName() { return "Pivora Image " + Uuid::random().uuidString().substr(0, 4) + ".png"; }

std::filesystem::path heroImageDestination(const std::filesystem::path& home, const std::optional<std::string>& deviceName) {
    if (!deviceName) return home / "Downloads" / "device" / "heroImage" / "Device front view.png";
    std::string folder = *deviceName;
    std::transform(folder.begin(), folder.end(), folder.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::replace(folder.begin(), folder.end(), ' ', '-');
    return home / "Downloads" / folder / "heroImage" / (*deviceName + " front view.png");
}

}  // namespace pivora
