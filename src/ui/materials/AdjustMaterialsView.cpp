#include "ui/materials/AdjustMaterialsView.h"

#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "ui/materials/AdjustScreenViewModel.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

namespace {

constexpr int kSliderSteps = 1000;

// Decimal text with at most four fraction digits.
QString formatNumber(double value) {
    QString text = QString::number(value, 'f', 4);
    if (text.contains('.')) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith('.')) text.chop(1);
    }
    return text;
}

std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QPushButton* button(const QString& title, QWidget* parent, std::function<void()> action) {
    auto* b = new QPushButton(title, parent);
    QObject::connect(b, &QPushButton::clicked, parent, [action = std::move(action)] { action(); });
    return b;
}

QGroupBox* section(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    new QVBoxLayout(box);
    return box;
}

QLineEdit* numberField(const QString& prompt, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(prompt);
    return field;
}

// A slider over min...max with "0" and "1" end labels, as the page shows them.
QWidget* sliderRow(const QString& label, QSlider*& slider, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, row));
    layout->addWidget(new QLabel("0", row));
    slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(0, kSliderSteps);
    slider->setAccessibleName(label);
    layout->addWidget(slider, 1);
    layout->addWidget(new QLabel("1", row));
    return row;
}

}  // namespace

AdjustMaterialsView::AdjustMaterialsView(std::shared_ptr<AdjustMaterialsHost> host, QWidget* parent)
    : QDialog(parent), viewModel_(AdjustScreenViewModel::make(std::move(host))) {
    setWindowTitle("Display & Materials");
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* list = new QVBoxLayout(content);
    auto& model = *viewModel_;

    auto* headline = new QLabel("Adjust Materials", content);
    QFont headlineFont = headline->font();
    headlineFont.setBold(true);
    headline->setFont(headlineFont);
    list->addWidget(headline);
    auto* intro = new QLabel("For the screen, click the glass, adjust contrasts with the transparent value. Click the "
                             "screen edge and adjust metallic to match. For any other material, just click it.",
                             content);
    intro->setWordWrap(true);
    list->addWidget(intro);

    auto* screenMode = section("Screen material mode", content);
    auto* wrapRow = new QHBoxLayout;
    wrapRow->addWidget(button("Clamp to border", this, [&model] { model.setScreenWrapMode(WrapMode::ClampToBorder); }));
    wrapRow->addWidget(button("Repeat", this, [&model] { model.setScreenWrapMode(WrapMode::Repeat); }));
    auto* lightingRow = new QHBoxLayout;
    lightingRow->addWidget(button("Constant", this, [&model] { model.setScreenLightingModel(LightingModel::Constant); }));
    lightingRow->addWidget(button("PBR", this, [&model] { model.setScreenLightingModel(LightingModel::PhysicallyBased); }));
    static_cast<QVBoxLayout*>(screenMode->layout())->addLayout(wrapRow);
    static_cast<QVBoxLayout*>(screenMode->layout())->addLayout(lightingRow);
    list->addWidget(screenMode);

    auto* debugging = section("Debugging", content);
    debugging->layout()->addWidget(button("Save screen as PNG", this, [&model] { model.saveScreensAsPNG(); }));
    list->addWidget(debugging);

    auto* texture = section("Texture transformation", content);
    auto* textureRow = new QHBoxLayout;
    textureRow->addWidget(button("Print debug", this, [] { logDebug("Redacted transformation debug"); }));
    textureRow->addWidget(button("Apply transformation again", this, [&model] { model.reapplyScreenTransforms(); }));
    textureRow->addWidget(button("ScaleX to 1", this, [&model] { model.setScreenScaleX(1); }));
    textureRow->addWidget(button("ScaleY to 1", this, [&model] { model.setScreenScaleY(1); }));
    static_cast<QVBoxLayout*>(texture->layout())->addLayout(textureRow);
    list->addWidget(texture);

    // The picked material's controls.
    pickedSection_ = new QWidget(content);
    auto* picked = new QVBoxLayout(pickedSection_);
    nodeName_ = new QLabel(pickedSection_);
    QFont titleFont = nodeName_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2);
    nodeName_->setFont(titleFont);
    picked->addWidget(nodeName_);
    auto* glass = section("Magic Glass", pickedSection_);
    glass->layout()->addWidget(button("Black + blend add", this, [&model] { model.applyBlackBlendAdd(); }));
    picked->addWidget(glass);

    auto* intensities = section(QString(), pickedSection_);
    transparentField_ = numberField("Intensity", intensities);
    diffuseField_ = numberField("Intensity", intensities);
    intensities->layout()->addWidget(new QLabel("Intensity", intensities));
    intensities->layout()->addWidget(transparentField_);
    intensities->layout()->addWidget(sliderRow("Transparency Intensity", transparentSlider_, intensities));
    intensities->layout()->addWidget(new QLabel("Intensity", intensities));
    intensities->layout()->addWidget(diffuseField_);
    intensities->layout()->addWidget(sliderRow("Diffuse Intensity", diffuseSlider_, intensities));
    picked->addWidget(intensities);

    auto* scaling = section("Texture scaling", pickedSection_);
    auto* scaleRow = new QHBoxLayout;
    scaleXField_ = numberField("Diffuse scale x", scaling);
    scaleYField_ = numberField("Diffuse scale y", scaling);
    scaleRow->addWidget(new QLabel("Diffuse scale X", scaling));
    scaleRow->addWidget(scaleXField_);
    scaleRow->addWidget(new QLabel("Diffuse scale Y", scaling));
    scaleRow->addWidget(scaleYField_);
    static_cast<QVBoxLayout*>(scaling->layout())->addLayout(scaleRow);
    picked->addWidget(scaling);

    auto* metal = section(QString(), pickedSection_);
    metalnessField_ = numberField("Intensity", metal);
    metal->layout()->addWidget(new QLabel("Metalness", metal));
    metal->layout()->addWidget(metalnessField_);
    metal->layout()->addWidget(sliderRow("Metalness Float", metalnessSlider_, metal));
    picked->addWidget(metal);

    auto* rough = section(QString(), pickedSection_);
    roughnessField_ = numberField("Level", rough);
    rough->layout()->addWidget(new QLabel("Roughness", rough));
    rough->layout()->addWidget(roughnessField_);
    rough->layout()->addWidget(sliderRow("Roughness Float", roughnessSlider_, rough));
    auto* sides = new QHBoxLayout;
    sides->addWidget(button("Double-sided", this, [&model] { model.setDoubleSided(true); }));
    sides->addWidget(button("Single-sided", this, [&model] { model.setDoubleSided(false); }));
    static_cast<QVBoxLayout*>(rough->layout())->addLayout(sides);
    picked->addWidget(rough);
    list->addWidget(pickedSection_);

    hintSection_ = section("Material-specific adjustments", content);
    auto* hint = new QLabel("Click a material on the 3D model in the canvas. You most likely want the glass.", hintSection_);
    hint->setWordWrap(true);
    hintSection_->layout()->addWidget(hint);
    list->addSpacing(20);
    list->addWidget(hintSection_);
    list->addStretch(1);

    // Fields write on confirmation; an empty or unreadable text means "no value".
    auto bindDouble = [this](QLineEdit* field, std::function<void(double)> set) {
        connect(field, &QLineEdit::editingFinished, this, [field, set] {
            if (auto v = parseNumber(field->text())) set(*v);
        });
    };
    auto bindFloat = [this](QLineEdit* field, std::function<void(std::optional<float>)> set) {
        connect(field, &QLineEdit::editingFinished, this, [field, set] {
            const auto v = parseNumber(field->text());
            set(v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt);
        });
    };
    bindDouble(transparentField_, [&model](double v) { model.setTransparentIntensity(v); });
    bindDouble(diffuseField_, [&model](double v) { model.setDiffuseIntensity(v); });
    bindFloat(scaleXField_, [&model](std::optional<float> v) { model.setDiffuseScaleX(v); });
    bindFloat(scaleYField_, [&model](std::optional<float> v) { model.setDiffuseScaleY(v); });
    bindFloat(metalnessField_, [&model](std::optional<float> v) { model.setMetallic(v); });
    bindFloat(roughnessField_, [&model](std::optional<float> v) { model.setRoughness(v); });
    auto bindSlider = [this](QSlider* slider, double maximum, std::function<void(double)> set) {
        connect(slider, &QSlider::valueChanged, this, [this, maximum, set](int v) {
            if (!refreshing_) set(v * maximum / kSliderSteps);
        });
    };
    bindSlider(transparentSlider_, 1, [&model](double v) { model.setTransparentIntensity(v); });
    bindSlider(diffuseSlider_, 10, [&model](double v) { model.setDiffuseIntensity(v); });
    bindSlider(metalnessSlider_, 1, [&model](double v) { model.setMetallic(static_cast<float>(v)); });
    bindSlider(roughnessSlider_, 1, [&model](double v) { model.setRoughness(static_cast<float>(v)); });

    viewModel_->changed = [this] { refresh(); };
    refresh();
}

AdjustMaterialsView::~AdjustMaterialsView() { viewModel_->changed = nullptr; }

void AdjustMaterialsView::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    const auto& model = *viewModel_;
    const bool picked = model.currentNode() && model.metallic();
    pickedSection_->setVisible(picked);
    hintSection_->setVisible(!picked);
    if (picked) {
        const std::string& name = model.currentNode()->name();
        nodeName_->setText(name.empty() ? QString("No name") : QString::fromStdString(name));
    }
    auto show = [](QLineEdit* field, std::optional<double> value) {
        if (!field->hasFocus()) field->setText(value ? formatNumber(*value) : QString());
    };
    show(transparentField_, model.transparentIntensity());
    show(diffuseField_, model.diffuseIntensity());
    show(scaleXField_, model.diffuseScaleX());
    show(scaleYField_, model.diffuseScaleY());
    show(metalnessField_, model.metallic());
    show(roughnessField_, model.roughness());
    auto place = [](QSlider* slider, double value, double maximum) {
        slider->setValue(static_cast<int>(std::lround(std::clamp(value / maximum, 0.0, 1.0) * kSliderSteps)));
    };
    place(transparentSlider_, model.transparentIntensity(), 1);
    place(diffuseSlider_, model.diffuseIntensity(), 10);
    place(metalnessSlider_, model.metallic().value_or(0), 1);
    place(roughnessSlider_, model.roughness().value_or(0), 1);
    refreshing_ = false;
}

}  // namespace pivora
