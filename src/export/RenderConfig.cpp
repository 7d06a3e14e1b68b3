#include "export/RenderConfig.h"

#include "export/OutputPixelSize.h"
#include "export/OutputRatio.h"
#include "export/StillRenderError.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"

#include <cctype>
#include <cmath>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace pivora {

RenderConfig::RenderConfig(RenderDefaultsKind kind) { resetToDefault(kind); }

void RenderConfig::setDestinationFileName(std::optional<std::string> newName) {
    logDebug("rcf: prop: filename was set to " + newName.value_or("NIL"));
    destinationFileName_ = std::move(newName);
}

void RenderConfig::resetToDefault(RenderDefaultsKind kind) {
    const RenderConfig& p = *ExportPresets::forKind(kind);
    name = p.name.get();
    mode = p.mode.get();
    fps = p.fps.get();
    size = p.size.get();
    compression = p.compression.get();
    jittering = p.jittering.get();
    logDebug("rcf: RESET TO DEFAULT");
}

namespace {
std::shared_ptr<RenderConfig> makePreset(const char* name, RenderMode mode, double fps, ResolutionCategory size,
                                         VideoCodecType codec, VideoContainer container, double compression,
                                         bool jittering, std::shared_ptr<RenderConfig> made) {
    made->name = name;
    made->mode = mode;
    made->fps = fps;
    made->size = size;
    made->codec = codec;
    made->container = container;
    made->compression = compression;
    made->jittering = jittering;
    return made;
}
}  // namespace

#define PIVORA_EXPORT_PRESET(accessor, ...)                                                                   \
    const std::shared_ptr<RenderConfig>& ExportPresets::accessor() {                                          \
        static const std::shared_ptr<RenderConfig> preset =                                                   \
            makePreset(__VA_ARGS__, std::shared_ptr<RenderConfig>(new RenderConfig(RenderConfig::BareTag{}))); \
        return preset;                                                                                        \
    }

using RM = RenderMode;
using RC = ResolutionCategory;
using VC = VideoCodecType;
using VK = VideoContainer;
PIVORA_EXPORT_PRESET(web, "Web (Lottie JSON)", RM::lottieFile, 30, RC::sevenTwenty, VC::h264, VK::mov, 40.0, true)
PIVORA_EXPORT_PRESET(movie, "Movie", RM::mov, 60, RC::tenEighty, VC::h264, VK::mov, 1.0, false)
PIVORA_EXPORT_PRESET(vimeo, "Vimeo", RM::mov, 60, RC::twoK, VC::proRes4444, VK::mov, 1.0, false)
PIVORA_EXPORT_PRESET(facebook, "Facebook", RM::mov, 60, RC::tenEighty, VC::h264, VK::mov, 1.0, false)
PIVORA_EXPORT_PRESET(dribble, "Dribble", RM::mov, 60, RC::tenEighty, VC::h264, VK::mp4, 1.0, false)
PIVORA_EXPORT_PRESET(twitter, "Twitter", RM::mov, 40, RC::tenEighty, VC::h264, VK::mov, 1.0, false)
PIVORA_EXPORT_PRESET(youtube, "Youtube", RM::mov, 60, RC::tenEighty, VC::hevc, VK::mov, 1.0, false)
PIVORA_EXPORT_PRESET(proRes4444, "Apple ProRes 4444", RM::mov, 60, RC::twoK, VC::proRes4444, VK::mov, 1.0, false)
PIVORA_EXPORT_PRESET(png, "PNG", RM::pngSequence, 60, RC::tenEighty, VC::h264, VK::mov, 1.0, false)
#undef PIVORA_EXPORT_PRESET

std::vector<std::shared_ptr<RenderConfig>> ExportPresets::all() {
    return {web(), movie(), vimeo(), facebook(), dribble(), twitter(), youtube(), proRes4444(), png()};
}

std::shared_ptr<RenderConfig> ExportPresets::named(const std::string& presetName) {
    for (const auto& preset : all())
        if (preset->name.get() == presetName) return preset;
    return nullptr;
}

const std::shared_ptr<RenderConfig>& ExportPresets::forKind(RenderDefaultsKind kind) {
    switch (kind) {
    case RenderDefaultsKind::web: return web();
    case RenderDefaultsKind::movie: return movie();
    case RenderDefaultsKind::pngSequence: return png();
    }
    return png();
}

namespace {
std::string sequenceName(ImageSequenceFormat format) {
    std::string upper = rawValue(format);
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return upper + " sequence";
}
}  // namespace

std::string RenderConfig::formatLabel() const {
    switch (mode.get()) {
    case RenderMode::mov: return "Movie";
    case RenderMode::pngSequence: return sequenceName(imageSequenceFormat.get());
    case RenderMode::lottieFile: return "Lottie (JSON)";
    }
    return "Movie";
}

std::string RenderConfig::outputNoun() const {
    switch (mode.get()) {
    case RenderMode::mov: return "movie";
    case RenderMode::pngSequence: return sequenceName(imageSequenceFormat.get());
    case RenderMode::lottieFile: return "Lottie file";
    }
    return "movie";
}

std::string RenderConfig::debugDescription() const {
    return "name: " + name.get() + ", mode: " + caseName(mode.get()) + " fps: " + shortestDoubleText(fps.get()) +
           ", cmp: " + shortestDoubleText(compression.get()) + ", size: " + caseName(size.get()) +
           ", jitter:" + (jittering.get() ? "true" : "false") + ", filename:" + destinationFileName_.value_or("NIL") +
           ", filedir: " + (destinationDirectory.get() ? "file://" + *destinationDirectory.get() : std::string("NIL"));
}

bool RenderConfig::exportsAlpha(bool backgroundIsTransparent) const {
    return backgroundIsTransparent && (codec.get() == VideoCodecType::hevcWithAlpha || codec.get() == VideoCodecType::proRes4444);
}

namespace {
bool isWritableFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}
}  // namespace

std::filesystem::path RenderConfig::resolveDestination(const std::string& documentName,
                                                       const std::optional<std::filesystem::path>& currentDocumentFile) {
    logDebug("svr: destdir " + destinationDirectory.get().value_or("none"));
    const std::string extension = rawValue(container.get());
    if (!destinationFileName_) setDestinationFileName(documentName + "." + extension);
    if (!destinationDirectory.get()) {
        logDebug("rcf: make: dir nil, assigning downloads");
        std::filesystem::path folder = Locations::downloadsDirectory();
        if (currentDocumentFile && !currentDocumentFile->empty()) {
            std::error_code ec;
            folder = std::filesystem::is_directory(*currentDocumentFile, ec) ? *currentDocumentFile
                                                                              : currentDocumentFile->parent_path();
        }
        destinationDirectory = folder.string();
    }
    if (!isWritableFolder(*destinationDirectory.get())) destinationDirectory = Locations::downloadsDirectory().string();
    std::filesystem::path result = std::filesystem::path(*destinationDirectory.get()) / *destinationFileName_;
    result.replace_extension(extension);
    logDebug("svr: dest " + result.string());
    return result;
}

std::optional<std::int64_t> RenderConfig::estimatedBitrate(const AspectRatio* aspect) const {
    const auto bitsPerPixel = bitsPerPixelPerFrame(uhdOutputSettingsPreset(codec.get()));
    if (!bitsPerPixel) return std::nullopt;
    const PixelSize output = pixelSize(size.get(), aspect);
    return static_cast<std::int64_t>(output.width * output.height * fps.get() * *bitsPerPixel *
                                     preferredBitrateFraction.get());
}

PixelSize RenderConfig::validateMovieSize(const AspectRatio* aspect, std::int64_t largestSide) const {
    const PixelSize output = pixelSize(size.get(), aspect);
    const auto fits = [&](double side) { return std::isfinite(side) && side >= 2 && side <= double(largestSide); };
    if (fits(output.width) && fits(output.height)) return output;
    throw StillRenderError::unsupported("Movie size " + shortestDoubleText(output.width) + "×" +
                                        shortestDoubleText(output.height) + " exceeds this computer's 2–" +
                                        std::to_string(largestSide) +
                                        " pixel range. Choose a smaller export resolution or canvas size.");
}

std::shared_ptr<RenderConfig> RenderConfig::copy() const {
    auto c = std::make_shared<RenderConfig>(RenderDefaultsKind::movie);
    c->name = name.get();
    c->mode = mode.get();
    c->fps = fps.get();
    c->codec = codec.get();
    c->size = size.get();
    c->jittering = jittering.get();
    c->compression = compression.get();
    c->container = container.get();
    c->imageSequenceFormat = imageSequenceFormat.get();
    c->movieEngine = movieEngine.get();
    c->moviePathtracingQuality = moviePathtracingQuality.get();
    c->analyticsContext = analyticsContext;
    c->isTemplatePreview = isTemplatePreview;
    c->destinationDirectory = destinationDirectory.get();
    c->destinationFileName_ = destinationFileName_;
    c->preferredBitrateFraction = preferredBitrateFraction.get();
    return c;
}

}  // namespace pivora
