#include "ui/format/EnvironmentSidebarEditor.h"

#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/editors/MaterialContentsEditor.h"
#include "ui/shell/ShellAnalytics.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace pivora {

EnvironmentSidebarEditor::EnvironmentSidebarEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_popup = new SidebarPopupButton(this);
    m_popup->setObjectName("environmentType");
    m_popup->setAccessibleName("Environment");
    std::vector<SidebarPopupButton::Option> options;
    for (auto type : m_inputs.contentTypes)
        options.push_back({QString::fromStdString(MaterialContents::displayName(type)), int(type), true});
    options.push_back({"Screens only", screensOption, false});
    m_popup->setOptions(options);
    connect(m_popup, &SidebarPopupButton::valueChosen, this, [this](const QVariant& value) {
        if (value.toInt() == screensOption) return;
        const auto type = static_cast<MaterialContents::ContentType>(value.toInt());
        // Picking the current type again is still a choice: the callback runs and the event is recorded.
        if (m_inputs.selectEnvironmentType) m_inputs.selectEnvironmentType(type);
        ShellAnalytics::track("Environment type changed", {{"type", MaterialContents::displayName(type)}});
        refresh();
    });
    column->addWidget(m_popup);

    m_environmentPart = new QWidget(this);
    auto* part = new QVBoxLayout(m_environmentPart);
    part->setContentsMargins(0, 0, 0, 0);
    m_settings = new MaterialContentsEditor(m_inputs.contents, ColorPickerPresets::defaultPresets(), {}, {}, false,
                                            m_environmentPart);
    part->addWidget(m_settings);

    InspectorField::Options rotation;
    rotation.range = std::make_pair(-180.0, 180.0);
    rotation.dragMultiplier = 0.003;
    rotation.keyMultiplier = 1;
    rotation.fractionDigits = 2;
    m_rotation = new InspectorField("Rotation", rotation, m_environmentPart);
    m_rotation->setObjectName("reflectionRotation");
    m_rotation->setAccessibleName("Reflection rotation");
    connect(m_rotation, &InspectorField::valueEdited, this, [this](double v) { m_inputs.reflectionRotation.write(v); });
    connect(m_rotation, &InspectorField::dragStarted, this, [this] {
        if (m_inputs.beginReflectionRotationDrag) m_inputs.beginReflectionRotationDrag();
    });
    connect(m_rotation, &InspectorField::dragEnded, this, [this] {
        if (m_inputs.endReflectionRotationDrag) m_inputs.endReflectionRotationDrag();
    });
    part->addWidget(m_rotation);

    auto makeSwitch = [this, part](const QString& title, const char* name, Binding<bool> binding) {
        auto* box = new QCheckBox(title, m_environmentPart);
        box->setObjectName(name);
        connect(box, &QCheckBox::toggled, this, [this, binding](bool on) {
            binding.write(on);
            refresh();
        });
        part->addWidget(box);
        return box;
    };
    m_background = makeSwitch("Show environment in background", "showEnvironmentBackground",
                              m_inputs.showEnvironmentBackground);
    m_simple = makeSwitch("Simple lighting", "simpleLighting", m_inputs.simpleLighting);
    m_reflect = makeSwitch("Reflect background on device", "reflectionProbe", m_inputs.reflectionProbe);
    InspectorField::Options splash;
    splash.range = std::make_pair(0.0, 500.0);
    splash.dragMultiplier = 0.1;
    splash.keyMultiplier = 0.1;
    splash.fractionDigits = 2;
    m_splash = new InspectorField("Splash", splash, m_environmentPart);
    m_splash->setObjectName("splash");
    connect(m_splash, &InspectorField::valueEdited, this,
            [this](double v) { m_inputs.reflectionProbeIntensity.write(v); });
    part->addWidget(m_splash);
    column->addWidget(m_environmentPart);
    refresh();
}

void EnvironmentSidebarEditor::refresh() {
    const bool screens = m_inputs.lightSource() == SceneLightSource::screens;
    const auto contents = m_inputs.contents();
    m_popup->setCurrentValue(screens ? screensOption : int(contents.contentType));
    m_environmentPart->setVisible(!screens);
    m_settings->refresh();
    m_rotation->setVisible(contents.contentType != MaterialContents::ContentType::transparent);
    m_rotation->setValue(m_inputs.reflectionRotation());
    for (auto [box, binding] : {std::pair{m_background, &m_inputs.showEnvironmentBackground},
                                std::pair{m_simple, &m_inputs.simpleLighting},
                                std::pair{m_reflect, &m_inputs.reflectionProbe}}) {
        const QSignalBlocker blocker(box);
        box->setChecked((*binding)());
    }
    m_splash->setVisible(m_inputs.reflectionProbe());
    m_splash->setValue(m_inputs.reflectionProbeIntensity());
}

}  // namespace pivora
