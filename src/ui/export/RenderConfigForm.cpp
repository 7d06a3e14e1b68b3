#include "ui/export/RenderConfigForm.h"

#include "document/Document.h"
#include "document/DocumentController.h"
#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/SceneLightSource.h"
#include "ui/export/ExportOptionPickers.h"
#include "ui/export/ExportTexts.h"
#include "ui/export/StillExport.h"
#include "ui/shell/ShellAnalytics.h"
#include "util/TextFormatting.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pivora {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* kPinnedKey = "renderconfig.moreoptions.pinned";
constexpr const char* kTransparencyInfoKey = "renderconfig.transparency.info.dismissed";
constexpr const char* kLottieInfoKey = "renderconfig.lottie.info.dismissed";

bool flag(const char* key, bool fallback) {
    auto& defaults = UserDefaults::standard();
    return defaults.contains(key) ? defaults.boolForKey(key) : fallback;
}

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setEnabled(false);
    label->setWordWrap(true);
    return label;
}

}  // namespace

RenderConfigForm::SavePanel& RenderConfigForm::savePanel() {
    static SavePanel panel = [](const std::filesystem::path& suggested, const std::vector<std::string>& types,
                                QWidget* parent) -> std::optional<std::filesystem::path> {
        QStringList patterns;
        for (const auto& type : types) patterns << "*." + q(type);
        QFileDialog dialog(parent, "Save Movie", q(suggested.parent_path().string()));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilter("Movie (" + patterns.join(' ') + ")");
        dialog.selectFile(q(suggested.filename().string()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    };
    return panel;
}

std::function<std::string()>& RenderConfigForm::currentDocumentName() {
    static std::function<std::string()> name;
    return name;
}

RenderConfigForm::RenderConfigForm(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName("renderConfigForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    prepareOnAppear();
    rebuild();
    QPointer<RenderConfigForm> self(this);
    // The new value is stored only after this announcement: rebuild on the next turn.
    if (options_.config)
        configChanges_ = options_.config->objectWillChange.sink([self] {
            if (self) self->scheduleRebuild();
        });
    if (options_.state && options_.state->notificationCenter())
        stateObservers_.observe(options_.state->notificationCenter(), "rs.aspectRatioUpdated", [self](const Notification&) {
            if (self) self->scheduleRebuild();
        });
}

void RenderConfigForm::scheduleRebuild() {
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    QPointer<RenderConfigForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->rebuildScheduled_ = false;
        self->rebuild();
    });
}

bool RenderConfigForm::moreOptionsShown() const { return moreOptions_ || flag(kPinnedKey, false); }

void RenderConfigForm::prepareOnAppear() {
    auto& config = *options_.config;
    enforceCodecForBackground(config, options_.backgroundHasTransparency);
    const bool screens = options_.state && options_.state->values().lightSource == SceneLightSource::screens;
    movieEngine_ = screens ? MovieRenderEngine::pathtracing : config.movieEngine.get();
    movieQuality_ = config.moviePathtracingQuality.get();
    movieQuality_.samples = MoviePathtracingQuality::normalizedSamples(movieQuality_.samples);
}

std::optional<std::int64_t> RenderConfigForm::estimatedFileSize() const {
    if (!options_.config) return std::nullopt;
    const auto aspect = options_.state ? options_.state->values().aspectRatio : nullptr;
    return pivora::estimatedFileSize(*options_.config, aspect.get(), options_.state ? options_.state->totalDuration() : 0);
}

void RenderConfigForm::rebuild() {
    auto* outer = static_cast<QVBoxLayout*>(layout());
    if (content_) {
        outer->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    auto config = options_.config;
    std::weak_ptr<RenderConfig> weak = config;
    const RenderMode mode = config->mode.get();

    column->addWidget(makeRenderModeView(mode, [weak](RenderMode m) {
        if (auto c = weak.lock()) c->mode = m;
    }, content_));
    const auto aspect = options_.state ? options_.state->values().aspectRatio : nullptr;
    column->addWidget(new RenderSizePicker(aspect, config->size.get(), estimatedFileSize(), [weak](ResolutionCategory s) {
        if (auto c = weak.lock()) c->size = s;
    }, options_.openCanvasSizeChooser, content_));
    if (options_.backgroundHasTransparency && mode == RenderMode::mov)
        column->addWidget(new RenderInfoView(
            flag(kTransparencyInfoKey, true), "Alpha transparency info",
            "Finder and Quicktime may show alpha transparency as a black color. Adobe Premiere only works with "
            "ProRes4444. Expand 'More' below.",
            std::string("blog/test-video-transparency"), [](bool d) { UserDefaults::standard().setBool(kTransparencyInfoKey, d); },
            content_));
    if (mode == RenderMode::lottieFile)
        column->addWidget(new RenderInfoView(
            flag(kLottieInfoKey, true), "Web export information",
            "The output is a Lottie.js JSON file with each frame embedded. You can use it with JavaScript or Webflow. "
            "This file will be loaded all at once, so make it as small as possible, ideally less than 2Mb. Lower your "
            "frame rate, decrease resolution, decrease quality. If you don't need to control the animation, e.g. with "
            "user scroll, consider going for a video. ",
            std::nullopt, [](bool d) { UserDefaults::standard().setBool(kLottieInfoKey, d); }, content_));

    // The More row.
    const bool pinned = flag(kPinnedKey, false);
    auto* moreRow = new QHBoxLayout;
    if (!pinned) {
        auto* more = new QToolButton(content_);
        more->setObjectName("moreButton");
        more->setAutoRaise(true);
        more->setText(moreOptionsShown() ? "\u25BE More" : "\u25B8 More");
        connect(more, &QToolButton::clicked, this, [this] {
            moreOptions_ = !moreOptions_;
            ShellAnalytics::track("render_config_more_options_toggle");
            rebuild();
        });
        moreRow->addWidget(more);
    }
    moreRow->addStretch(1);
    if (moreOptionsShown()) {
        auto* pin = new QToolButton(content_);
        pin->setObjectName("pinButton");
        pin->setAutoRaise(true);
        pin->setCheckable(true);
        pin->setChecked(pinned);
        pin->setText(pinned ? "Pinned" : "Pin");
        pin->setAccessibleName(pinned ? "pin.fill" : "pin");
        connect(pin, &QToolButton::clicked, this, [this, pinned] {
            UserDefaults::standard().setBool(kPinnedKey, !pinned);
            rebuild();
        });
        moreRow->addWidget(pin);
    }
    column->addLayout(moreRow);
    if (moreOptionsShown()) buildFurtherOptions(column);

    // The buttons.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (options_.dismiss) {
        auto* cancel = new QPushButton("Cancel", content_);
        cancel->setShortcut(Qt::Key_Escape);
        connect(cancel, &QPushButton::clicked, this, [this] { options_.dismiss(); });
        buttons->addWidget(cancel);
    }
    auto* confirm = new QPushButton("Continue \u23CE", content_);
    confirm->setObjectName("continueButton");
    confirm->setDefault(true);
    confirm->setAutoDefault(true);
    if (!options_.dismiss) confirm->setMinimumHeight(36);
    connect(confirm, &QPushButton::clicked, this, [this] { chooseDestination(); });
    buttons->addWidget(confirm);
    if (!options_.dismiss) buttons->addStretch(1);
    column->addLayout(buttons);
    outer->addWidget(content_);
    // A popover or sheet follows the form's new height.
    if (QWidget* host = window(); host && host != this)
        QTimer::singleShot(0, host, [host] { host->adjustSize(); });
}

void RenderConfigForm::buildFurtherOptions(QVBoxLayout* column) {
    auto config = options_.config;
    std::weak_ptr<RenderConfig> weak = config;
    auto* further = new QWidget(content_);
    further->setObjectName("furtherOptions");
    auto* layout = new QVBoxLayout(further);
    layout->setContentsMargins(8, 0, 0, 0);
    const RenderMode mode = config->mode.get();
    auto setFps = [weak](double fps) {
        if (auto c = weak.lock()) c->fps = fps;
    };
    auto setJitter = [weak](bool on) {
        if (auto c = weak.lock()) c->jittering = on;
    };
    const bool cinemaAvailable = ExportServices::shared().pathTracerReady();
    if (mode == RenderMode::mov) {
        layout->addWidget(sectionHeader("Renderer", further));
        const bool screens = options_.state && options_.state->values().lightSource == SceneLightSource::screens;
        if (screens) {
            auto* box = new QCheckBox("Use Pivora Cinema for exports", further);
            box->setChecked(movieEngine_ == MovieRenderEngine::pathtracing);
            box->setEnabled(false);
            box->setToolTip("Remembered for image and movie exports in this document. Rendered View stays on.");
            layout->addWidget(box);
        } else {
            auto* picker = new ValuePicker("Renderer", further);
            picker->setObjectName("rendererPicker");
            picker->titleLabel()->hide();
            picker->addItem("Pivora", int(MovieRenderEngine::realtime));
            picker->addItem("Pivora Cinema", int(MovieRenderEngine::pathtracing), cinemaAvailable);
            picker->setCurrentValue(int(movieEngine_));
            picker->chosen = [this](int value) {
                movieEngine_ = MovieRenderEngine(value);
                rebuild();
            };
            layout->addWidget(picker);
        }
        if (!cinemaAvailable) layout->addWidget(caption("Pivora Cinema is not available in this version of Pivora.", further));
        if (movieEngine_ == MovieRenderEngine::pathtracing) {
            auto* samples = new ValuePicker("Samples", further);
            for (auto n : MoviePathtracingQuality::sampleCounts()) samples->addItem(QLocale().toString(qlonglong(n)).toStdString(), int(n));
            samples->setCurrentValue(int(movieQuality_.samples));
            samples->chosen = [this](int n) { movieQuality_.samples = n; };
            layout->addWidget(samples);
            auto* denoising = new ValuePicker("Denoising", further);
            for (auto d : {StillDenoisingQuality::off, StillDenoisingQuality::low, StillDenoisingQuality::medium,
                           StillDenoisingQuality::high})
                denoising->addItem(denoisingLabel(d), int(d));
            denoising->setCurrentValue(int(movieQuality_.denoising));
            denoising->chosen = [this](int d) { movieQuality_.denoising = StillDenoisingQuality(d); };
            layout->addWidget(denoising);
            layout->addWidget(caption("Experimental. Denoising reduces grain in each frame.", further));
        }
        layout->addWidget(sectionHeader("Frames", further));
        layout->addWidget(new FrameRateView(config->fps.get(), setFps, further));
        layout->addWidget(sectionHeader("Compression", further));
        layout->addWidget(makeCodecView(config->codec.get(), options_.backgroundHasTransparency, [weak](VideoCodecType c) {
            if (auto cfg = weak.lock()) cfg->codec = c;
        }, further));
        if (config->codec.get() != VideoCodecType::proRes4444) {
            auto* quality = new QualitySlider(config->preferredBitrateFraction.get(), 0.1, 1.3, "Small File", "High Quality",
                                              [weak](double v) {
                                                  if (auto c = weak.lock()) c->preferredBitrateFraction = v;
                                              },
                                              further);
            quality->setObjectName("bitrateSlider");
            quality->slider()->setAccessibleName("Quality");
            layout->addWidget(quality);
            const auto aspect = options_.state ? options_.state->values().aspectRatio : nullptr;
            if (auto rate = config->estimatedBitrate(aspect.get()); rate && *rate != 0) {
                auto* around = caption(q("Around " + formatByteCount(double(*rate / 8)) + "/s"), further);
                around->setObjectName("bitrateCaption");
                layout->addWidget(around);
            }
        }
        layout->addWidget(sectionHeader("File type", further));
        auto* fileType = makeFileTypePicker(config, further);
        fileType->setEnabled(config->codec.get() != VideoCodecType::proRes4444 &&
                             config->codec.get() != VideoCodecType::hevcWithAlpha);
        layout->addWidget(fileType);
        if (movieEngine_ == MovieRenderEngine::realtime)
            layout->addWidget(new JitterToggleView(config->jittering.get(), mode, false, setJitter, further));
    } else {
        layout->addWidget(sectionHeader("Frames", further));
        layout->addWidget(new FrameRateView(config->fps.get(), setFps, further));
        layout->addWidget(new JitterToggleView(config->jittering.get(), mode, false, setJitter, further));
        layout->addWidget(sectionHeader("Compression", further));
        if (mode == RenderMode::pngSequence) {
            layout->addWidget(makeImageFormatView(config->imageSequenceFormat.get(), options_.backgroundHasTransparency,
                                                  [weak](ImageSequenceFormat f) {
                                                      if (auto c = weak.lock()) c->imageSequenceFormat = f;
                                                  },
                                                  further));
        }
        const auto format = config->imageSequenceFormat.get();
        if (mode == RenderMode::lottieFile || format != ImageSequenceFormat::png)
            layout->addWidget(makeCompressionQualitySlider(config->compression.get(), [weak](double v) {
                if (auto c = weak.lock()) c->compression = v;
            }, further));
    }
    column->addWidget(further);
}

void RenderConfigForm::chooseDestination() {
    auto& name = currentDocumentName();
    std::string documentName = name ? name() : std::string();
    if (documentName.empty()) documentName = options_.state ? options_.state->values().currentDocumentName : "My Movie";
    // A document saved in a folder proposes that folder.
    std::optional<std::filesystem::path> documentFile;
    if (auto front = DocumentController::shared().frontDocument(); front && front->fileURL())
        documentFile = std::filesystem::path(*front->fileURL());
    const auto suggested = options_.config->resolveDestination(documentName, documentFile);
    savePanelFinished(savePanel()(suggested, saveFileTypes(options_.config->codec.get()), window()));
}

void RenderConfigForm::savePanelFinished(const std::optional<std::filesystem::path>& file) {
    if (!file) return;
    auto config = options_.config;
    const bool screens = options_.state && options_.state->values().lightSource == SceneLightSource::screens;
    if (screens) movieEngine_ = MovieRenderEngine::pathtracing;
    if (config->mode.get() == RenderMode::mov) {
        if (config->movieEngine.get() != movieEngine_ || !(config->moviePathtracingQuality.get() == movieQuality_)) {
            config->movieEngine = movieEngine_;
            config->moviePathtracingQuality = movieQuality_;
            if (options_.state) options_.state->stateChanged(true, true);
        }
        if (options_.state && options_.state->values().renderedViewEnabled)
            options_.state->setRenderedViewExportsEnabled(movieEngine_ == MovieRenderEngine::pathtracing);
    }
    config->destinationDirectory = file->parent_path().string();
    config->setDestinationFileName(file->filename().string());
    logDebug("rcf: destination chosen", file->string());
    auto start = options_.startRendering;
    auto dismiss = options_.dismiss;
    if (start) start(config);
    if (dismiss) dismiss();
}

RenderConfigView::RenderConfigView(RenderConfigForm::Options options, QWidget* parent) : QWidget(parent) {
    setObjectName("renderConfigView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    form_ = new RenderConfigForm(std::move(options), this);
    column->addWidget(form_);
    setFixedWidth(350);
}

}  // namespace pivora
