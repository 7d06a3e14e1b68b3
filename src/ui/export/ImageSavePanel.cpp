#include "ui/export/ImageSavePanel.h"

#include "render/CyclesStill.h"

#include "export/OutputPixelSize.h"
#include "export/OutputRatio.h"
#include "ui/export/ExportOptionPickers.h"
#include "ui/export/ExportTexts.h"
#include "ui/export/StillExport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

ImageSavePanelModel::ImageSavePanelModel(SnapshotConfig config, std::shared_ptr<AspectRatio> aspectRatio, bool blenderFound)
    : aspect(std::move(aspectRatio)), availableRenderers(availableStillRenderers(config, blenderFound)),
      snapshotConfig(this, config) {}

SnapshotConfigPanelView::SnapshotConfigPanelView(ImageSavePanelModel& model, bool renderedViewEnabled, bool requiresCinema,
                                                 QWidget* parent)
    : QWidget(parent), model_(model), renderedViewEnabled_(renderedViewEnabled), requiresCinema_(requiresCinema) {
    setObjectName("snapshotConfigPanelView");
    new QVBoxLayout(this);
    rebuild();
    QPointer<SnapshotConfigPanelView> self(this);
    changes_ = model_.snapshotConfig.sink([self](const SnapshotConfig&) {
        QTimer::singleShot(0, self, [self] {
            if (self) self->rebuild();
        });
    });
}

void SnapshotConfigPanelView::rebuild() {
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    const SnapshotConfig config = model_.snapshotConfig.get();
    auto& model = model_;
    auto edit = [&model](auto change) {
        SnapshotConfig next = model.snapshotConfig.get();
        change(next);
        model.snapshotConfig = next;
    };
    auto* row = new QHBoxLayout;
    // Format, with compression for the lossy formats.
    auto* formatColumn = new QVBoxLayout;
    auto* format = new ValuePicker("Format", content_);
    format->setObjectName("formatPicker");
    format->titleLabel()->hide();
    format->setMaximumWidth(190);
    for (std::int64_t raw = 1; raw <= 6; ++raw) format->addItem(snapshotFormatLabel(SnapshotFormat(raw)), int(raw));
    format->setCurrentValue(int(config.format));
    format->chosen = [edit](int raw) { edit([raw](SnapshotConfig& c) { c.format = SnapshotFormat(raw); }); };
    formatColumn->addWidget(format);
    if (config.format == SnapshotFormat::jpeg || config.format == SnapshotFormat::webp || config.format == SnapshotFormat::avif) {
        auto* slider = new QualitySlider(config.jpegCompressionFactor, 0.1, 1.0, "Small", "High Quality",
                                         [edit](double v) { edit([v](SnapshotConfig& c) { c.jpegCompressionFactor = v; }); },
                                         content_);
        slider->setObjectName("jpegCompressionSlider");
        slider->slider()->setAccessibleName("Compression");
        slider->setMaximumWidth(190);
        formatColumn->addWidget(slider);
    }
    row->addLayout(formatColumn);
    // Size.
    const auto& aspect = model_.aspect;
    if (aspect && aspect->forceSnapshotSize) {
        auto* fixed = new QLabel(q(aspect->displayName) + QString(" (%1 \u00D7 %2)").arg(qlonglong(aspect->width)).arg(qlonglong(aspect->height)),
                                 content_);
        fixed->setObjectName("fixedSizeText");
        fixed->setEnabled(false);
        row->addWidget(fixed);
    } else {
        auto* sizeColumn = new QVBoxLayout;
        auto* size = new ValuePicker("Size", content_);
        size->setObjectName("sizePicker");
        size->titleLabel()->hide();
        size->setMaximumWidth(190);
        for (auto category : offeredResolutions()) size->addItem(rawValue(category), int(category));
        size->setCurrentValue(int(config.preferredResolution));
        size->chosen = [edit](int v) { edit([v](SnapshotConfig& c) { c.preferredResolution = ResolutionCategory(v); }); };
        sizeColumn->addWidget(size);
        auto* pixels = new QLabel(q((aspect ? aspect->displayName : std::string("Canvas")) + " @ " +
                                    formatPixelSize(pixelSize(config.preferredResolution, aspect.get()))),
                                  content_);
        pixels->setObjectName("pixelSizeCaption");
        pixels->setEnabled(false);
        sizeColumn->addWidget(pixels);
        row->addLayout(sizeColumn);
    }
    const bool cinemaAvailable = ExportServices::shared().pathTracerReady();
    if (!renderedViewEnabled_) {
        auto* renderer = new ValuePicker("Renderer", content_);
        renderer->setObjectName("rendererPicker");
        renderer->titleLabel()->hide();
        for (auto engine : model_.availableRenderers)
            renderer->addItem(stillRendererLabel(engine), int(engine),
                              engine != StillRenderEngine::pathtracing || cinemaAvailable);
        renderer->setCurrentValue(int(config.renderer));
        renderer->chosen = [edit](int v) { edit([v](SnapshotConfig& c) { c.renderer = StillRenderEngine(v); }); };
        row->addWidget(renderer);
    }
    column->addLayout(row);
    if (!cinemaAvailable) {
        auto* note = new QLabel("Pivora Cinema is not available in this version of Pivora.", content_);
        note->setEnabled(false);
        column->addWidget(note);
    }
    if (renderedViewEnabled_) {
        auto* cinema = new QCheckBox("Use Pivora Cinema for exports", content_);
        cinema->setObjectName("cinemaCheckbox");
        cinema->setChecked(config.renderer == StillRenderEngine::pathtracing);
        cinema->setEnabled(!requiresCinema_);
        cinema->setToolTip("Remembered for image and movie exports in this document. Rendered View stays on.");
        connect(cinema, &QCheckBox::toggled, content_, [edit](bool on) {
            edit([on](SnapshotConfig& c) { c.renderer = on ? StillRenderEngine::pathtracing : StillRenderEngine::realtime; });
        });
        column->addWidget(cinema);
    }
    if (config.renderer != StillRenderEngine::realtime) {
        auto* quality = new QWidget(content_);
        quality->setObjectName("stillQualitySettings");
        auto* qualityColumn = new QVBoxLayout(quality);
        qualityColumn->setContentsMargins(0, 0, 0, 0);
        auto* picker = new ValuePicker("Quality", quality);
        picker->titleLabel()->hide();
        for (auto level : {StillRenderQuality::low, StillRenderQuality::medium, StillRenderQuality::high,
                           StillRenderQuality::xhigh, StillRenderQuality::custom})
            picker->addItem(stillQualityLabel(level), int(level));
        picker->setCurrentValue(int(config.quality));
        picker->chosen = [edit](int v) { edit([v](SnapshotConfig& c) { c.quality = StillRenderQuality(v); }); };
        qualityColumn->addWidget(picker);
        if (config.quality == StillRenderQuality::custom) {
            auto* customRow = new QHBoxLayout;
            customRow->addWidget(new QLabel("Samples", quality));
            auto* samples = new QLineEdit(QString::number(config.customSamples), quality);
            samples->setObjectName("customSamplesField");
            samples->setMaximumWidth(100);
            connect(samples, &QLineEdit::editingFinished, quality, [samples, edit] {
                const long double typed = samples->text().trimmed().toDouble();
                edit([typed](SnapshotConfig& c) { c.customSamples = clampedCustomSamples(typed); });
            });
            customRow->addWidget(samples);
            auto* denoising = new ValuePicker("Denoising", quality);
            denoising->titleLabel()->hide();
            denoising->setToolTip("Denoising quality. Off keeps the raw samples.");
            for (auto d : {StillDenoisingQuality::off, StillDenoisingQuality::low, StillDenoisingQuality::medium,
                           StillDenoisingQuality::high})
                denoising->addItem(denoisingLabel(d), int(d));
            denoising->setCurrentValue(int(config.customDenoising));
            denoising->chosen = [edit](int v) { edit([v](SnapshotConfig& c) { c.customDenoising = StillDenoisingQuality(v); }); };
            customRow->addWidget(denoising);
            qualityColumn->addLayout(customRow);
        } else {
            auto* summary = new QLabel(q(stillQualitySummary(config.quality)), quality);
            summary->setEnabled(false);
            qualityColumn->addWidget(summary);
        }
        auto* experimental = new QLabel("Experimental", quality);
        experimental->setEnabled(false);
        qualityColumn->addWidget(experimental);
        column->addWidget(quality);
    }
    layout()->addWidget(content_);
}

ImageSavePanel::ImageSavePanel(SnapshotConfig config, std::shared_ptr<AspectRatio> aspect, bool requiresCinema, QWidget* parent)
    : snapshotConfig(config) {
    if (requiresCinema) snapshotConfig.renderer = StillRenderEngine::pathtracing;
    panel_ = new QFileDialog(parent, "Save Image");
    panel_->setAcceptMode(QFileDialog::AcceptSave);
    panel_->setOption(QFileDialog::DontUseNativeDialog);
    panel_->setNameFilter("Images (*.png *.jpg *.gif *.tiff *.webp *.avif)");
    panel_->setLabelText(QFileDialog::Accept, "Save");
    model_ = std::make_unique<ImageSavePanelModel>(snapshotConfig, std::move(aspect), locateBlender().has_value());
    model_->delegate = this;
    auto* accessory = new SnapshotConfigPanelView(*model_, requiresCinema, requiresCinema, panel_);
    if (auto* grid = qobject_cast<QGridLayout*>(panel_->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    changes_ = model_->snapshotConfig.sink([this](const SnapshotConfig& next) {
        snapshotConfig = next;
        updateNameExtension();
    });
}

ImageSavePanel::~ImageSavePanel() {
    changes_.cancel();
    // The dialog goes before the model its accessory reads. When the panel is released because its dialog
    // is being destroyed (with the window that parents it), the pointer already reads null.
    delete panel_.data();
}

QFileDialog* ImageSavePanel::panel() const { return panel_.data(); }

std::string ImageSavePanel::nameFieldStringValue() const {
    auto* field = panel_->findChild<QLineEdit*>("fileNameEdit");
    return field ? field->text().toStdString() : std::string();
}

void ImageSavePanel::setNameFieldStringValue(const std::string& name) { panel_->selectFile(q(name)); }

void ImageSavePanel::updateNameExtension() {
    const std::string name = nameFieldStringValue();
    if (name.empty()) return;
    setNameFieldStringValue(fileNameWithFormatExtension(name, snapshotConfig.format));
}

}  // namespace pivora
