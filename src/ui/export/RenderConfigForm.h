// The movie export settings: RenderConfigForm edits a document's RenderConfig (output kind, size,
// frame rate, codec, quality, container, image format, compression, jittering) at once, keeps the
// renderer and path-tracing quality as its own state until the user confirms, asks for the
// destination with a save panel and then hands the settings to its `startRendering`.
// RenderConfigView is its 350-point-wide host, made with the remembered flags
// ("renderconfig.moreoptions.pinned", "renderconfig.transparency.info.dismissed",
// "renderconfig.lottie.info.dismissed") and the document's facts; it rebuilds the form whenever the
// settings or the document change.
#pragma once

#include "export/ExportFormats.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace pivora {

class PivoraState;
class RenderConfig;

class RenderConfigForm : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<RenderConfig> config;
        std::shared_ptr<PivoraState> state;
        std::function<void(const std::shared_ptr<RenderConfig>&)> startRendering;
        std::function<void()> dismiss;  // present: Cancel and Continue; absent: one large Continue
        bool backgroundHasTransparency = false;
        std::function<void()> openCanvasSizeChooser;
    };
    // Asks where to save: (suggested file, allowed extensions, parent) → the chosen file or none.
    using SavePanel = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& suggested,
                                                                        const std::vector<std::string>& types,
                                                                        QWidget* parent)>;
    static SavePanel& savePanel();
    // The document name the save panel proposes: the current document's, "My Movie" without one.
    static std::function<std::string()>& currentDocumentName();

    explicit RenderConfigForm(Options options, QWidget* parent = nullptr);

    // Appearance: the codec check and the form's own engine and quality from the settings.
    void prepareOnAppear();
    void chooseDestination();
    void savePanelFinished(const std::optional<std::filesystem::path>& file);
    void rebuild();

    bool moreOptionsShown() const;
    MovieRenderEngine movieEngine() const { return movieEngine_; }
    void setMovieEngine(MovieRenderEngine engine) { movieEngine_ = engine; }
    MoviePathtracingQuality movieQuality() const { return movieQuality_; }
    void setMovieQuality(MoviePathtracingQuality quality) { movieQuality_ = quality; }
    std::optional<std::int64_t> estimatedFileSize() const;

private:
    void buildFurtherOptions(QVBoxLayout* layout);
    void scheduleRebuild();
    Options options_;
    bool moreOptions_ = false;
    MovieRenderEngine movieEngine_ = MovieRenderEngine::realtime;
    MoviePathtracingQuality movieQuality_;
    QWidget* content_ = nullptr;
    AnyCancellable configChanges_;
    NotificationObserverBag stateObservers_;
    bool rebuildScheduled_ = false;
};

// The host: a fixed width of 350 and a fresh form per opening.
class RenderConfigView : public QWidget {
    Q_OBJECT
public:
    explicit RenderConfigView(RenderConfigForm::Options options, QWidget* parent = nullptr);
    RenderConfigForm* form() const { return form_; }

private:
    RenderConfigForm* form_;
};

}  // namespace pivora
