#include "ui/export/ExportOptionPickers.h"

#include "export/OutputPixelSize.h"
#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "ui/export/ExportTexts.h"
#include "ui/shell/ApplicationMenu.h"
#include "util/TextFormatting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

ValuePicker::ValuePicker(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(title, this);
    combo_ = new QComboBox(this);
    combo_->setAccessibleName(title);
    row->addWidget(title_);
    row->addWidget(combo_, 1);
    connect(combo_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (chosen && index >= 0) chosen(combo_->itemData(index).toInt());
    });
}

void ValuePicker::addItem(const std::string& label, int value, bool enabled) {
    combo_->addItem(q(label), value);
    if (!enabled) {
        // A disabled entry stays visible but cannot be chosen.
        combo_->setItemData(combo_->count() - 1, 0, Qt::UserRole - 1);
    }
}

void ValuePicker::setCurrentValue(int value) {
    const int index = combo_->findData(value);
    if (index >= 0) combo_->setCurrentIndex(index);
}

int ValuePicker::currentValue() const { return combo_->currentData().toInt(); }

QStringList ValuePicker::labels() const {
    QStringList list;
    for (int i = 0; i < combo_->count(); ++i) list << combo_->itemText(i);
    return list;
}

ValuePicker* makeRenderModeView(RenderMode mode, std::function<void(RenderMode)> set, QWidget* parent) {
    auto* picker = new ValuePicker("Kind", parent);
    picker->setObjectName("renderModeView");
    picker->titleLabel()->setMinimumWidth(80);
    picker->titleLabel()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (auto m : {RenderMode::mov, RenderMode::pngSequence, RenderMode::lottieFile})
        picker->addItem(renderModeLabel(m), int(m));
    picker->setCurrentValue(int(mode));
    picker->chosen = [set](int value) { set(RenderMode(value)); };
    return picker;
}

QWidget* makeCodecView(VideoCodecType codec, bool hasAlpha, std::function<void(VideoCodecType)> set, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName("codecView");
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    auto* picker = new ValuePicker("Codec", view);
    picker->setObjectName("codecPicker");
    for (auto c : allowedCodecs(hasAlpha)) picker->addItem(codecLabel(c), int(rawValue(c)));
    picker->setCurrentValue(int(rawValue(codec)));
    picker->chosen = [set](int raw) {
        if (auto c = videoCodecTypeFromRawValue(raw)) set(*c);
    };
    column->addWidget(picker);
    if (hasAlpha) {
        auto* note = new QLabel("\u25A6 This scene has a transparent background", view);
        note->setObjectName("transparencyNote");
        note->setEnabled(false);
        column->addWidget(note);
    }
    return view;
}

ValuePicker* makeFileTypePicker(const std::shared_ptr<RenderConfig>& config, QWidget* parent) {
    auto* picker = new ValuePicker("Container", parent);
    picker->setObjectName("fileTypePicker");
    picker->addItem("mp4", int(VideoContainer::mp4));
    picker->addItem("mov", int(VideoContainer::mov));
    picker->setCurrentValue(int(config->container.get()));
    std::weak_ptr<RenderConfig> weak = config;
    picker->chosen = [weak](int value) {
        if (auto c = weak.lock()) c->container = VideoContainer(value);
    };
    return picker;
}

ValuePicker* makeImageFormatView(ImageSequenceFormat format, bool hasTransparency,
                                 std::function<void(ImageSequenceFormat)> set, QWidget* parent) {
    auto* picker = new ValuePicker("Image format", parent);
    picker->setObjectName("imageFormatView");
    for (auto f : allImageSequenceFormats()) picker->addItem(imageSequenceFormatLabel(f, hasTransparency), int(f));
    picker->setCurrentValue(int(format));
    picker->chosen = [set](int value) { set(ImageSequenceFormat(value)); };
    return picker;
}

JitterToggleView::JitterToggleView(bool jittering, RenderMode mode, bool info, std::function<void(bool)> set,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName("jitterToggleView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    toggle_ = new QCheckBox(q(jitterLabel(mode)), this);
    toggle_->setChecked(jittering);
    connect(toggle_, &QCheckBox::toggled, this, [set](bool on) { set(on); });
    infoButton_ = new QToolButton(this);
    infoButton_->setText("i");
    infoButton_->setAutoRaise(true);
    infoButton_->setAccessibleName("info.circle");
    row->addWidget(toggle_);
    row->addStretch(1);
    row->addWidget(infoButton_);
    column->addLayout(row);
    help_ = new QLabel(q(jitterHelpText(mode)), this);
    help_->setWordWrap(true);
    help_->setEnabled(false);
    help_->setVisible(info);
    column->addWidget(help_);
    connect(infoButton_, &QToolButton::clicked, this, [this] { help_->setVisible(help_->isHidden()); });
}

FrameRateView::FrameRateView(double fps, std::function<void(double)> set, QWidget* parent)
    : QWidget(parent), set_(std::move(set)) {
    setObjectName("frameRateView");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel("FPS", this));
    field_ = new QLineEdit(this);
    field_->setAccessibleName("FPS");
    field_->setMaximumWidth(100);
    auto* validator = new QDoubleValidator(0, 10000, 2, field_);
    validator->setNotation(QDoubleValidator::StandardNotation);
    field_->setValidator(validator);
    row->addWidget(field_);
    connect(field_, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double value = QLocale().toDouble(field_->text(), &ok);
        if (ok && std::isfinite(value) && set_) {
            set_(value);
            showRate(value);
        }
    });
    for (auto rate : allFrameRates()) {
        auto* button = new QPushButton(q(formatFrameRate(rawValue(rate))), this);
        button->setCheckable(true);
        button->setFlat(true);
        const double value = rawValue(rate);
        connect(button, &QPushButton::clicked, this, [this, value] {
            if (set_) set_(value);
            showRate(value);
        });
        buttons_.push_back(button);
        row->addWidget(button);
    }
    showRate(fps);
}

QPushButton* FrameRateView::button(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
}

void FrameRateView::showRate(double fps) {
    field_->setText(q(formatFrameRate(fps)));
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(rawValue(allFrameRates()[i]) == fps);
}

QualitySlider::QualitySlider(double value, double minimum, double maximum, const QString& smallLabel,
                             const QString& highLabel, std::function<void(double)> set, QWidget* parent)
    : QWidget(parent), minimum_(minimum) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, int(std::lround((maximum - minimum) * 10)));
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setValue(int(std::lround((std::clamp(value, minimum, maximum) - minimum) * 10)));
    row->addWidget(new QLabel(smallLabel, this));
    row->addWidget(slider_, 1);
    row->addWidget(new QLabel(highLabel, this));
    connect(slider_, &QSlider::valueChanged, this, [this, set](int) {
        if (set) set(this->value());
    });
}

double QualitySlider::value() const { return std::round((minimum_ + slider_->value() / 10.0) * 10) / 10; }

QualitySlider* makeCompressionQualitySlider(double compression, std::function<void(double)> set, QWidget* parent) {
    auto* slider = new QualitySlider(compression, 0, 1, "Small", "High Quality", std::move(set), parent);
    slider->setObjectName("compressionQualitySlider");
    slider->slider()->setAccessibleName("Compression");
    return slider;
}

RenderInfoView::RenderInfoView(bool dismissed, const QString& label, const QString& text,
                               std::optional<std::string> learnMorePath, std::function<void(bool)> setDismissed,
                               QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    header_ = new QToolButton(this);
    header_->setAutoRaise(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    column->addWidget(header_);
    box_ = new QFrame(this);
    box_->setObjectName("renderInfoBox");
    box_->setStyleSheet("#renderInfoBox { background: palette(midlight); border-radius: 8px; }");
    auto* boxColumn = new QVBoxLayout(box_);
    auto* body = new QLabel("\u2139 " + text, box_);
    body->setWordWrap(true);
    boxColumn->addWidget(body);
    if (learnMorePath) {
        learnMore_ = new QPushButton("Learn More", box_);
        const QString path = q(*learnMorePath);
        connect(learnMore_, &QPushButton::clicked, this, [path] {
            WebLink::openURL(WebLink::baseURL() + "/" + path.toStdString() + "?utm_source=vuvere");
        });
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(learnMore_);
        boxColumn->addLayout(row);
    }
    column->addWidget(box_);
    auto show = [this, label](bool collapsed) {
        header_->setText((collapsed ? "\u25B8 " : "\u25BE ") + label);
        box_->setVisible(!collapsed);
    };
    show(dismissed);
    connect(header_, &QToolButton::clicked, this, [this, show, setDismissed] {
        const bool collapsed = !box_->isHidden();
        show(collapsed);
        if (setDismissed) setDismissed(collapsed);
    });
}

RenderSizePicker::RenderSizePicker(const std::shared_ptr<AspectRatio>& aspect, ResolutionCategory size,
                                   std::optional<std::int64_t> fileSize, std::function<void(ResolutionCategory)> set,
                                   std::function<void()> openCanvasSizeChooser, QWidget* parent)
    : QWidget(parent) {
    setObjectName("renderSizePicker");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    const std::string fullName = aspect ? aspect->displayName : std::string("Canvas");
    canvasButton_ = new QPushButton(q(displayNameWithoutSizeSuffix(fullName)) + "  \u25BE", this);
    canvasButton_->setAccessibleName("Canvas size");
    canvasButton_->setToolTip(q(fullName));
    connect(canvasButton_, &QPushButton::clicked, this, [openCanvasSizeChooser] {
        if (openCanvasSizeChooser) openCanvasSizeChooser();
    });
    row->addWidget(canvasButton_, 1);
    if (!aspect || !aspect->forceSnapshotSize) {
        picker_ = new ValuePicker("Size", this);
        picker_->titleLabel()->hide();
        const auto& offered = offeredResolutions();
        for (auto it = offered.rbegin(); it != offered.rend(); ++it) picker_->addItem(rawValue(*it), int(*it));
        picker_->setCurrentValue(int(size));
        picker_->chosen = [set](int value) { set(ResolutionCategory(value)); };
        row->addWidget(picker_);
    }
    column->addLayout(row);
    std::string text = formatPixelSize(pixelSize(size, aspect.get())) + " pixels";
    if (fileSize) text += " around " + formatByteCount(double(*fileSize));
    caption_ = new QLabel(q(text), this);
    caption_->setObjectName("renderSizeCaption");
    caption_->setWordWrap(true);
    caption_->setEnabled(false);
    column->addWidget(caption_);
}

}  // namespace pivora
