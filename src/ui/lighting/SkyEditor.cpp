#include "ui/lighting/SkyEditor.h"

#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pivora {

namespace {

// One number field of the sky: its label, range and the member it edits.
struct SkyField {
    const char* label;
    const char* name;
    double low, high;
    float MaterialContents::SkySettings::*member;
};

// The upper bound of the angles is 2π as a single-precision number.
constexpr double kTurn = double(6.283185f);

constexpr SkyField kConfigFields[] = {
    {"Horizon", "horizon", 0, kTurn, &MaterialContents::SkySettings::horizonElevation},
    {"Blur", "turbidity", 0, 1, &MaterialContents::SkySettings::turbidity},
    {"Azi", "sunAzimuth", 0, kTurn, &MaterialContents::SkySettings::sunAzimuth},
    {"Elev", "sunElevation", 0, 1, &MaterialContents::SkySettings::sunElevation},
    {"Atmos", "atmosphere", 0, 1, &MaterialContents::SkySettings::upperAtmosphereScattering},
    {"Albedo", "albedo", 0, 10, &MaterialContents::SkySettings::groundAlbedo},
};
constexpr SkyField kToneFields[] = {
    {"Gamma", "gamma", 0, 1, &MaterialContents::SkySettings::gamma},
    {"Exposure", "exposure", 0, 1, &MaterialContents::SkySettings::exposure},
    {"", "brightness", 0, 1, &MaterialContents::SkySettings::brightness},
    {"Sat", "saturation", -10, 10, &MaterialContents::SkySettings::saturation},
};

}  // namespace

SkyEditor::SkyEditor(Binding<Settings> settings, ColorPickerPresets presets, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_groundColor(Color::srgb(0, 1, 0)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto addGrid = [this, column](const auto& table) {
        auto* grid = new InspectorGridView(this);
        for (const auto& field : table) {
            InspectorField::Options options;
            options.range = std::make_pair(field.low, field.high);
            options.dragMultiplier = 0.1;
            options.keyMultiplier = 0.1;
            options.fractionDigits = 2;
            auto* box = new InspectorField(field.label, options, grid);
            box->setObjectName(field.name);
            if (!*field.label) box->setAccessibleName("Brightness");
            const auto member = field.member;
            connect(box, &InspectorField::valueEdited, this,
                    [this, member](double v) { edit([&](Settings& s) { s.*member = float(v); }); });
            m_readers.push_back([member](const Settings& s) { return double(s.*member); });
            m_fields.push_back(box);
            grid->addItem(box);
        }
        column->addWidget(grid);
    };
    addGrid(kConfigFields);

    // The ground colour: the switch stores the well's colour or removes it; a pick in the well
    // stores the picked colour.
    m_groundSwitch = new QCheckBox("Ground Color", this);
    m_groundSwitch->setObjectName("groundColor");
    column->addWidget(m_groundSwitch);
    m_groundWell = new ColorWell(this);
    m_groundWell->setObjectName("groundColorWell");
    m_groundWell->setPresets(presets);
    m_groundWell->setColor(m_groundColor);
    m_groundWell->setVisible(false);
    column->addWidget(m_groundWell);
    connect(m_groundSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_groundWell->setVisible(on);
        edit([&](Settings& s) { s.groundColor = on ? std::optional<Color>(m_groundColor) : std::nullopt; });
    });
    connect(m_groundWell, &ColorWell::colorChosen, this, [this](const Color& color) {
        m_groundColor = color;
        edit([&](Settings& s) { s.groundColor = color; });
    });

    addGrid(kToneFields);

    auto addSwitch = [this, column](const char* title, const char* name, bool Settings::*member) {
        auto* box = new QCheckBox(title, this);
        box->setObjectName(name);
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) { edit([&](Settings& s) { s.*member = on; }); });
        column->addWidget(box);
        return box;
    };
    m_background = addSwitch("Background", "useAsBackground", &Settings::useAsBackground);
    m_lighting = addSwitch("Lighting", "useAsLighting", &Settings::useAsLighting);

    m_reset = new QPushButton("Reset", this);
    m_reset->setObjectName("resetSky");
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_settings.write(Settings{});
        refresh();
    });
    column->addWidget(m_reset, 0, Qt::AlignHCenter);
    refresh();
}

void SkyEditor::edit(const std::function<void(Settings&)>& change) {
    auto value = m_settings();
    change(value);
    m_settings.write(value);
}

void SkyEditor::refresh() {
    const auto value = m_settings();
    for (std::size_t i = 0; i < m_fields.size(); ++i) m_fields[i]->setValue(m_readers[i](value));
    for (auto [box, on] : {std::pair{m_background, value.useAsBackground}, std::pair{m_lighting, value.useAsLighting}}) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
}

}  // namespace pivora
