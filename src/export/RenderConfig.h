// RenderConfig: a document's settings for timeline exports (a movie, an image sequence or a Lottie
// JSON file). Each document state owns one (held by shared_ptr) and stores it in the document archive
// with keyed coding (see export/ExportArchiving.h). It is an observable object: the published fields
// announce their changes to observers before they happen.
//
// A new object takes the preset-driven fields (name, mode, fps, size, compression, jittering) from
// one of three defaults kinds; a document starts with `movie`.
#pragma once

#include "export/ExportFormats.h"
#include "platform/foundation/Published.h"

#include <memory>
#include <optional>
#include <string>

namespace pivora {

class AspectRatio;

enum class RenderDefaultsKind { web, movie, pngSequence };

class RenderConfig : public ObservableObject {
public:
    explicit RenderConfig(RenderDefaultsKind kind);
    static std::shared_ptr<RenderConfig> make(RenderDefaultsKind kind) { return std::make_shared<RenderConfig>(kind); }

    Published<std::string> name{this};
    Published<RenderMode> mode{this, RenderMode::mov};
    Published<double> fps{this, 60};
    Published<VideoCodecType> codec{this, VideoCodecType::h264};
    Published<ResolutionCategory> size{this, ResolutionCategory::tenEighty};
    Published<bool> jittering{this, false};
    Published<double> compression{this, 1.0};  // 0 (smallest) ... 1 (best)
    Published<VideoContainer> container{this, VideoContainer::mov};
    Published<ImageSequenceFormat> imageSequenceFormat{this, ImageSequenceFormat::png};
    Published<MovieRenderEngine> movieEngine{this, MovieRenderEngine::realtime};
    Published<MoviePathtracingQuality> moviePathtracingQuality{this, MoviePathtracingQuality::defaultQuality()};
    ExportAnalyticsContext analyticsContext;
    bool isTemplatePreview = false;
    Published<std::optional<std::string>> destinationDirectory{this};  // folder path

    const std::optional<std::string>& destinationFileName() const { return destinationFileName_; }
    // Logs "rcf: prop: filename was set to " with the new name, or "NIL" when cleared.
    void setDestinationFileName(std::optional<std::string> name);

    Published<double> preferredBitrateFraction{this, 1.0};

    // Copies name, mode, fps, size, compression and jittering from the kind's preset through the
    // published setters, then logs "rcf: RESET TO DEFAULT".
    void resetToDefault(RenderDefaultsKind kind);

    // "Movie"; "PNG sequence" etc.; "Lottie (JSON)".
    std::string formatLabel() const;
    // "movie"; "PNG sequence" etc.; "Lottie file".
    std::string outputNoun() const;
    // One line for logs.
    std::string debugDescription() const;

    // A copy of every field (observers are not copied).
    std::shared_ptr<RenderConfig> copy() const;

private:
    std::optional<std::string> destinationFileName_;
};

// The preset settings behind a defaults kind ("Web (Lottie JSON)", "Movie", "PNG").
struct ExportPreset {
    std::string name;
    RenderMode mode = RenderMode::mov;
    double fps = 60;
    ResolutionCategory size = ResolutionCategory::tenEighty;
    double compression = 1.0;
    bool jittering = false;
};
const ExportPreset& exportPreset(RenderDefaultsKind kind);

}  // namespace pivora
