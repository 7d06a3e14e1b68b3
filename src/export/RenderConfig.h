// RenderConfig: a document's settings for timeline exports (a movie, an image sequence or a Lottie
// JSON file). Each document state owns one (held by shared_ptr) and stores it in the document archive
// with keyed coding (see export/ExportArchiving.h). It is an observable object: the published fields
// announce their changes to observers before they happen.
//
// A new object takes the preset-driven fields (name, mode, fps, size, compression, jittering) from
// one of three defaults kinds; a document starts with `movie`. The nine built-in presets
// (`ExportPresets`) are shared RenderConfig objects made once and kept for the whole run.
#pragma once

#include "export/ExportFormats.h"
#include "platform/foundation/Published.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class AspectRatio;
struct PixelSize;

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

    // The output kind for progress titles ("Movie", "PNG sequence", "Lottie (JSON)").
    std::string outputKindLabel() const { return formatLabel(); }

    // True when the scene background is transparent and the codec keeps alpha (HEVC with alpha or
    // ProRes 4444). The caller says whether the front document's background is transparent (false
    // when no document is open).
    bool exportsAlpha(bool backgroundIsTransparent) const;

    // The output file: an unset file name becomes the document name with the container's
    // extension; an unset folder becomes the current document's folder (when it has a file) or the
    // Downloads folder; a folder that cannot be written to is replaced by the Downloads folder. The
    // result's extension is always the container's. May set the file name and the folder.
    std::filesystem::path resolveDestination(const std::string& documentName,
                                             const std::optional<std::filesystem::path>& currentDocumentFile);

    // Bits per second of a movie of these settings on the aspect: output pixels × fps × the codec's
    // reference bits per pixel and frame × the bit-rate fraction, truncated. None for ProRes 4444.
    std::optional<std::int64_t> estimatedBitrate(const AspectRatio* aspect) const;

    // The output size in pixels when both sides are finite and within 2...largestSide; otherwise
    // throws StillRenderError ("Movie size 20000.0×11250.0 exceeds this computer's 2–16384 pixel
    // range. …").
    PixelSize validateMovieSize(const AspectRatio* aspect, std::int64_t largestSide) const;

    // A copy of every field (observers are not copied).
    std::shared_ptr<RenderConfig> copy() const;

private:
    friend struct ExportPresets;
    struct BareTag {};
    explicit RenderConfig(BareTag) {}

    std::optional<std::string> destinationFileName_;
};

// The nine built-in export presets. Each accessor returns the same object every time (made once, on
// first use, thread-safely); the export menu installs the object itself into a document, so changes
// made to it are seen by every later use while the program runs.
struct ExportPresets {
    static const std::shared_ptr<RenderConfig>& web();         // "Web (Lottie JSON)"
    static const std::shared_ptr<RenderConfig>& movie();       // "Movie"
    static const std::shared_ptr<RenderConfig>& vimeo();       // "Vimeo"
    static const std::shared_ptr<RenderConfig>& facebook();    // "Facebook"
    static const std::shared_ptr<RenderConfig>& dribble();     // "Dribble"
    static const std::shared_ptr<RenderConfig>& twitter();     // "Twitter"
    static const std::shared_ptr<RenderConfig>& youtube();     // "Youtube"
    static const std::shared_ptr<RenderConfig>& proRes4444();  // "Apple ProRes 4444"
    static const std::shared_ptr<RenderConfig>& png();         // "PNG"
    // All nine in the order above.
    static std::vector<std::shared_ptr<RenderConfig>> all();
    // The preset with exactly this name, or nullptr.
    static std::shared_ptr<RenderConfig> named(const std::string& name);
    // The preset a defaults kind copies from.
    static const std::shared_ptr<RenderConfig>& forKind(RenderDefaultsKind kind);
};

}  // namespace pivora
