#include "ui/format/DeviceSidebarEditor.h"
#include "ui/format/GettingStartedView.h"

#include "ui/arrangement/DeviceOrchestrationView.h"

#include "scene/devices/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/camera/SidebarLayoutHelpers.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

namespace {

QLabel* header(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color:palette(mid);font-weight:600;");
    return label;
}

bool anyModelHas(const std::vector<std::shared_ptr<Device>>& devices, bool corners) {
    for (const auto& device : devices) {
        const auto& model = device->deviceModel();
        if (!model || !model->nodes) continue;
        if (corners ? !model->nodes->cornerAdjustables.empty() : model->nodes->shadow != nullptr) return true;
    }
    return false;
}

}  // namespace

InspectorField* makeLevitationField(QWidget* parent) {
    InspectorField::Options options;
    options.dragMultiplier = 0.015;
    options.keyMultiplier = 0.015;
    options.fractionDigits = 2;
    auto* field = new InspectorField("Levitation", options, parent);
    field->setObjectName("levitation");
    field->setToolTip("Separate the layers above the device screen");
    return field;
}

ArtboardEditor::ArtboardEditor(Binding<double> levitation, QWidget* parent)
    : QWidget(parent), m_levitation(std::move(levitation)) {
    setObjectName("artboardEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SidebarLabel("square.3.layers.3d.down.right", "Explosion", true, this));
    m_hint = new QWidget(this);
    auto* hint = new QHBoxLayout(m_hint);
    hint->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel("You added an explosion! Separate the layers with Levitation.", m_hint);
    text->setWordWrap(true);
    hint->addWidget(text, 1);
    auto* gotIt = new QPushButton("Got it", m_hint);
    connect(gotIt, &QPushButton::clicked, this, [this] { dismissHint(); });
    hint->addWidget(gotIt);
    column->addWidget(m_hint);
    m_field = makeLevitationField(this);
    connect(m_field, &InspectorField::valueEdited, this, [this](double value) { m_levitation.write(value); });
    column->addWidget(m_field);
    refresh();
}

void ArtboardEditor::dismissHint() {
    auto info = DismissedInfo::load();
    info.explosionsMiniOOBE = true;
    info.store();
    refresh();
}

void ArtboardEditor::refresh() {
    m_hint->setVisible(!DismissedInfo::load().explosionsMiniOOBE);
    m_field->setValue(m_levitation());
}

DeviceSidebarEditor::ShadowChoice DeviceSidebarEditor::shadowChoice(const ShadowAppearance& appearance) {
    switch (appearance.mode) {
    case ShadowAppearance::Mode::none: return ShadowChoice::none;
    case ShadowAppearance::Mode::baked: return ShadowChoice::legacy;
    case ShadowAppearance::Mode::custom:
        return appearance.customSettings.placement == RealShadowSettings::Placement::bottom ? ShadowChoice::customBottom
                                                                                            : ShadowChoice::custom;
    }
    return ShadowChoice::none;
}

ShadowAppearance DeviceSidebarEditor::applyingChoice(ShadowAppearance appearance, ShadowChoice choice) {
    switch (choice) {
    case ShadowChoice::none: appearance.mode = ShadowAppearance::Mode::none; break;
    case ShadowChoice::legacy:
        appearance.mode = ShadowAppearance::Mode::baked;
        appearance.bakedName.reset();
        break;
    case ShadowChoice::custom: appearance.selectCustom(RealShadowSettings::Placement::behind); break;
    case ShadowChoice::customBottom: appearance.selectCustom(RealShadowSettings::Placement::bottom); break;
    }
    return appearance;
}

DeviceSidebarEditor::DeviceSidebarEditor(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (m_inputs.layoutController) {
        column->addWidget(header("Layout", this));
        m_layout = new DeviceOrchestrationView(m_inputs.layoutController, m_inputs.undoManager, this);
        m_layout->setShownDevices(m_inputs.shownDevices);
        column->addWidget(m_layout);
    }
    column->addWidget(header("Shadows", this));
    m_popup = new SidebarPopupButton(this);
    m_popup->setObjectName("shadowChoice");
    m_popup->setToolTip("Choose artwork, a shadow behind the devices, or a shadow below them");
    connect(m_popup, &SidebarPopupButton::valueChosen, this, [this](const QVariant& value) {
        m_inputs.shadowAppearance.write(applyingChoice(m_inputs.shadowAppearance(), ShadowChoice(value.toInt())));
        refresh();
    });
    column->addWidget(m_popup);
    m_fields = new QWidget(this);
    m_fieldsLayout = new QVBoxLayout(m_fields);
    m_fieldsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_fields);

    m_cornerGroup = new QWidget(this);
    auto* corner = new QHBoxLayout(m_cornerGroup);
    corner->setContentsMargins(0, 0, 0, 0);
    corner->addWidget(new QLabel("Corners", m_cornerGroup));
    m_corners = new QSlider(Qt::Horizontal, m_cornerGroup);
    m_corners->setObjectName("corners");
    m_corners->setRange(0, 1000);
    connect(m_corners, &QSlider::valueChanged, this, [this](int value) { m_inputs.cornerRadius.write(value / 100.0); });
    corner->addWidget(m_corners, 1);
    column->addWidget(m_cornerGroup);
    m_artboard = new ArtboardEditor(m_inputs.artboardLevitation, this);
    column->addWidget(m_artboard);
    refresh();
}

void DeviceSidebarEditor::setShownDevices(const std::vector<std::shared_ptr<Device>>& devices) {
    m_inputs.shownDevices = devices;
    if (m_layout) m_layout->setShownDevices(devices);
    refresh();
}

InspectorField* DeviceSidebarEditor::field(const QString& label) const {
    for (auto* field : m_fieldList)
        if (field->objectName() == label) return field;
    return nullptr;
}

void DeviceSidebarEditor::rebuildFields(ShadowChoice choice, RealShadowSettings::Placement placement) {
    m_shownFields = std::make_pair(choice, placement);
    m_fieldList.clear();
    while (auto* item = m_fieldsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    struct Spec {
        const char* label;
        std::optional<std::pair<double, double>> range;
        double drag, key;
        const char* tip;
        double RealShadowSettings::*member;
    };
    const bool behind = placement == RealShadowSettings::Placement::behind;
    const double tilt = behind ? 85 : 45;
    auto addRow = [this](std::vector<InspectorField*> fields) {
        auto* row = new QWidget(m_fields);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        for (auto* f : fields) {
            f->setParent(row);
            layout->addWidget(f);
        }
        m_fieldsLayout->addWidget(row);
    };
    if (choice == ShadowChoice::custom || choice == ShadowChoice::customBottom) {
        const Spec specs[] = {
            {"Intensity", std::make_pair(0.0, 1.0), 0.01, 0.05, "Darken the cast shadow; 0 hides it and 1 gives full strength",
             &RealShadowSettings::opacity},
            {"Softness", std::make_pair(0.0, 100.0), 0.01, 0.5, "Soften shadow edges; 0 keeps them sharp",
             &RealShadowSettings::softness},
            {"Horizontal", std::make_pair(-tilt, tilt), 0.01, 1,
             "Tilt the light sideways in degrees; 0 points straight at the plane", &RealShadowSettings::horizontalAngle},
            {"Vertical", std::make_pair(-tilt, tilt), 0.01, 1,
             behind ? "Tilt the light up or down in degrees; 0 points straight at the plane"
                    : "Tilt the light forward or back in degrees; 0 points straight down",
             &RealShadowSettings::verticalAngle},
            {"Fade", std::make_pair(0.0, 50.0), 0.0002, 0.1,
             "Fade the shadow over 0–50 cm beyond each device; 0 turns fading off", &RealShadowSettings::fadeDistance},
            behind ? Spec{"Plane Z", std::nullopt, 0.01, 0.1,
                          "Move the receiving wall in cm; positive moves it forward, 0 resets it",
                          &RealShadowSettings::rearPlaneZOffset}
                   : Spec{"Plane Y", std::nullopt, 0.01, 0.1,
                          "Move the receiving floor in cm; positive raises it, 0 resets it",
                          &RealShadowSettings::bottomPlaneYOffset},
        };
        std::vector<InspectorField*> made;
        for (const auto& spec : specs) {
            InspectorField::Options options;
            options.range = spec.range;
            options.dragMultiplier = spec.drag;
            options.keyMultiplier = spec.key;
            auto* field = new InspectorField(spec.label, options);
            field->setObjectName(spec.label);
            field->setToolTip(spec.tip);
            auto member = spec.member;
            connect(field, &InspectorField::valueEdited, this, [this, member](double value) {
                auto appearance = m_inputs.shadowAppearance();
                auto settings = appearance.customSettings;
                settings.*member = value;
                appearance.setCustomSettings(settings);
                m_inputs.shadowAppearance.write(appearance);
            });
            made.push_back(field);
            m_fieldList.push_back(field);
        }
        addRow({made[0], made[1]});
        addRow({made[2], made[3]});
        addRow({made[4], made[5]});
    } else if (choice == ShadowChoice::legacy) {
        InspectorField::Options options;
        options.range = std::make_pair(0.0, 1.5);
        options.dragMultiplier = 0.01;
        options.keyMultiplier = 0.1;
        auto* weight = new InspectorField("Weight", options);
        weight->setObjectName("Weight");
        weight->setToolTip("Darken the selected shadow artwork; 0 hides it");
        connect(weight, &InspectorField::valueEdited, this, [this](double value) { m_inputs.masterIntensity.write(value); });
        m_fieldList.push_back(weight);
        addRow({weight});
    }
}

void DeviceSidebarEditor::refresh() {
    const auto& devices = m_inputs.shownDevices;
    const bool hasDevices = !devices.empty();
    m_popup->setVisible(hasDevices);
    m_fields->setVisible(hasDevices);
    std::vector<SidebarPopupButton::Option> options{{"No shadow", int(ShadowChoice::none), true}};
    if (anyModelHas(devices, false)) options.push_back({"Shadow", int(ShadowChoice::legacy), true});
    options.push_back({"Custom", int(ShadowChoice::custom), true});
    options.push_back({"Custom bottom", int(ShadowChoice::customBottom), true});
    m_popup->setOptions(options);
    const auto appearance = m_inputs.shadowAppearance();
    const auto choice = shadowChoice(appearance);
    m_popup->setCurrentValue(int(choice));
    const auto shown = std::make_pair(choice, appearance.customSettings.placement);
    if (m_shownFields != shown) rebuildFields(choice, appearance.customSettings.placement);
    for (auto* field : m_fieldList) {
        const QString name = field->objectName();
        const auto& s = appearance.customSettings;
        if (name == "Weight") field->setValue(m_inputs.masterIntensity());
        else if (name == "Intensity") field->setValue(s.opacity);
        else if (name == "Softness") field->setValue(s.softness);
        else if (name == "Horizontal") field->setValue(s.horizontalAngle);
        else if (name == "Vertical") field->setValue(s.verticalAngle);
        else if (name == "Fade") field->setValue(s.fadeDistance);
        else if (name == "Plane Y") field->setValue(s.bottomPlaneYOffset);
        else if (name == "Plane Z") field->setValue(s.rearPlaneZOffset);
    }
    m_cornerGroup->setVisible(anyModelHas(devices, true));
    m_artboard->setVisible(m_inputs.isShowingArtboard && m_inputs.isShowingArtboard());
    m_artboard->refresh();
    const QSignalBlocker blocker(m_corners);
    m_corners->setValue(int(std::lround(m_inputs.cornerRadius().value_or(0) * 100)));
}

}  // namespace pivora
