#include "export/RenderConfig.h"

#include "export/OutputRatio.h"
#include "platform/foundation/Log.h"

#include <cctype>

namespace pivora {

const ExportPreset& exportPreset(RenderDefaultsKind kind) {
    static const ExportPreset web{"Web (Lottie JSON)", RenderMode::lottieFile, 30, ResolutionCategory::sevenTwenty, 40, true};
    static const ExportPreset movie{"Movie", RenderMode::mov, 60, ResolutionCategory::tenEighty, 1.0, false};
    static const ExportPreset png{"PNG", RenderMode::pngSequence, 60, ResolutionCategory::tenEighty, 1.0, false};
    switch (kind) {
    case RenderDefaultsKind::web: return web;
    case RenderDefaultsKind::movie: return movie;
    case RenderDefaultsKind::pngSequence: return png;
    }
    return movie;
}

RenderConfig::RenderConfig(RenderDefaultsKind kind) { resetToDefault(kind); }

void RenderConfig::setDestinationFileName(std::optional<std::string> newName) {
    logDebug("rcf: prop: filename was set to " + newName.value_or("NIL"));
    destinationFileName_ = std::move(newName);
}

void RenderConfig::resetToDefault(RenderDefaultsKind kind) {
    const auto& p = exportPreset(kind);
    name = p.name;
    mode = p.mode;
    fps = p.fps;
    size = p.size;
    compression = p.compression;
    jittering = p.jittering;
    logDebug("rcf: RESET TO DEFAULT");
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
