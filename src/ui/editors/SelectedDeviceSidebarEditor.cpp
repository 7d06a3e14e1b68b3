#include "ui/editors/SelectedDeviceSidebarEditor.h"

#include "platform/foundation/UserDefaults.h"
#include "scene/devices/Device.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/editors/MediaCards.h"
#include "ui/editors/SelectedDeviceEditor.h"
#include "ui/editors/SelectedDeviceScreenEditor.h"
#include "ui/format/BrowserDevicePanel.h"
#include "ui/format/DesktopConfigurationSidebar.h"
#include "model/screens/DesktopScreenSettings.h"
#include "state/PivoraState.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include <nlohmann/json.hpp>

namespace pivora {

// ---- expanded sections store -------------------------------------------------------------------

std::map<std::string, std::set<std::string>> DeviceSidebarExpandedSections::read() {
    std::map<std::string, std::set<std::string>> result;
    const auto stored = UserDefaults::standard().object(key);
    if (!stored || !stored->is_object()) return result;
    for (const auto& [deviceID, sections] : stored->items()) {
        if (!sections.is_array()) continue;
        std::set<std::string> ids;
        for (const auto& section : sections)
            if (section.is_string()) ids.insert(section.get<std::string>());
        if (!ids.empty()) result[deviceID] = std::move(ids);
    }
    return result;
}

void DeviceSidebarExpandedSections::write(const std::map<std::string, std::set<std::string>>& sections) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [deviceID, ids] : sections) json[deviceID] = std::vector<std::string>(ids.begin(), ids.end());
    UserDefaults::standard().setObject(key, json);
}

bool DeviceSidebarExpandedSections::isExpanded(const std::string& deviceID, const std::string& section) {
    const auto all = read();
    const auto it = all.find(deviceID);
    return it != all.end() && it->second.count(section);
}

void DeviceSidebarExpandedSections::setExpanded(const std::string& deviceID, const std::string& section,
                                                bool expanded) {
    auto all = read();
    auto& ids = all[deviceID];
    if (expanded) ids.insert(section);
    else ids.erase(section);
    // The last section that closes removes the device's entry.
    if (ids.empty()) all.erase(deviceID);
    write(all);
}

// ---- lid and presets ---------------------------------------------------------------------------

bool deviceHasEditableLid(const Device& device) {
    const auto& model = device.deviceModel();
    if (!model || !model->nodes || !model->nodes->hinge) return false;
    if (!device.metadata().lidConfig) return false;
    return device.resolvedLidJoints().has_value();
}

ColorPickerPresets caseColorPresets(const ColorPickerPresets& base, const Device& device) {
    ColorPickerPresets presets;
    presets.categories = base.categories;
    const auto& metadata = device.metadata();
    const auto official = metadata.colorPresets.value_or(std::vector<Color>{});
    auto it = std::find_if(presets.categories.begin(), presets.categories.end(),
                           [](const ColorPickerPresetsCategory& c) { return c.id == "officialColors"; });
    if (it != presets.categories.end()) it->colors = official;
    else presets.categories.push_back({"officialColors", "Official Device Colors", official});
    presets.colorNamesByHex = metadata.colorPresetNames.value_or(std::map<std::string, std::string>{});
    return presets;
}

namespace {

bool hasBandMaterials(const Device& device) {
    const auto& model = device.deviceModel();
    return model && model->materials && !model->materials->bandColorables.empty();
}

QWidget* row(const QString& title, QWidget* control, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, widget);
    label->setObjectName("rowLabel");
    layout->addWidget(label);
    layout->addStretch(1);
    control->setParent(widget);
    layout->addWidget(control);
    return widget;
}

}  // namespace

// ---- the page ----------------------------------------------------------------------------------

SelectedDeviceSidebarEditor::SelectedDeviceSidebarEditor(const std::shared_ptr<Device>& device,
                                                         SelectedDevicePageInputs inputs, Kind kind, QWidget* parent)
    : QWidget(parent), m_device(device), m_deviceID(device ? device->id() : std::string()), m_inputs(std::move(inputs)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addSpacing(3);

    if (kind == Kind::device) {
        addSection("screen", "Screen", "rectangle.on.rectangle", false, [this] { return makeScreenSection(); });
        if (device && deviceNameSupportsDesktopScreen(device->metadata().model)) {
            addSection("desktop", "Desktop", "desktopcomputer", false, [this, device] {
                m_desktop = new DesktopPresetInspector(device, device->documentState(), m_inputs.configureDesktop);
                return m_desktop;
            });
        }
        if (device && deviceHasEditableLid(*device)) {
            const auto& name = device->metadata().lidConfig->controlName;
            addSection("lidRotation", QString::fromStdString(name.value_or("Lid")), "angle", true,
                       [this] { return makeLidSection(); });
        }
    }
    addSection("appearance", "Appearance", "paintpalette", false, [this] { return makeAppearanceSection(); });
    addSection("transform", "Position & Scale", "move.3d", true, [this, device] {
        m_transform = new SelectedDeviceEditor(device);
        return m_transform;
    });
    if (kind == Kind::device && m_inputs.labelEditor)
        addSection("labels", "3D labels", "text.bubble", false, [this] { return m_inputs.labelEditor(); });

    auto* actions = new QWidget(this);
    auto* buttons = new QVBoxLayout(actions);
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(12);
    if (kind == Kind::device) {
        m_replace = new SidebarActionButton("Replace Device", "rectangle.2.swap", "⌘⇧R", "Replace device ⌘⇧R",
                                            SidebarActionButton::Role::regular, actions);
        m_replace->setObjectName("replaceDevice");
        // The one shortcut the page binds.
        auto* shortcut = new QShortcut(QKeySequence("Ctrl+Shift+R"), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_replace, &QPushButton::click);
        connect(m_replace, &QPushButton::clicked, this, [this] {
            if (m_inputs.requestReplacement) m_inputs.requestReplacement();
        });
        buttons->addWidget(m_replace);
    }
    m_duplicate = new SidebarActionButton(kind == Kind::device ? "Duplicate Device" : "Duplicate", "doc.on.doc", "⌘D",
                                          "Duplicate ⌘D", SidebarActionButton::Role::regular, actions);
    m_duplicate->setObjectName("duplicateDevice");
    connect(m_duplicate, &QPushButton::clicked, this, [this] {
        if (m_inputs.duplicate) m_inputs.duplicate();
    });
    buttons->addWidget(m_duplicate);
    m_delete = makeSidebarDeleteButton(kind == Kind::device ? "Delete Device" : "Delete", actions);
    m_delete->setObjectName("deleteDevice");
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_inputs.remove) m_inputs.remove();
    });
    buttons->addWidget(m_delete);
    column->addWidget(actions);
    column->addStretch(1);
    refresh();
}

ChevronSidebarView* SelectedDeviceSidebarEditor::addSection(const std::string& identifier, const QString& title,
                                                            const QString& symbol, bool animatable,
                                                            std::function<QWidget*()> content) {
    const std::string deviceID = m_deviceID;
    auto* section = new ChevronSidebarView(
        new SidebarLabel(symbol, title, animatable),
        [deviceID, identifier] { return DeviceSidebarExpandedSections::isExpanded(deviceID, identifier); },
        [deviceID, identifier](bool open) { DeviceSidebarExpandedSections::setExpanded(deviceID, identifier, open); },
        10, false, this);
    section->setObjectName(QString::fromStdString(identifier) + "Section");
    section->setContentFactory([this, content] {
        QWidget* widget = content();
        // Content made on opening shows the current values at once.
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        return widget;
    });
    static_cast<QVBoxLayout*>(layout())->addWidget(section);
    m_sections[identifier] = section;
    return section;
}

ChevronSidebarView* SelectedDeviceSidebarEditor::section(const std::string& identifier) const {
    const auto it = m_sections.find(identifier);
    return it == m_sections.end() ? nullptr : it->second;
}

QWidget* SelectedDeviceSidebarEditor::makeScreenSection() {
    auto device = m_device.lock();
    ScreenEditorInputs inputs{m_inputs.cornerRadius, m_inputs.isShowingArtboard, m_inputs.artboardLevitation,
                              m_inputs.screenshotScrollMax, m_inputs.screenshotScroll};
    m_screenEditor = new SelectedDeviceScreenEditor(device, device ? device->documentState() : nullptr,
                                                    std::move(inputs));
    return m_screenEditor;
}

ScreenContentMediaSection* SelectedDeviceSidebarEditor::screenMedia() const {
    return m_screenEditor ? m_screenEditor->media() : nullptr;
}

QWidget* SelectedDeviceSidebarEditor::makeLidSection() {
    auto device = m_device.lock();
    InspectorField::Options options;
    options.dragMultiplier = 0.01;
    options.keyMultiplier = 0.01;
    options.fractionDigits = 2;
    if (device && device->metadata().lidConfig) {
        const auto& lid = *device->metadata().lidConfig;
        if (lid.minRotation && lid.maxRotation && std::isfinite(*lid.minRotation) && std::isfinite(*lid.maxRotation) &&
            *lid.maxRotation >= *lid.minRotation)
            options.range = std::make_pair(*lid.minRotation, *lid.maxRotation);
    }
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lidField = new InspectorField("Rotation", options, content);
    m_lidField->setObjectName("lidRotation");
    connect(m_lidField, &InspectorField::valueEdited, this, [this](double value) { m_inputs.lidRotation.write(value); });
    layout->addWidget(m_lidField);
    layout->addStretch(1);
    return content;
}

QWidget* SelectedDeviceSidebarEditor::makeAppearanceSection() {
    auto device = m_device.lock();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const bool band = device && hasBandMaterials(*device);
    m_caseColor = new ColorWell;
    m_caseColor->setObjectName("caseColor");
    if (device) m_caseColor->setPresets(caseColorPresets(m_inputs.colorPresets, *device));
    connect(m_caseColor, &ColorWell::colorChosen, this, [this](const Color& color) { m_inputs.deviceColor.write(color); });
    column->addWidget(row(band ? "Case Color" : "Color", m_caseColor, content));
    if (band) {
        m_bandColor = new ColorWell;
        m_bandColor->setObjectName("bandColor");
        ColorPickerPresets presets = m_inputs.bandColorPresets;
        presets.colorNamesByHex = device->metadata().colorPresetNames.value_or(std::map<std::string, std::string>{});
        m_bandColor->setPresets(presets);
        connect(m_bandColor, &ColorWell::colorChosen, this,
                [this](const Color& color) { m_inputs.bandColor.write(color); });
        column->addWidget(row("Band Color", m_bandColor, content));
    }
    m_clay = new QCheckBox;
    m_clay->setObjectName("clay");
    connect(m_clay, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_clay->signalsBlocked()) m_inputs.clayEnabled.write(on);
    });
    column->addWidget(row("Clay", m_clay, content));
    m_glass = new QCheckBox;
    m_glass->setObjectName("glass");
    connect(m_glass, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_glass->signalsBlocked()) m_inputs.showGlass.write(on);
    });
    column->addWidget(row("Glass Reflections", m_glass, content));
    // A browser window's chrome: dark mode and the relief of its buttons and glyphs.
    if (device && device->isBrowserWindowDevice()) {
        m_browser = new BrowserDeviceInspector(device, device->documentState(), BrowserDeviceInspector::Section::appearance,
                                               content);
        column->addWidget(m_browser);
    }
    return content;
}

void SelectedDeviceSidebarEditor::refresh() {
    for (auto& [identifier, section] : m_sections) section->refresh();
    if (m_caseColor) m_caseColor->setColor(m_inputs.deviceColor());
    if (m_bandColor) m_bandColor->setColor(m_inputs.bandColor());
    if (m_clay) {
        const QSignalBlocker blocker(m_clay);
        m_clay->setChecked(m_inputs.clayEnabled());
    }
    if (m_glass) {
        const QSignalBlocker blocker(m_glass);
        m_glass->setChecked(m_inputs.showGlass());
    }
    if (m_lidField) m_lidField->setValue(m_inputs.lidRotation().value_or(0));
    if (m_transform) m_transform->refresh();
    if (m_screenEditor) m_screenEditor->refresh();
    if (m_desktop) m_desktop->refresh();
    if (m_browser) m_browser->refresh();
}

}  // namespace pivora
